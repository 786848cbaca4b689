#include "frame/binary/frame_arith_ops.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/arith/column_arith.h"
#include "columnar/parallel/column_fan_out.h"
#include "frame/binary/aligned_kernels.h"
#include "frame/binary/alignment.h"
#include "frame/binary/frame_align.h"
#include "frame/binary/frame_maps.h"
#include "frame/binary/operand_gates.h"
#include "frame/binary/series_arith.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace frame_arith_ops_local {

using types::DTypeKind;

bool is_numeric(const Column& c) {
  const types::DType& d = c.dtype();
  return d.is(DTypeKind::Null) || d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64);
}

// True division and power always give floats.
std::optional<ArithOp> integer_kernel(ArithOp op) {
  if (op == ArithOp::div || op == ArithOp::pow) return std::nullopt;
  return op;
}

// The pair takes the float kernels: numeric, and not a complete Int64 pair under an
// operator with an integer kernel.
bool float_pair(const Column& l, const Column& r, ArithOp op) {
  return is_numeric(l) && is_numeric(r) && !int64_kernel_op(integer_kernel(op), l, r);
}

// One pair of columns of one length: the integer kernel for complete Int64 pairs,
// Float64 for other numeric pairs, the Series rules for everything else.
Column combine_pair(const Column& l, const Column& r, ArithOp op, std::vector<double> buffer = {}) {
  if (auto kernel = int64_kernel_op(integer_kernel(op), l, r)) return columnar::column_binary_arith(l, r, *kernel);
  if (is_numeric(l) && is_numeric(r)) return paired_numeric_arith(op, l, r, std::move(buffer));
  return column_pair_arith(l, r, op);
}

// Result buffers touched on this thread when the columns will fan out (none serially).
template <class Takes>
std::vector<std::vector<double>> buffers_for(std::uint64_t n, std::uint64_t gate_rows, std::uint64_t result_rows,
                                             const columnar::ColumnFanOut& form, const Takes& takes_buffer) {
  std::vector<std::uint8_t> wanted(n, 0);
  if (columnar::column_fan_out_workers(n, gate_rows, form.cell_threshold) >= 2)
    for (std::uint64_t i = 0; i < n; ++i) wanted[i] = takes_buffer(i) ? 1 : 0;
  return touched_result_buffers(wanted, result_rows);
}

// The frame's columns by position, read on the calling thread so workers only compute.
std::vector<const Column*> columns_by_position(const DataFrame& frame, std::uint64_t n, const char* missing) {
  std::vector<const Column*> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const Column* c = frame_column_at(frame, i);
    if (c == nullptr) QV_PANIC(missing);
    out.push_back(c);
  }
  return out;
}

bool right_store_has_every_label(const DataFrame& right, const std::vector<std::string_view>& names) {
  for (std::string_view n : names)
    if (column_lookup(right.store, n) == nullptr) return false;
  return true;
}

// Route 1: equal rows, same labels; column i of each frame (a repeated label pairs its
// columns in order).
DataFrame same_rows(const DataFrame& left, const DataFrame& right, ArithOp op, std::uint64_t n) {
  const std::vector<const Column*> l = columns_by_position(left, n, "column in bounds");
  const std::vector<const Column*> r = columns_by_position(right, n, "equal column keys");
  const std::uint64_t rows = index::index_len(left.index);
  const columnar::ColumnFanOut& form = columnar::column_fan_out::kByPosition;
  std::vector<std::vector<double>> buffers =
      buffers_for(n, rows, rows, form, [&](std::uint64_t i) { return float_pair(*l[i], *r[i], op); });
  std::vector<Column> out = columnar::par_map_columns(
      n, rows, [&](std::uint64_t i) { return combine_pair(*l[i], *r[i], op, std::move(buffers[i])); }, form);
  return frame_with_columns(left, std::move(out));
}

// Route 2's gate: the right frame has a column at every position and both columns of
// each position are numeric.
bool numeric_pairs(const DataFrame& left, const DataFrame& right, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) {
    const Column* l = frame_column_at(left, i);
    const Column* r = frame_column_at(right, i);
    if (l == nullptr || r == nullptr || !is_numeric(*l) || !is_numeric(*r)) return false;
  }
  return true;
}

