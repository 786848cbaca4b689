// Turning the `by` and `level` arguments of DataFrame.groupby into key columns of a copy
// of the frame, and the checks the grouping makes of those columns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/label_name.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// A copy of the frame in which every key is a column, with the key column names in key
// order and, per key, the caller's column it came from (none for a private key column) and
// the name results show for it (none when the key has no name).
struct GroupbyKeys {
  frame::DataFrame frame;
  std::vector<std::string> key_names;
  std::vector<std::optional<std::string>> source_columns;
  std::vector<std::optional<index::LabelName>> shown_names;
};

// `by`: a column label, a list of keys, a callable (called with each row label), a Series
// (aligned to the rows by label), an Index, an ndarray or another list-like. Keys that are
// not columns go under "__qv_groupby_key_<position>__" (with "_" appended while taken).
// KeyError for a text that is not a column; ValueError "Length of grouper (…) and axis (…)
// must be same length". With `by_name_texts`, str keys are column name texts (as
// column_key_names gives them) rather than labels the caller wrote.
GroupbyKeys resolve_groupby_keys(const frame::DataFrame& frame, nb::handle by, bool by_name_texts = false);
// `level`: a position, a name, or a list of them; each level's labels become a column
// "__qv_groupby_level__" (flat index) or "__qv_groupby_level_<position>__".
GroupbyKeys resolve_groupby_levels(const frame::DataFrame& frame, nb::handle level);
// TypeError "unhashable type: '<type name>'" for a column holding an unhashable Python value.
void check_hashable_key_column(const frame::Column& column);
// The unused categories the grouping shows (one categorical key, observed unset or false);
// the observed FutureWarning and the several-keys refusal.
std::vector<types::Scalar> check_category_key(const frame::DataFrame& frame, const std::vector<std::string>& keys,
                                              std::optional<bool> observed);
// ValueError "Grouper for '<name>' not 1-dimensional" for a key naming several columns.
void prepare_groupby_frame(const frame::DataFrame& frame, const std::vector<std::string>& keys);

}  // namespace qv::py
