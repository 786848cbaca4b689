// The arithmetic operator bodies of Series with any Python operand (forward and reflected).
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

#include "columnar/arith/arith_elements.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// series op other, or other op series when `reflected`; never NotImplemented. Forwards to
// the Series arithmetic kernels.
frame::Series series_arith_op(const frame::Series& series, nb::handle other, columnar::ArithOp op, bool reflected);

inline frame::Series series_op_add(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::add, false); }
inline frame::Series series_op_radd(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::add, true); }
inline frame::Series series_op_sub(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::sub, false); }
inline frame::Series series_op_rsub(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::sub, true); }
inline frame::Series series_op_mul(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::mul, false); }
inline frame::Series series_op_rmul(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::mul, true); }
inline frame::Series series_op_truediv(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::div, false); }
inline frame::Series series_op_rtruediv(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::div, true); }
inline frame::Series series_op_mod(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::mod, false); }
inline frame::Series series_op_rmod(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::mod, true); }
inline frame::Series series_op_pow(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::pow, false); }
inline frame::Series series_op_rpow(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::pow, true); }
inline frame::Series series_op_floordiv(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::floordiv, false); }
inline frame::Series series_op_rfloordiv(const frame::Series& s, nb::handle o) { return series_arith_op(s, o, columnar::ArithOp::floordiv, true); }

}  // namespace qv::py
