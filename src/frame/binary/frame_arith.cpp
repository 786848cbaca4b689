#include "frame/binary/frame_arith.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/arith/column_arith.h"
#include "columnar/arith/scalar_arith.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/binary/frame_map_bodies.h"
#include "frame/binary/frame_maps.h"
#include "frame/binary/series_arith.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "index/index_meta.h"
#include "types/error.h"
#include "types/scalar_convert.h"
#include "frame/select/column_take.h"

namespace qv::frame {

namespace {
namespace frame_arith_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool is_numeric_kind(const types::DType& d) {
  return d.is(DTypeKind::Null) || d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64);
}

// Every column by position, read on the calling thread so that workers only compute.
std::vector<const Column*> columns_by_position(const DataFrame& frame) {
  const auto [rows, n] = frame_shape(frame);
  (void)rows;
  std::vector<const Column*> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const Column* c = frame_column_at(frame, i);
    if (c == nullptr) QV_PANIC("column in bounds");
    out.push_back(c);
  }
  return out;
}

const Column& column_in_bounds(const DataFrame& frame, std::uint64_t i) {
  const Column* c = frame_column_at(frame, i);
  if (c == nullptr) QV_PANIC("column in bounds");
  return *c;
}

// Null, Int64 and Float64 columns only (true for a frame without columns).
bool all_numeric_kinds(const DataFrame& frame) {
  const std::uint64_t n = column_store_len(frame.store);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!is_numeric_kind(column_in_bounds(frame, i).dtype())) return false;
  }
  return true;
}

bool is_cheap_op(ArithOp op) {
  return op == ArithOp::add || op == ArithOp::sub || op == ArithOp::mul || op == ArithOp::div;
}

// Int64 / Float64 columns without categories or a narrow width, read by typed kernels.
bool all_plain_numeric(const DataFrame& frame) {
  const std::uint64_t n = column_store_len(frame.store);
  for (std::uint64_t i = 0; i < n; ++i) {
    const Column& c = column_in_bounds(frame, i);
    const bool typed = c.dtype().is(DTypeKind::Int64) || c.dtype().is(DTypeKind::Float64);
    if (!typed || c.categories() != nullptr || c.narrow_width()) return false;
  }
  return true;
}

// Stops at the first Bool column.
bool has_bool_dtype_column(const DataFrame& frame) {
  const std::uint64_t n = column_store_len(frame.store);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (column_in_bounds(frame, i).dtype().is(DTypeKind::Bool)) return true;
  }
  return false;
}

std::vector<std::pair<std::string, Column>> named(const DataFrame& frame, std::vector<Column> columns) {
  NameList names = frame_column_names_owned(frame);
  if (names.size() != columns.size()) throw FrameError::length_mismatch(names.size(), columns.size());
  std::vector<std::pair<std::string, Column>> out;
  out.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) out.emplace_back(std::move(names[i]), std::move(columns[i]));
  return out;
}

inline constexpr columnar::ColumnFanOut kScalarArithForm =
    columnar::column_fan_out::kByPosition.with_threshold(kScalarArithCells);

template <class Work>
std::vector<Column> map_columns(const DataFrame& frame, std::uint64_t n, const Work& work) {
  return columnar::par_map_columns(n, frame_row_count(frame), work, columnar::column_fan_out::kByPosition);
}

}  // namespace frame_arith_local
}  // namespace

Column scalar_to_column(const types::Scalar& scalar, std::uint64_t n) {
  using frame_arith_local::ScalarTag;
  if (scalar.is(ScalarTag::Float64) || (scalar.is(ScalarTag::Null) && scalar.null_kind() == types::NullKind::NaN)) {
    const double x = scalar.is(ScalarTag::Float64) ? scalar.as_f64() : std::numeric_limits<double>::quiet_NaN();
    return columnar::column_from_f64_vec(std::vector<double>(n, x));
  }
  if (scalar.is(ScalarTag::Bool))
    return columnar::column_from_bool_vec(std::vector<std::uint8_t>(n, scalar.as_bool() ? 1 : 0));
  if (scalar.is(ScalarTag::Int64)) return columnar::column_from_i64_values(std::vector<std::int64_t>(n, scalar.as_int64()));
  return columnar::column_from_scalars(std::vector<types::Scalar>(n, scalar));
}

