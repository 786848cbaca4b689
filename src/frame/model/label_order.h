// The two orders of values that sorted results use: scalar_key_cmp over canonical
// keys (sorted group keys, unique values, ties in counts) and scalar_sort_cmp over
// values (value sorts, statistics, reductions). Both give -1, 0 or 1.
//
// Neither is a strict weak order (mixed numbers, equal-ranked kinds, object cells):
// never pass them to std::sort or an ordered container; sort positions with
// columnar::stable_sort_positions, or sort precomputed keys.
#pragma once

#include "types/scalar.h"

namespace qv::frame {

// Numbers (Bool, Int64, Float64 by value), Utf8, Period, Datetime64, Timedelta64,
// Interval, Object, then Null. Equal numbers of different kinds: Bool, Int64, Float64.
int scalar_key_cmp(const types::ScalarKey& a, const types::ScalarKey& b);

// Kinds by rank (Null, Bool, Int64, Float64, Utf8 = Object, Timedelta64, Datetime64,
// Period, Interval) with no numeric comparison across kinds; NaN ties every float.
int scalar_sort_cmp(const types::Scalar& a, const types::Scalar& b);

// Equal cells, then the kind's own order, then display texts, then block addresses.
using types::object_value_cmp;

}  // namespace qv::frame
