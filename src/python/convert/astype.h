// astype's checked conversions (integer targets, zone-aware object datetimes, the string
// dtype) and the constructor checks of narrow integer dtypes.
//
// The conversions answer a replacement column, or nullopt when they do not take the column
// (the caller goes on with the engine's generic casts). Errors are raised as Python
// exceptions (nb::python_error) before anything is changed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "types/dtype.h"
#include "types/scalar_parse.h"

namespace qv::py {

namespace nb = nanobind;

std::optional<columnar::Column> checked_integer_astype(const columnar::Column& column, nb::handle dtype);
std::optional<columnar::Column> astype_column_to_dtype(const columnar::Column& column,
                                                       const types::DType& target);
// A Utf8 column with the text flag set; missing source rows stay missing.
columnar::Column column_to_string_dtype(const columnar::Column& column);

// True at the first value that is not NaN and does not convert losslessly to an integer
// (of the width when given; none: the signed 64-bit range). `pos` is where the scan starts
// and, on true, the lossy value's position.
bool any_lossy_float_to_int(std::span<const double> values, std::optional<types::NarrowWidth> width,
                            std::size_t& pos);
bool any_lossy_float_to_int(std::span<const double> values, std::optional<types::NarrowWidth> width);
// The first value that is not NaN.
std::optional<double> any_not_nan(std::span<const double> values);
// "cannot safely cast non-equivalent {} to {}": the text, and the raised TypeError.
std::string unsafe_cast_error(std::string_view source, std::string_view target);
[[noreturn]] void raise_unsafe_cast_error(std::string_view source, std::string_view target);

// Width bounds of the integer codes 0..6 (uint64 tops out at 2^63 - 1).
using IntBounds = types::NarrowIntRange;
constexpr IntBounds narrow_int_bounds(types::NarrowWidth width) { return types::narrow_int_range(width); }
// "int8" … "uint64", "float32".
std::string_view narrow_width_name(types::NarrowWidth width);

// Constructor checks; both raise the Python error, else return.
void masked_int_list_check(nb::handle data, nb::handle dtype);
void narrow_int_values_check(const columnar::Column& values, std::uint8_t code, std::uint8_t flavour,
                             bool data_was_ndarray);

}  // namespace qv::py