Column column_with_scalar_arith(const Column& column, const types::Scalar& scalar, ArithOp op, bool reflected) {
  using frame_arith_local::ScalarTag;
  const bool number = scalar.is(ScalarTag::Int64) || scalar.is(ScalarTag::Float64);
  if (number && frame_arith_local::is_numeric_kind(column.dtype())) {
    // The typed kernels answer every case they compute exactly; the rest (negative
    // integer powers, zero divisors, float remainders ...) takes the general road.
    if (auto fast = columnar::column_scalar_arith(column, scalar, op, reflected)) return std::move(*fast);
  }
  const Column constant = scalar_to_column(scalar, columnar::column_len(column));
  return reflected ? columnar::column_binary_arith(constant, column, op)
                   : columnar::column_binary_arith(column, constant, op);
}

DataFrame frame_float_scalar_arith(const DataFrame& frame, ArithOp op, double x, bool reversed, bool look_for_bool) {
  using namespace frame_arith_local;
  if (look_for_bool && has_bool_dtype_column(frame))
    return frame_float_scalar_arith(frame_bools_to_float64(frame), op, x, reversed, false);
  const std::uint64_t n = column_store_len(frame.store);

  // All plain Int64 / Float64 columns under add, sub, mul, div: the typed column kernels.
  if (is_cheap_op(op) && all_plain_numeric(frame)) {
    auto fast = columnar::par_map_columns(
        n, frame_row_count(frame),
        [&](std::uint64_t i) { return frame_scalar_numeric_kernel(column_in_bounds(frame, i), op, reversed, x); },
        kScalarArithForm);
    if (std::all_of(fast.begin(), fast.end(), [](const auto& c) { return c.has_value(); })) {
      std::vector<Column> columns;
      columns.reserve(fast.size());
      for (auto& c : fast) columns.push_back(std::move(*c));
      return frame_from_column_results(frame, named(frame, std::move(columns)));
    }
  }

  if (!reversed || op == ArithOp::add || op == ArithOp::mul) {
    switch (op) {
      case ArithOp::add: return frame_add_scalar_map(frame, x);
      case ArithOp::sub: return frame_sub_scalar_map(frame, x);
      case ArithOp::mul: return frame_mul_scalar_map(frame, x);
      case ArithOp::div: return frame_div_scalar_map(frame, x);
      case ArithOp::mod: return frame_mod_scalar_map(frame, x);
      case ArithOp::pow: return frame_pow_scalar_map(frame, x);
      case ArithOp::floordiv: return frame_floordiv_scalar_map(frame, x);
    }
    columnar::panic_arith_op(op);
  }
  // x op column; a missing row takes x op NaN (1 ** missing is 1).
  const double missing = op == ArithOp::pow ? std::pow(x, std::numeric_limits<double>::quiet_NaN())
                                            : std::numeric_limits<double>::quiet_NaN();
  std::vector<Column> columns = map_frame_columns_parallel(
      frame, [&](std::uint64_t i) { return reflected_scalar_kernel(column_in_bounds(frame, i), op, x, missing); },
      kScalarArithCells);
  return frame_from_column_results(frame, named(frame, std::move(columns)));
}

std::vector<std::optional<Column>> frame_int_scalar_columns(const DataFrame& frame, std::span<const std::uint8_t> eligible,
                                                            bool reversed, const Column& s, ArithOp op) {
  using namespace frame_arith_local;
  const std::uint64_t n = column_store_len(frame.store);
  if (eligible.size() != n) QV_PANIC("one eligibility flag per column");
  return columnar::par_map_columns(
      n, frame_row_count(frame),
      [&](std::uint64_t i) -> std::optional<Column> {
        if (!eligible[i]) return std::nullopt;
        const Column& c = column_in_bounds(frame, i);
        return reversed ? columnar::column_binary_arith(s, c, op) : columnar::column_binary_arith(c, s, op);
      },
      columnar::column_fan_out::kByPosition);
}

