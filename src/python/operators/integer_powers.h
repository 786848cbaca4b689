// Boolean modulo and integer powers: the result codes and the recasts they ask for.
#pragma once

#include <cstdint>
#include <optional>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// Exactly a Python bool, a numpy bool or a boolean Series.
bool operand_is_boolean(nb::handle operand);

// 0 (recast to int8) when a boolean Series is taken modulo a boolean operand, else 2
// (unchanged).
std::uint8_t bool_mod_result_code(const frame::Series& self, nb::handle operand);

// The operand as a 64-bit integer when it is a Python or numpy integer (not a bool).
std::optional<std::int64_t> integer_exponent(nb::handle operand);

// The result code of the pow kernel (rpow when `reflected`) for `self` and the operand:
// 0 for a boolean Series squared, 1 for other integer exponents and for rpow, else 2.
// ValueError for a boolean Series to a negative integer power.
std::uint8_t pow_result_code(const frame::Series& self, nb::handle operand, bool reflected);

// base ** exponent by the engine; throws the engine error.
frame::Series series_pow_dispatch(const frame::Series& base, const frame::Series& exponent);

// 1 ** x and x ** 0 give 1 also where the other side is missing.
frame::Series pow_identity_fixup(const frame::Series& base, const frame::Series& exponent, frame::Series result);

// The result's values recast by code: 0 int8, 1 int64, other codes unchanged.
frame::Series recast_integer_result(frame::Series result, std::uint8_t code);

// A column as integers in 64-bit storage: the int8 narrow kind (to_int64 false) or Int64,
// nullable when the source is. ValueError on a failed cast.
columnar::Column integer_column(bool to_int64, const columnar::Column& column);

}  // namespace qv::py
