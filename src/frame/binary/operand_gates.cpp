#include "frame/binary/operand_gates.h"

#include <fmt/format.h>

#include <array>
#include <new>
#include <stdexcept>
#include <utility>

#include "columnar/cast/cast.h"
#include "columnar/gather/gather.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace operand_gates_local {

using types::DTypeKind;

// -1 marks an absent row; anything below it is a caller's broken vector.
std::vector<columnar::OptPosition> optional_positions(std::span<const std::int64_t> positions, std::uint64_t rows,
                                                     bool& any_absent) {
  std::vector<columnar::OptPosition> out;
  out.reserve(positions.size());
  any_absent = false;
  for (const std::int64_t p : positions) {
    if (p >= 0) {
      if (static_cast<std::uint64_t>(p) >= rows) [[unlikely]]
        QV_PANIC(fmt::format("alignment position {} is past the {} rows of its column", p, rows));
      out.emplace_back(static_cast<std::uint64_t>(p));
    } else {
      if (p != -1) [[unlikely]]
        QV_PANIC(fmt::format("alignment position {} is neither a row nor -1", p));
      out.emplace_back(std::nullopt);
      any_absent = true;
    }
  }
  return out;
}

constexpr std::array<std::string_view, 5> kOverflowKinds = {
    "OverflowError", "OutOfBoundsDatetime", "OutOfBoundsTimedelta", "ValueError: overflow in timedelta operation",
    "ZeroDivisionError"};

}  // namespace operand_gates_local
}  // namespace

Column take_rows_with_missing(const Column& column, std::span<const std::int64_t> positions) {
  bool any_absent = false;
  const auto opt = operand_gates_local::optional_positions(positions, columnar::column_len(column), any_absent);
  // Bool, Utf8 and Categorical keep their dtype: the gather gives them missing rows.
  Column gathered = columnar::column_take_or_null(column, opt);
  if (column.dtype().is(types::DTypeKind::Int64) && any_absent && columnar::validity_all_valid(column.validity()))
    return columnar::column_astype(gathered, types::DType(types::DTypeKind::Float64));
  return gathered;
}

bool needs_float_widening(const Column& column, bool flag) {
  if (!flag) return false;
  const types::DType& d = column.dtype();
  return d.is(types::DTypeKind::Bool) || d.is(types::DTypeKind::Int64);
}

std::optional<ArithOp> int64_kernel_op(std::optional<ArithOp> op, const Column& left, const Column& right) {
  if (!op) return std::nullopt;
  if (!left.dtype().is(types::DTypeKind::Int64) || !right.dtype().is(types::DTypeKind::Int64)) return std::nullopt;
  if (!columnar::validity_all_valid(left.validity()) || !columnar::validity_all_valid(right.validity()))
    return std::nullopt;
  return op;
}

bool all_pairs_plain_float64(std::span<const ColumnPairEntry> entries) {
  auto plain = [](const Column* c) {
    return c != nullptr && c->dtype().is(types::DTypeKind::Float64) && columnar::column_f64_with_validity(*c);
  };
  for (const ColumnPairEntry& e : entries)
    if (!plain(e.left) || !plain(e.right)) return false;
  return true;
}

std::string repeat_text(std::string_view text, std::uint64_t count) {
  if (text.empty() || count == 0) return {};
  auto refuse = [count] {
    return FrameError::compatibility_rejected(
        fmt::format("cannot allocate memory for a string repeated {} times", count), ErrorCategory::MemoryError);
  };
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(text.size()), count, &total)) throw refuse();
  std::string out;
  try {
    if (total > out.max_size()) throw refuse();
    out.reserve(total);
  } catch (const std::bad_alloc&) {
    throw refuse();
  } catch (const std::length_error&) {
    throw refuse();
  }
  for (std::uint64_t i = 0; i < count; ++i) out.append(text);
  return out;
}

FrameError int64_addition_overflow_error(const OverflowReport& report) {
  const auto& kinds = operand_gates_local::kOverflowKinds;
  if (report.kind >= kinds.size()) [[unlikely]]
    QV_PANIC(fmt::format("overflow report kind {} is not one of the {} kinds", report.kind, kinds.size()));
  return FrameError::compatibility_rejected(
      fmt::format("{}: Overflow in int64 addition ({})", kinds[report.kind], report.operation));
}

}  // namespace qv::frame
