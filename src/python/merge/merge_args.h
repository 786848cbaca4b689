// The argument record of a merge and the merge core that merge, DataFrame.merge and
// DataFrame.join hand it to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "join/merge_request.h"

namespace qv::py {

namespace nb = nanobind;

// Borrows the call's Python objects for the length of the call. An object field that is an
// invalid handle or None is absent.
struct MergeArgs {
  std::string_view how = "inner";
  nb::handle on;
  nb::handle left_on;
  nb::handle right_on;
  bool left_index = false;
  bool right_index = false;
  bool sort = false;
  nb::handle suffixes;
  nb::handle indicator;
  std::optional<std::string_view> validate;
};

// Checks the remaining arguments, resolves the keys (columns, row indexes, index levels or
// the common columns) and merges; raises nb::python_error. Neither input is changed.
frame::DataFrame merge_impl(const frame::DataFrame& left, const frame::DataFrame& right, const MergeArgs& args);

// A str gives one name, a sequence (not bytes) of str its names; anything else nothing.
// Raises nb::python_error when a name does not encode as UTF-8.
std::optional<std::vector<std::string>> column_name_list(nb::handle key);

// A key as column names: a name, or a list or tuple of names; TypeError "merge keys must be
// a column name or a list of column names" otherwise.
std::vector<std::string> merge_key_names(const frame::DataFrame& frame, nb::handle key);

// The non-nullable 64-bit integer dtype.
bool column_is_int64(const columnar::Column& column);

// ---- entry points (args tuple and kwargs dict of the call) ----
nb::object merge_function(nb::handle args, nb::handle kwargs);
nb::object merge_asof_function(nb::handle args, nb::handle kwargs);
nb::object merge_ordered_function(nb::handle args, nb::handle kwargs);
nb::object frame_merge_method(nb::handle self, nb::handle args, nb::handle kwargs);

// ---- shared by merge_asof and merge_ordered ----
// None (nothing) or a tuple of exactly two str; any other form is the argument TypeError.
std::optional<std::pair<std::string, std::string>> two_text_suffixes(nb::handle suffixes);
// The engine's "_x"/"_y" names of the overlapping columns turned into the requested pair.
frame::DataFrame with_overlap_suffixes(frame::DataFrame frame, const std::vector<std::string>& overlap,
                                       const std::optional<std::pair<std::string, std::string>>& suffixes);
// A copy of `right` whose key columns take the left key names, so that one name serves both
// sides; NotImplementedError (naming `call`) when a left name is already another right column.
frame::DataFrame right_keys_renamed(const frame::DataFrame& right, const std::vector<std::string>& left_names,
                                    const std::vector<std::string>& right_names, std::string_view call);

// ---- the merge routes, shared by the merge files ----

// A copy of the table with its row labels added as the column `name`.
frame::DataFrame frame_with_index_column(const frame::DataFrame& frame, const std::string& name);

// The arguments of merge_impl once checked and converted.
struct ParsedMerge {
  join::MergeHow how = join::MergeHow::Inner;
  std::string how_text = "inner";
  std::optional<std::string> indicator;
  std::optional<join::SuffixPair> suffixes;
  std::optional<join::MergeValidate> validate;
  bool sort = false;
};

// MergeError with a fixed text.
nb::python_error merge_error(std::string_view text);

// ValueError when a key label is borne by several columns: no one column is the key.
void require_unique_key_labels(const frame::DataFrame& frame, const std::vector<std::string>& keys);

// The key columns made mergeable, the engine merge, its validation texts and the labels.
frame::DataFrame merge_on_key_columns(const ParsedMerge& parsed, const frame::DataFrame& left,
                                      const frame::DataFrame& right, const std::vector<std::string>& left_keys,
                                      const std::vector<std::string>& right_keys);
// Both row indexes as the keys.
frame::DataFrame merge_index_on_index(const ParsedMerge& parsed, const frame::DataFrame& left,
                                      const frame::DataFrame& right);
// One side's row index against the other side's key columns.
frame::DataFrame merge_index_against_column(const ParsedMerge& parsed, const frame::DataFrame& left,
                                            const frame::DataFrame& right, bool left_is_index,
                                            const std::vector<std::string>& column_keys);

}  // namespace qv::py
