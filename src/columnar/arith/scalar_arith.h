// Arithmetic of a column with one scalar: the fast path for Int64 and Float64 columns
// with an Int64 or Float64 scalar, on either side.
//
// It answers a new column or none. None is not an error: the caller computes the case
// by its general road (value by value), which also owns every result this path does
// not give (integer division by zero, negative integer powers, Float64 mod and
// floordiv ...). Integer arithmetic wraps modulo 2^64; nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "columnar/storage/shared_buf.h"
#include "dot_kernel/elementwise.h"
#include "types/scalar.h"

namespace qv::columnar {

// column op scalar, or scalar op column when `reflected`.
std::optional<Column> column_scalar_arith(const Column& column, const types::Scalar& scalar, ArithOp op,
                                          bool reflected);

// Int64 values (of a column without missing rows) with a float64 scalar: always a
// Float64 column, NaN results missing.
Column int_values_float_scalar_arith(std::span<const std::int64_t> values, ArithOp op, bool reflected, double x);
// A Float64 column with missing rows (or without a plain value array): add, sub, mul
// and div by a finite x (non-zero for mul and div); none otherwise.
std::optional<Column> float_column_scalar_arith_masked(const Column& column, ArithOp op, bool reflected, double x);

// v to the power e: e = 2 squares, e = -1 reciprocals, e = 0.5 square roots (never
// C pow), any other e C pow (split over workers from 200,000 values).
std::vector<double> float_pow_scalar_values(std::span<const double> values, double e);
double float_pow_special(double v, double e);

// ---- kernels: `_collect` a new vector, `_nan_collect` with an any-NaN flag, `_arc` a
// new shared buffer a column adopts as it is ----

std::vector<std::int64_t> add_i64_scalar_collect(std::span<const std::int64_t> v, std::int64_t s);
std::vector<std::int64_t> sub_i64_scalar_collect(std::span<const std::int64_t> v, std::int64_t s);
std::vector<std::int64_t> rsub_i64_scalar_collect(std::span<const std::int64_t> v, std::int64_t s);
std::vector<std::int64_t> mul_i64_scalar_collect(std::span<const std::int64_t> v, std::int64_t s);

std::vector<double> add_f64_scalar_collect(std::span<const double> v, double x);
std::vector<double> sub_f64_scalar_collect(std::span<const double> v, double x);
std::vector<double> rsub_f64_scalar_collect(std::span<const double> v, double x);
std::vector<double> mul_f64_scalar_collect(std::span<const double> v, double x);
// v / x, or x / v when reflected; four lanes with AVX2.
std::vector<double> div_f64_scalar_collect(std::span<const double> v, double x, bool reflected);

dot::F64Collected add_f64_scalar_nan_collect(std::span<const double> v, double x);
dot::F64Collected sub_f64_scalar_nan_collect(std::span<const double> v, double x);
dot::F64Collected rsub_f64_scalar_nan_collect(std::span<const double> v, double x);
dot::F64Collected mul_f64_scalar_nan_collect(std::span<const double> v, double x);
dot::F64Collected div_f64_scalar_nan_collect(std::span<const double> v, double x);
dot::F64Collected rdiv_f64_scalar_nan_collect(std::span<const double> v, double x);

SharedBuf<double> add_f64_scalar_arc(std::span<const double> v, double x);
SharedBuf<double> sub_f64_scalar_arc(std::span<const double> v, double x);
SharedBuf<double> rsub_f64_scalar_arc(std::span<const double> v, double x);
SharedBuf<double> mul_f64_scalar_arc(std::span<const double> v, double x);
SharedBuf<double> div_f64_scalar_arc(std::span<const double> v, double x, bool reflected);
SharedBuf<double> square_f64_arc(std::span<const double> v);
SharedBuf<double> recip_f64_arc(std::span<const double> v);

// float64(v) / x, or x / float64(v) when reflected; the conversion rounds to nearest.
std::vector<double> div_i64_f64_scalar_collect(std::span<const std::int64_t> v, double x, bool reflected);

}  // namespace qv::columnar
