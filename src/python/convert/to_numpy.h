// Columns and engine vectors to new numpy arrays, and the finishing casts of to_numpy.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"

namespace qv::py {

namespace nb = nanobind;

// A new, writable array that shares no memory with the column.
nb::object column_to_numpy(const columnar::Column& column);
// A new one-dimensional array of `dtype` ("int64" or a narrower integer name).
nb::object i64_vec_to_numpy(std::span<const std::int64_t> values, std::string_view dtype);

// One row of an object column of datetimes.
struct TzDatetimeEntry {
  enum class Kind : std::uint8_t { Missing, Naive, Zoned } kind = Kind::Missing;
  std::int64_t ns = 0;
  std::string zone;
};
// The rows of an object column holding zone-aware datetimes; none when the column does
// not qualify or holds no zoned value.
std::optional<std::vector<TzDatetimeEntry>> object_column_tz_datetimes(const columnar::Column& column);

// The column's values packed as native bytes of a numpy dtype ("bool", "int64",
// "float64", "timedelta64[ns]", "datetime64[ns]").
std::vector<std::uint8_t> column_to_numpy_typed(const columnar::Column& column, std::string_view dtype);
// Python objects of the scalars in a new object array.
nb::object py_objects_to_numpy(std::span<const types::Scalar> values);

// na_value= and dtype= of to_numpy: fills the masked cells, then casts. Null handles mean
// "not given".
nb::object numpy_result_astype(nb::object array, std::optional<std::vector<std::uint8_t>> mask,
                               nb::handle dtype, nb::handle na_value);
// The same with the mask as a bool array of the array's shape (an invalid handle: none).
nb::object numpy_result_astype_array_mask(nb::object array, nb::handle mask, nb::handle dtype, nb::handle na_value);
nb::object bools_to_numpy(std::vector<std::uint8_t> values);
nb::object numpy_array_from_bools(nb::handle numpy, std::vector<std::uint8_t> values, nb::dict kwargs);

}  // namespace qv::py
