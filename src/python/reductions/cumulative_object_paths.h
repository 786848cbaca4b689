// The Series paths that run on Python objects: running extremes by Python comparison, the
// check that object values can be added, differences by Python subtraction and the
// fractional change of plain bools.
#pragma once

#include <cstdint>

#include "frame/model/series.h"

namespace qv::py {

// Running maximum (or minimum) by Python's >= (<=); ties keep the earlier value. With
// skipna a missing row is compared as -inf (+inf for the minimum) and comes out missing;
// without, the first missing value makes its row and every later row missing. An object
// column; Python's own errors are raised.
frame::Series object_cum_extreme(const frame::Series& series, bool is_max, bool skipna);

// Adds the values left to right with operator.add (a missing value counts as 0.0 under
// skipna) only to raise Python's error for values that do not add; the sum is dropped.
void check_object_cumsum(const frame::Series& series, bool skipna);

// Each value minus the one `periods` rows before it by Python subtraction. Differences of
// durations and instants give a timedelta64 column; anything else an object column.
frame::Series object_diff(const frame::Series& series, std::int64_t periods);

// value / prior - 1 of plain bools, in an object column; a false prior raises
// ZeroDivisionError "division by zero".
frame::Series bool_pct_change(const frame::Series& series, std::int64_t periods);

}  // namespace qv::py
