// Classifying Python keys: which column a key names, whether a list names columns, boolean
// Series masks, date and period texts on a row index, and the sort kind argument. The
// column lookups answer "none" for keys they do not cover so the caller can try its next
// reading; only the checks raise.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// The text of the column stored under the label's text whose own label equals it.
std::optional<std::string> column_text_for_label(const frame::DataFrame& frame, const types::IndexLabel& label);
// Column texts for a list of scalar keys (every one must name a column) or for one scalar
// key; none for texts, tuples, nested lists, Series and other sized keys.
std::optional<std::vector<std::string>> key_label_list(const frame::DataFrame& frame, nb::handle key);
// ValueError "Cannot mask with non-boolean array containing NA / NaN values" for a Bool
// Series with missing values; a BoolNullable one passes.
void check_bool_mask_missing(const frame::Series& series);

// What a text key stands for on a row index: one label, or the rows it spans.
using ResolvedKey = std::variant<types::IndexLabel, std::vector<std::uint64_t>>;
// Period texts of another frequency and partial dates select the rows they span; a finer
// text names one label. KeyError with the key text when a span holds no row.
ResolvedKey resolve_text_label_key(std::span<const types::IndexLabel> labels, const types::IndexLabel& key);

// ValueError "sort kind must be one of 'quick', 'heap', or 'stable' (got '{}')".
void check_sort_kind(std::optional<std::string_view> kind);

}  // namespace qv::py
