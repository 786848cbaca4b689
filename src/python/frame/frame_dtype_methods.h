// The bodies of the DataFrame dtype methods (astype, infer_objects, convert_dtypes,
// select_dtypes), the copy and equality methods, and the Flags class members. Each body
// takes the borrowed engine frame and gives a new engine value or raises the Python error.
#pragma once

#include <cstdint>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// DataFrame.astype: `dtype` is one dtype argument or a dict of them; with `ignore_errors`
// a failed conversion gives a copy of the input instead of the error. Columns are
// converted by position, each from its own values, so namesakes never share a result.
frame::DataFrame py_frame_astype(const frame::DataFrame& frame, nb::handle dtype, bool ignore_errors);

// convert_dtypes' argument check: the five switches packed one byte each in signature
// order, or NotImplementedError for "pyarrow" / ValueError for any other backend text.
std::uint64_t check_convert_dtypes_options(bool infer_objects, bool convert_string, bool convert_integer,
                                           bool convert_boolean, bool convert_floating,
                                           std::string_view dtype_backend);
frame::DataFrame frame_convert_dtypes_checked(const frame::DataFrame& frame, bool infer_objects,
                                              bool convert_string, bool convert_integer, bool convert_boolean,
                                              bool convert_floating, std::string_view dtype_backend);
frame::Series series_convert_dtypes_checked(const frame::Series& series, bool infer_objects, bool convert_string,
                                            bool convert_integer, bool convert_boolean, bool convert_floating,
                                            std::string_view dtype_backend);

// DataFrame.select_dtypes after argument binding; `include` / `exclude` may be invalid
// handles (not given).
frame::DataFrame py_frame_select_dtypes(const frame::DataFrame& frame, nb::handle include, nb::handle exclude);

// A new DataFrame object owning the frame (empty instance dictionary).
nb::object wrap_frame_value(frame::DataFrame frame);

// The Flags class: constructor, property, mapping protocol, comparison and repr.
void define_flags_members(nb::class_<PyFlags>& cls);
// The DataFrame members of the dtype family.
void define_frame_flags_attrs(nb::class_<PyDataFrame>& cls);
void define_frame_copy_equals(nb::class_<PyDataFrame>& cls);
void define_frame_dtype_conversions(nb::class_<PyDataFrame>& cls);

}  // namespace qv::py
