// DataFrame.all and DataFrame.any in the engine: one Bool per column or per row.
//
// Truth of a value: a nonzero number, a non-empty text, an interval; missing values
// (Null, NaN, NaT) are passed over. A list or bytes object is true when not empty; a
// Python object's own truth needs the interpreter, which the engine never calls, so a
// cell holding one is refused (TypeError) and the Python layer decides such columns.
#pragma once

#include <optional>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// One Bool per column, indexed by the typed column labels (the column range kept).
Series frame_all_columns(const DataFrame& frame);
Series frame_any_columns(const DataFrame& frame);

// One Bool per row under a copy of the row index; with no columns all is true and any
// false on every row.
Series frame_all_rows(const DataFrame& frame);
Series frame_any_rows(const DataFrame& frame);

// Whether every (some) non-missing value of the Series counts as true; NaN counts as
// true in a dense float buffer.
bool series_all(const Series& series);
bool series_any(const Series& series);

// The truth of one cell as Python's bool() gives it; none for a missing value (Null, NaN,
// NaT), which decides nothing. A Python object whose bool() raised is refused
// (TypeError, naming `op`) rather than read as false.
std::optional<bool> cell_truth(const types::Scalar& v, std::string_view op);

}  // namespace qv::frame
