// The DataFrame and Series classes are defined family by family: each family of members
// lives in its own file and adds itself to the class object its builder starts.
#pragma once

#include <nanobind/nanobind.h>

#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

using FrameClass = nb::class_<PyDataFrame>;
using SeriesClass = nb::class_<PySeries>;

// DataFrame members, one family per file.
void define_frame_construction(FrameClass& cls);  // constructor, from_dict, from_records
void define_frame_axes(FrameClass& cls);          // index, columns, axes, keys, iteration of labels
void define_frame_columns(FrameClass& cls);       // column read, set, delete, insert, assign, pop
void define_frame_dtypes(FrameClass& cls);        // astype, dtype inference, select_dtypes, flags, attrs, copy, equals
void define_frame_numpy(FrameClass& cls);         // numpy arrays, records, iteration, pickling, memory
void define_frame_operators(FrameClass& cls);     // arithmetic, logical and unary slots, ufuncs
void define_frame_shape(FrameClass& cls);         // shape attributes, transpose, indexer objects
void define_frame_method_bodies(FrameClass& cls); // sorting, index shaping, time axis, transform
void define_frame_plotting(FrameClass& cls);      // plot, plot_to_svg/html/file, style

// Series members.
void define_series_construction(SeriesClass& cls);
void define_series_numpy(SeriesClass& cls);  // to_numpy

}  // namespace qv::py
