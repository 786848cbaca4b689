// The Python-layer rules the Series reductions share with the other areas: which columns
// reduce through Python objects, and the sum with its minimum count of valid values.
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// True when the column must be reduced through Python objects: it holds a held Python
// object, or it is an object column (Null or Utf8 without the string flag) that is empty,
// holds only missing values, or holds a present value that is not text.
bool column_holds_objects(const columnar::Column& column);

// The rows whose values take part in a reduction: valid, not NaN, not NaT.
std::uint64_t series_present_count(const frame::Series& series);

// Series.sum after its checks: NaN with fewer than min_count present values, else the sum
// (with skipna) or the no-skip sum, converted as a "sum" result.
nb::object series_sum_min_count(const frame::Series& series, std::uint64_t min_count, bool skipna);

}  // namespace qv::py
