#include "frame/binary/frame_arith.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/arith/column_arith.h"
#include "columnar/arith/scalar_arith.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "index/index_meta.h"
#include "types/error.h"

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

DataFrame frame_scalar_arith(const DataFrame& frame, const types::Scalar& scalar, ArithOp op, bool reflected) {
  const std::vector<const Column*> columns = frame_arith_local::columns_by_position(frame);
  std::vector<Column> out = frame_arith_local::map_columns(frame, columns.size(), [&](std::uint64_t i) {
    return column_with_scalar_arith(*columns[i], scalar, op, reflected);
  });
  return frame_with_columns(frame, std::move(out));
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
