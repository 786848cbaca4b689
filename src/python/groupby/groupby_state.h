// The DataFrameGroupBy state and the steps every method body shares: borrowing the
// object, building the engine grouping, deriving states, and the common refusals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/groupby/group_keys.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

namespace nb = nanobind;

// A shared borrow of a DataFrameGroupBy object's state ("Already mutably borrowed").
SharedRef<PyDataFrameGroupBy> borrow_groupby(nb::handle self);

nb::object new_dataframe_groupby_object(PyDataFrameGroupBy state);
nb::object new_series_groupby_object(PySeriesGroupBy state);
nb::object new_grouped_window_object(PyGroupedWindow value);

// A copy sharing the frame's buffers, the group cache and the label source.
PyDataFrameGroupBy clone_groupby_state(const PyDataFrameGroupBy& state);
// The same keys, flags, unused categories, selection, cache and label source over `frame`.
PyDataFrameGroupBy derive_groupby_state(const PyDataFrameGroupBy& state, frame::DataFrame frame);

// The engine grouping of the state's frame (observed categories only) with the key names
// shown from `key_names`; it borrows `state.frame`. Engine errors propagate.
frame::FrameGrouping py_frame_groupby(const PyDataFrameGroupBy& state);

// Whether key k is private: its shown name is absent or differs from its column name.
bool is_private_key(const PyDataFrameGroupBy& state, std::size_t k);
// The frame's column names less the private key columns, in frame order.
std::vector<std::string> public_column_names(const PyDataFrameGroupBy& state);
// Whether `name` is one of the state's key columns.
bool is_key_column(const PyDataFrameGroupBy& state, std::string_view name);
// The frame's column names that are not key columns, in frame order.
std::vector<std::string> groupby_value_columns(const PyDataFrameGroupBy& state);
// The numeric_only selection: key columns, BoolNullable, Int64(Nullable),
// Float64(Nullable), and Bool without missing values, in frame order.
std::vector<std::string> numeric_value_columns(const PyDataFrameGroupBy& state);
// The state narrowed to the numeric_only selection.
PyDataFrameGroupBy numeric_only_state(const PyDataFrameGroupBy& state);
// Runs `reduce` over the engine grouping of the state, or of its numeric_only narrowing
// (which must outlive the grouping, as it borrows the narrowed frame).
template <class Reduce>
frame::DataFrame reduce_grouped(const PyDataFrameGroupBy& s, bool numeric_only, Reduce&& reduce) {
  if (numeric_only) {
    const PyDataFrameGroupBy narrowed = numeric_only_state(s);
    const frame::FrameGrouping g = py_frame_groupby(narrowed);
    return reduce(g);
  }
  const frame::FrameGrouping g = py_frame_groupby(s);
  return reduce(g);
}

// Encoded column names (given to columns whose label repeats) hold this character.
inline constexpr char kLabelSeparator = '\x1f';
// The column's label name, through the label source for an encoded name.
index::LabelName groupby_column_name(const PyDataFrameGroupBy& state, std::string_view column);
// The encoded names of the columns that bear `label` (empty when no pair carries it).
std::vector<std::string> expand_label_source(const PyDataFrameGroupBy& state, std::string_view label);

// NotImplementedError "DataFrameGroupBy.{label} with observed=False over unused categories
// (...) is not supported by quorvin yet" when the state has unused categories.
void refuse_unused_categories(const PyDataFrameGroupBy& state, std::string_view label);
// NotImplementedError "{call_form}(engine='numba') is not supported by quorvin yet".
void refuse_numba_engine(std::string_view call_form, std::optional<std::string_view> engine);
// The ddof as a count, or NotImplementedError "{call_form}(ddof={n}) is not supported ...".
std::uint64_t check_groupby_ddof(std::string_view call_form, std::int64_t ddof);
// The deprecated axis keyword (invalid handle: not given); warnings at stack level 1.
void groupby_axis(std::string_view class_name, std::string_view method, nb::handle axis, bool quiet_zero);

// Whether the keyword arguments (invalid handle: none given) hold at least one item.
bool has_keyword_items(nb::handle kwargs);

// Column selection (subscript and attribute access). A list of names gives a new
// DataFrameGroupBy over the key columns and those names (KeyError "Columns not found: ..."
// for names that are not columns); one name gives the SeriesGroupBy state of that column
// (KeyError "Column not found: {name}").
nb::object select_groupby_columns(const PyDataFrameGroupBy& state, std::vector<std::string> names);
PySeriesGroupBy frame_groupby_select(const PyDataFrameGroupBy& state, std::string_view name);
// The column as a Series named as the user sees it, over the frame's row index.
frame::Series group_frame_column(const PyDataFrameGroupBy& state, std::string_view name);

}  // namespace qv::py
