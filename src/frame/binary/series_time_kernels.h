// Typed kernels that Series arithmetic offers a pair of equally indexed Series before
// the general column arithmetic: instants and durations under add and sub, durations
// with numbers and with durations under mul, div, mod and floordiv. Each computes the
// whole values column, throws, or declines (none) at the cost of a dtype test.
//
// Values are 64-bit nanoseconds; NaT (the smallest int64) is missing, and a result
// that lands on it reads as missing. Rows pair up to the shorter of the two columns.
#pragma once

#include <optional>

#include "columnar/arith/arith_elements.h"
#include "frame/model/series.h"

namespace qv::frame {

using columnar::ArithOp;

// Timedelta +- Timedelta, Timedelta + Datetime, Datetime +- Timedelta, Datetime -
// Datetime. Overflow: "OverflowError: Overflow in int64 addition (Timedelta::add)"
// (or "(Timedelta::sub)").
std::optional<Column> datetime_pair_kernel(const Series& left, const Series& right, ArithOp op);

// Timedelta with a Bool, Int64 or Float64 number under mul, div and floordiv (number
// first: mul only), and Timedelta with Timedelta under div, mod and floordiv. A product
// or quotient past the int64 range fails with "OverflowError: Overflow in int64
// addition (Timedelta::mul)" (or "(Timedelta::div)"); div truncates toward zero,
// floordiv floors.
std::optional<Column> duration_pair_kernel(const Series& left, const Series& right, ArithOp op);

}  // namespace qv::frame
