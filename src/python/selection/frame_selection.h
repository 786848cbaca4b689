// The Python-layer work behind the DataFrame selection, sorting, index-shaping and
// time-axis methods. The method bodies parse and borrow; these check the argument values,
// call the engine and decide the result. A function that may work in place receives the
// frame inside the called object and returns nothing after replacing it, else the new
// frame; on any error the frame is left as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// Absent arguments are invalid handles; None counts as absent unless said otherwise.
using InPlaceResult = std::optional<frame::DataFrame>;

// ---- sorting and duplicates ----
InPlaceResult py_frame_sort_values(frame::DataFrame& frame, nb::handle by, nb::handle axis, nb::handle ascending,
                                   bool inplace, std::optional<std::string_view> kind, std::string_view na_position,
                                   bool ignore_index, nb::handle key);
InPlaceResult py_frame_sort_index(frame::DataFrame& frame, nb::handle axis, nb::handle level, nb::handle ascending,
                                  bool inplace, std::optional<std::string_view> kind, std::string_view na_position,
                                  bool sort_remaining, bool ignore_index, nb::handle key);
InPlaceResult py_frame_drop_duplicates(frame::DataFrame& frame, nb::handle subset, nb::handle keep, bool inplace,
                                       bool ignore_index);
// The subset names of duplicated / drop_duplicates: none for all columns; TypeError
// "subset must be a column name or list of column names".
std::optional<std::vector<std::string>> subset_column_names(const frame::DataFrame& frame, nb::handle subset);
// The column texts a key names in this frame (a label, a list of labels, tuples of a
// column MultiIndex), or none when it does not name columns.
std::optional<std::vector<std::string>> frame_key_column_names(const frame::DataFrame& frame, nb::handle key);
// TypeError "Column {} has dtype {}, cannot use method '{}' with this dtype" for the first
// named column the top-k methods cannot order; names that are no columns pass.
void check_columns_method_dtype(const frame::DataFrame& frame, const std::vector<std::string>& names,
                                std::string_view method);

// ---- index shaping ----
// Drops the pending Python error (a key that cannot be a column label) and raises TypeError
// "keys must be a column name or list of column names" in its place.
[[noreturn]] void set_index_keys_error();
InPlaceResult py_frame_set_index(frame::DataFrame& frame, nb::handle keys, bool drop, bool append, bool inplace,
                                 bool verify_integrity);
InPlaceResult py_frame_reset_index(frame::DataFrame& frame, nb::handle level, bool drop, bool inplace,
                                   nb::handle col_level, nb::handle col_fill, bool allow_duplicates,
                                   nb::handle names);
InPlaceResult py_frame_rename_axis(frame::DataFrame& frame, nb::handle args, nb::handle mapper, nb::handle index,
                                   nb::handle columns, nb::handle axis, bool inplace);
// A copy of the frame whose column labels are the MultiIndex (flat names from its rows).
frame::DataFrame frame_with_column_multiindex(const frame::DataFrame& frame, index::MultiIndex mi);

// ---- time axis ----
frame::DataFrame py_frame_to_timestamp(const frame::DataFrame& frame, std::optional<std::string_view> freq,
                                       std::string_view how, std::int64_t axis, bool axis_at_default);
struct TzAxisArgs {
  bool axis_given = false;
  std::int64_t axis = 0;
  bool level_given = false;
};
frame::DataFrame py_frame_tz_convert(const frame::DataFrame& frame, nb::handle tz, const TzAxisArgs& args);
frame::DataFrame py_frame_tz_localize(const frame::DataFrame& frame, nb::handle tz, const TzAxisArgs& args,
                                      nb::handle ambiguous, nb::handle nonexistent);
frame::DataFrame py_frame_between_time(const frame::DataFrame& frame, std::string_view start_time,
                                       std::string_view end_time, std::string_view inclusive, nb::handle axis);

// ---- reindexing ----
frame::DataFrame py_frame_reindex_like(const frame::DataFrame& frame, nb::handle other,
                                       std::optional<std::string_view> method, std::optional<std::int64_t> limit,
                                       nb::handle tolerance);

}  // namespace qv::py
