// Python index objects for the axes of frames and series: a new object of the class the
// labels call for, the owner-linked objects that `.index` / `.columns` hand out (renaming
// them renames the owner's axis), and the plain objects of a frame's two axes.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/index.h"
#include "index/multi_index.h"

namespace qv::py {

namespace nb = nanobind;

// A new PeriodIndex, DatetimeIndex, TimedeltaIndex or Index object as the labels call for.
nb::object typed_index_object(const index::Index& index);
// A new MultiIndex object from a copy of the record.
nb::object multiindex_object(const index::MultiIndex& mi);
// MultiIndex, RangeIndex, CategoricalIndex, else typed_index_object.
nb::object py_index_from_engine(const index::Index& index);
// The owner-linked object for range, plain, datetime and timedelta indexes; the plain
// object for the other classes.
nb::object linked_index_object(nb::handle owner, const index::Index& index, bool is_columns_axis);
// Not linked.
nb::object frame_row_axis_object(const frame::DataFrame& frame);
nb::object frame_columns_axis_object(const frame::DataFrame& frame);

}  // namespace qv::py
