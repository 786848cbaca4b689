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

// A key as column names: a name, or a list or tuple of names; TypeError "merge keys must be
// a column name or a list of column names" otherwise.
std::vector<std::string> merge_key_names(const frame::DataFrame& frame, nb::handle key);

// The non-nullable 64-bit integer dtype.
bool column_is_int64(const columnar::Column& column);

}  // namespace qv::py
