#include "frame/binary/frame_arith_fill.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/arith/column_arith.h"
#include "columnar/parallel/column_fan_out.h"
#include "frame/binary/aligned_kernels.h"
#include "frame/binary/alignment.h"
#include "frame/binary/frame_align.h"
#include "frame/binary/operand_gates.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace frame_arith_fill_local {

using columnar::ArithOp;
using types::DTypeKind;

bool fill_numeric(const Column& c) {
  const types::DType& d = c.dtype();
  return d.is(DTypeKind::Null) || d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64);
}

std::optional<ArithOp> integer_kernel(ArithOp op) {
  if (op == ArithOp::div) return std::nullopt;
  return op;
}

// The same-shape gate's columns: both frames' column at every position, both
// fill-numeric; none when a position fails.
struct ColumnPairs {
  std::vector<const Column*> left;
  std::vector<const Column*> right;
};
std::optional<ColumnPairs> numeric_pairs(const DataFrame& left, const DataFrame& right) {
  const std::uint64_t n = column_labels_len(left.columns);
  ColumnPairs pairs;
  pairs.left.reserve(n);
  pairs.right.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const Column* l = frame_column_at(left, i);
    const Column* r = frame_column_at(right, i);
    if (l == nullptr || r == nullptr || !fill_numeric(*l) || !fill_numeric(*r)) return std::nullopt;
    pairs.left.push_back(l);
    pairs.right.push_back(r);
  }
  return pairs;
}

// Same columns, rows read through the alignment; column-parallel for large frames.
DataFrame same_shape(const DataFrame& left, const DataFrame& right, const ColumnPairs& pairs, ArithOp op,
                     double fill) {
  const bool equal_rows = index::index_equals(left.index, right.index);
  const index::IndexAlignment alignment = align_for_binary_op(left.index, right.index);
  const std::optional<ArithOp> kernel = integer_kernel(op);
  const std::uint64_t n = pairs.left.size(), rows = index::index_len(left.index);
  const columnar::ColumnFanOut& form = columnar::column_fan_out::kByPosition;
  // Result buffers touched on this thread when the columns fan out (see
  // touched_result_buffers); integer kernel columns make their own.
  std::vector<std::uint8_t> wanted(n, 0);
  if (columnar::column_fan_out_workers(n, rows, form.cell_threshold) >= 2) {
    for (std::uint64_t i = 0; i < n; ++i)
      wanted[i] = equal_rows && int64_kernel_op(kernel, *pairs.left[i], *pairs.right[i]) ? 0 : 1;
  }
  std::vector<std::vector<double>> buffers = touched_result_buffers(wanted, index::index_len(alignment.joined));
  // The body of one column position.
  auto fill_arith_column = [&](std::uint64_t i) -> Column {
    const Column& l = *pairs.left[i];
    const Column& r = *pairs.right[i];
    if (equal_rows) {
      if (auto k = int64_kernel_op(kernel, l, r)) return columnar::column_binary_arith(l, r, *k);
    }
    return aligned_numeric_arith_fill(op, l, alignment.left, r, alignment.right, fill, std::move(buffers[i]));
  };
  std::vector<Column> out = columnar::par_map_columns(n, rows, fill_arith_column, form);
  DataFrame result = frame_with_columns(left, std::move(out));
  result.index = alignment.joined;
  return result;
}

// Rows and columns aligned first; a pair that is not numeric is refused.
DataFrame general(const DataFrame& left, const DataFrame& right, ArithOp op, double fill) {
  const auto [l, r] = align_frame_rows(left, right, index::JoinHow::Outer);
  const std::vector<std::string_view> names = frame_column_names(l);
  const std::optional<ArithOp> kernel = integer_kernel(op);
  std::vector<Column> out;
  out.reserve(names.size());
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const Column* lc = frame_column_at(l, i);
    const Column* rc = frame_column_at(r, i);
    if (lc == nullptr || rc == nullptr) QV_PANIC("column in bounds");
    if (auto k = int64_kernel_op(kernel, *lc, *rc)) {
      out.push_back(columnar::column_binary_arith(*lc, *rc, *k));
    } else if (!fill_numeric(*lc) || !fill_numeric(*rc)) {
      throw FrameError::compatibility_rejected(fmt::format(
          "DataFrame arithmetic with fill_value over the non-numeric column '{}' is not implemented", names[i]));
    } else {
      out.push_back(paired_numeric_arith_fill(op, *lc, *rc, fill));
    }
  }
  return frame_with_columns(l, std::move(out));
}

DataFrame arith_fill(const DataFrame& left, const DataFrame& right, ArithOp op, double fill) {
  if (!left.row_multiindex && !right.row_multiindex && column_label_lists_equal(left, right)) {
    if (auto pairs = numeric_pairs(left, right)) return same_shape(left, right, *pairs, op, fill);
  }
  return general(left, right, op, fill);
}

}  // namespace frame_arith_fill_local
}  // namespace

DataFrame frame_add_fill(const DataFrame& left, const DataFrame& right, double fill_value) {
  return frame_arith_fill_local::arith_fill(left, right, ArithOp::add, fill_value);
}
DataFrame frame_sub_fill(const DataFrame& left, const DataFrame& right, double fill_value) {
  return frame_arith_fill_local::arith_fill(left, right, ArithOp::sub, fill_value);
}
DataFrame frame_mul_fill(const DataFrame& left, const DataFrame& right, double fill_value) {
  return frame_arith_fill_local::arith_fill(left, right, ArithOp::mul, fill_value);
}
DataFrame frame_div_fill(const DataFrame& left, const DataFrame& right, double fill_value) {
  return frame_arith_fill_local::arith_fill(left, right, ArithOp::div, fill_value);
}
DataFrame frame_mod_fill(const DataFrame& left, const DataFrame& right, double fill_value) {
  return frame_arith_fill_local::arith_fill(left, right, ArithOp::mod, fill_value);
}
DataFrame frame_floordiv_fill(const DataFrame& left, const DataFrame& right, double fill_value) {
  return frame_arith_fill_local::arith_fill(left, right, ArithOp::floordiv, fill_value);
}

}  // namespace qv::frame
