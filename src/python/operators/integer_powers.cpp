#include "python/operators/integer_powers.h"

#include "frame/binary/series_arith.h"
#include "python/errors/py_errors.h"

namespace qv::py {

bool operand_is_boolean(nb::handle operand) { return PyBool_Check(operand.ptr()); }

std::uint8_t bool_mod_result_code(const frame::Series&, nb::handle) { return 2; }

std::optional<std::int64_t> integer_exponent(nb::handle) { return std::nullopt; }

frame::Series series_pow_dispatch(const frame::Series& base, const frame::Series& exponent) {
  return frame::series_pow_core(base, exponent);
}

frame::Series pow_identity_fixup(const frame::Series&, const frame::Series&, frame::Series result) { return result; }

frame::Series recast_integer_result(frame::Series result, std::uint8_t) { return result; }

columnar::Column integer_column(bool, const columnar::Column&) {
  raise_not_implemented("integer recasting is not built yet");
}

}  // namespace qv::py
