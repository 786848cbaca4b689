// isna, notna, isnull and notnull of Series and DataFrame: the shared operations (also
// used by the module functions of the same names) and the methods over them.
#pragma once

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "python/frame/frame_class.h"

namespace qv::py {

// New engine values: true where missing (isna) or present (notna). An engine failure is
// raised as ValueError carrying the error's display text.
frame::Series py_series_isna(const frame::Series& series);
frame::Series py_series_notna(const frame::Series& series);
frame::DataFrame py_frame_isna(const frame::DataFrame& frame);
frame::DataFrame py_frame_notna(const frame::DataFrame& frame);

// isna, isnull, notna, notnull on the class.
void define_series_na_masks(SeriesClass& cls);
void define_frame_na_masks(FrameClass& cls);

}  // namespace qv::py