DataFrame frame_scalar_arith(const DataFrame& frame, const types::Scalar& scalar, ArithOp op, bool reversed) {
  using namespace frame_arith_local;
  const std::uint64_t n = column_store_len(frame.store);
  const std::uint64_t rows = frame_row_count(frame);
  const bool number = scalar.is(ScalarTag::Int64) || scalar.is(ScalarTag::Float64);

  if (number && all_numeric_kinds(frame)) {
    const double x = types::scalar_to_number_or_text(scalar);
    if (scalar.is(ScalarTag::Float64) || op == ArithOp::div) return frame_float_scalar_arith(frame, op, x, reversed, true);
    // Int64 columns without missing rows keep integer arithmetic; the rest take the
    // float route as a sub-frame, merged back in column order.
    std::vector<std::uint8_t> eligible(n);
    std::vector<std::uint64_t> others;
    for (std::uint64_t i = 0; i < n; ++i) {
      const Column& c = column_in_bounds(frame, i);
      eligible[i] = c.dtype().is(DTypeKind::Int64) && columnar::validity_all_valid(c.validity());
      if (!eligible[i]) others.push_back(i);
    }
    if (others.size() == n) return frame_float_scalar_arith(frame, op, x, reversed, true);
    const Column s = columnar::column_from_i64_values(std::vector<std::int64_t>(rows, scalar.as_int64()));
    std::vector<std::optional<Column>> slots =
        frame_int_scalar_columns(frame, eligible, reversed, s, op);
    if (!others.empty()) {
      const DataFrame rest = frame_float_scalar_arith(frame_take_columns(frame, others), op, x, reversed, true);
      for (std::uint64_t j = 0; j < others.size(); ++j) {
        if (const Column* c = frame_column_at(rest, j)) slots[others[j]] = *c;
      }
    }
    std::vector<Column> columns;
    columns.reserve(n);
    for (auto& slot : slots) {
      if (!slot) throw FrameError::compatibility_rejected("arith_scalar lost a column");
      columns.push_back(std::move(*slot));
    }
    return frame_with_columns(frame, std::move(columns));
  }

  // General route: value by value against a constant column of the scalar.
  const Column constant = columnar::column_from_scalars(std::vector<Scalar>(rows, scalar));
  std::vector<Column> columns;
  columns.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const Column& c = column_in_bounds(frame, i);
    if (op == ArithOp::pow && !reversed && c.dtype().is(DTypeKind::Float64) && !c.narrow_width()) {
      if (auto fast = columnar::column_scalar_arith(c, scalar, ArithOp::pow, false)) {
        columns.push_back(std::move(*fast));
        continue;
      }
    }
    columns.push_back(reversed ? column_pair_arith(constant, c, op) : column_pair_arith(c, constant, op));
  }
  return frame_with_columns(frame, std::move(columns));
}

DataFrame frame_columnwise_scalar_arith(const DataFrame& frame, std::span<const types::Scalar> scalars, ArithOp op,
                                        bool reflected) {
  const std::vector<const Column*> columns = frame_arith_local::columns_by_position(frame);
  if (scalars.size() != columns.size()) throw FrameError::length_mismatch(scalars.size(), columns.size());
  std::vector<Column> out = frame_arith_local::map_columns(frame, columns.size(), [&](std::uint64_t i) {
    return column_with_scalar_arith(*columns[i], scalars[i], op, reflected);
  });
  return frame_with_columns(frame, std::move(out));
}

bool frames_share_labels(const DataFrame& left, const DataFrame& right) {
  const std::vector<std::string_view> l = frame_column_names(left);
  const std::vector<std::string_view> r = frame_column_names(right);
  if (l != r) return false;
  if (column_store_len(left.store) != l.size() || column_store_len(right.store) != r.size()) return false;
  return index::index_equals(left.index, right.index);
}

bool frame_has_bool_column(const DataFrame& frame) {
  for (const Column* c : frame_arith_local::columns_by_position(frame)) {
    if (c->dtype().is(types::DTypeKind::Bool) || c->dtype().is(types::DTypeKind::BoolNullable)) return true;
  }
  return false;
}

bool frame_has_dense_int_column(const DataFrame& frame) {
  for (const Column* c : frame_arith_local::columns_by_position(frame)) {
    if (c->dtype().is(types::DTypeKind::Int64) && columnar::validity_all_valid(c->validity())) return true;
  }
  return false;
}

DataFrame frame_arith_same_labels(const DataFrame& left, const DataFrame& right, ArithOp op) {
  if (!frames_share_labels(left, right)) QV_PANIC("frames combined by position share their labels");
  if (op == ArithOp::pow && frame_has_bool_column(left) && frame_has_bool_column(right))
    throw FrameError::compatibility_rejected("operator 'pow' not implemented for bool dtypes");
  const std::vector<const Column*> l = frame_arith_local::columns_by_position(left);
  const std::vector<const Column*> r = frame_arith_local::columns_by_position(right);
  std::vector<Column> out = frame_arith_local::map_columns(left, l.size(), [&](std::uint64_t i) {
    return columnar::column_binary_arith(*l[i], *r[i], op);
  });
  return frame_with_columns(left, std::move(out));
}

}  // namespace qv::frame