// Route 2: same numeric labels, rows aligned; each pair read through the positions.
DataFrame aligned_rows(const DataFrame& left, const DataFrame& right, ArithOp op, std::uint64_t n) {
  const index::IndexAlignment alignment = align_for_binary_op(left.index, right.index);
  const std::vector<const Column*> l = columns_by_position(left, n, "column in bounds");
  const std::vector<const Column*> r = columns_by_position(right, n, "equal column keys");
  const std::uint64_t rows = index::index_len(left.index);
  const columnar::ColumnFanOut& form = columnar::column_fan_out::kByName;
  std::vector<std::vector<double>> buffers =
      buffers_for(n, rows, index::index_len(alignment.joined), form, [](std::uint64_t) { return true; });
  std::vector<Column> out = columnar::par_map_columns(
      n, rows,
      [&](std::uint64_t i) {
        return aligned_numeric_arith(op, *l[i], alignment.left, *r[i], alignment.right, std::move(buffers[i]));
      },
      form);
  const NameList names = frame_column_names_owned(left);
  return DataFrame{alignment.joined,
                   std::nullopt,
                   column_store_from_parts(column_store_from_iter(names, std::move(out))),
                   column_labels_clone(left.columns),
                   copy_multiindex(left.column_multiindex),
                   left.allows_duplicate_labels};
}

// Route 3: rows and columns aligned first, then every column position in order.
DataFrame general(const DataFrame& left, const DataFrame& right, ArithOp op) {
  const auto [l, r] = align_frame_rows(left, right, index::JoinHow::Outer);
  const std::uint64_t n = column_labels_len(l.columns);
  const std::vector<const Column*> lc = columns_by_position(l, n, "column in bounds");
  const std::vector<const Column*> rc = columns_by_position(r, n, "equal column keys");
  std::vector<Column> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(combine_pair(*lc[i], *rc[i], op));
  return frame_with_columns(l, std::move(out));
}

DataFrame arith(const DataFrame& left, const DataFrame& right, ArithOp op) {
  const std::vector<std::string_view> names = frame_column_names(left);
  const bool same_labels = names == frame_column_names(right);
  const std::uint64_t n = names.size();
  if (same_labels && index::index_equals(left.index, right.index) && right_store_has_every_label(right, names))
    return same_rows(left, right, op, n);
  if (!left.row_multiindex && !right.row_multiindex && same_labels && numeric_pairs(left, right, n))
    return aligned_rows(left, right, op, n);
  return general(left, right, op);
}

bool has_bool_column(const DataFrame& frame) {
  const std::uint64_t n = column_labels_len(frame.columns);
  for (std::uint64_t i = 0; i < n; ++i) {
    const Column* c = frame_column_at(frame, i);
    if (c != nullptr && c->dtype().is(DTypeKind::Bool)) return true;
  }
  return false;
}

}  // namespace frame_arith_ops_local
}  // namespace

DataFrame frame_add(const DataFrame& left, const DataFrame& right) {
  return frame_arith_ops_local::arith(left, right, ArithOp::add);
}
DataFrame frame_sub(const DataFrame& left, const DataFrame& right) {
  return frame_arith_ops_local::arith(left, right, ArithOp::sub);
}
DataFrame frame_mul(const DataFrame& left, const DataFrame& right) {
  return frame_arith_ops_local::arith(left, right, ArithOp::mul);
}
DataFrame frame_div(const DataFrame& left, const DataFrame& right) {
  return frame_arith_ops_local::arith(left, right, ArithOp::div);
}
DataFrame frame_mod(const DataFrame& left, const DataFrame& right) {
  return frame_arith_ops_local::arith(left, right, ArithOp::mod);
}
DataFrame frame_floordiv(const DataFrame& left, const DataFrame& right) {
  return frame_arith_ops_local::arith(left, right, ArithOp::floordiv);
}

DataFrame frame_pow(const DataFrame& left, const DataFrame& right) {
  namespace L = frame_arith_ops_local;
  if (L::has_bool_column(left) && L::has_bool_column(right))
    throw FrameError::compatibility_rejected("operator 'pow' not implemented for bool dtypes");
  return L::arith(frame_bools_to_float64(left), frame_bools_to_float64(right), ArithOp::pow);
}

DataFrame frame_arith(const DataFrame& left, const DataFrame& right, ArithOp op) {
  switch (op) {
    case ArithOp::add: return frame_add(left, right);
    case ArithOp::sub: return frame_sub(left, right);
    case ArithOp::mul: return frame_mul(left, right);
    case ArithOp::div: return frame_div(left, right);
    case ArithOp::mod: return frame_mod(left, right);
    case ArithOp::pow: return frame_pow(left, right);
    case ArithOp::floordiv: return frame_floordiv(left, right);
  }
  columnar::panic_arith_op(op);
}

}  // namespace qv::frame
