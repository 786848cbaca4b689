// The Python value a reduction or a handed-out element finally becomes: numpy scalars of the
// right width, NA for missing values of nullable data, NaT and zoned Timestamps for
// temporal data, plain floats in the empty cases.
#pragma once

#include <cstdint>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// Storage code of plain 64-bit values (no narrower numpy type recorded).
inline constexpr std::uint8_t kPlainStorageCode = 255;

// numpy.int64 / float64 / bool_ of a number, narrowed by the storage code (0 int8 … 6 uint64,
// 7 float32, 255 none); other values as engine_scalar_to_py gives them.
nb::object numpy_scalar_of_code(const types::Scalar& value, std::uint8_t storage_code);

// The object a Series reduction named `name` ("sum", "prod", "mean", "median", "min", "max",
// "std", "var", "sem", "quantile") returns for the engine's `value`.
nb::object reduction_result_to_py(const frame::Series& series, std::string_view name, const types::Scalar& value);

}  // namespace qv::py
