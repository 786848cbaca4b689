// Python data to engine frames: the kinds of `data` the DataFrame constructor accepts. The
// dispatcher recognises the kind; each kind has its own file. Every entry gives a finished
// engine frame or raises the Python exception (nb::python_error / nb::builtin_exception);
// nothing of a partly built frame is kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// The constructor's inputs after argument parsing. Absent arguments are invalid handles.
struct FrameDataRequest {
  nb::handle data;
  nb::handle index;
  nb::handle columns;
  // The normalised `columns` argument: one text per requested column, duplicates kept.
  std::optional<std::vector<std::string>> column_names;
  bool dtype_is_object_or_masked_int = false;
  bool dtype_is_object = false;
};

// The whole conversion; recognises the kind of `data` and hands it on.
frame::DataFrame frame_from_python_data(const FrameDataRequest& request);

// One entry per kind of data.
frame::DataFrame frame_from_dict(const FrameDataRequest& request);
frame::DataFrame frame_from_series_rows(const FrameDataRequest& request);
frame::DataFrame frame_from_sequence(const FrameDataRequest& request);
frame::DataFrame frame_from_ndarray(const FrameDataRequest& request);

// The value-vector rule shared by the dict, row and record paths; a column error is raised
// as ValueError with its text.
columnar::Column scalars_to_data_column(bool dtype_is_object_or_masked_int, bool dtype_is_object,
                                        std::vector<types::Scalar> values);

}  // namespace qv::py
