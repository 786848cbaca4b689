#include "frame/binary/frame_logical.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/typed_column_views.h"
#include "columnar/storage/validity.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace frame_logical_local {

using Kind = LogicalOperand::Kind;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

// The value of one pair under the rule: missing, a bool or an int; `refused` when the
// rule has no value for the pair.
struct PairValue {
  enum class Tag : std::uint8_t { Missing, Bool, Int } tag = Tag::Missing;
  bool b = false;
  std::int64_t i = 0;
};

template <class T>
T apply_op(T a, T b, LogicalOp op) {
  switch (op) {
    case LogicalOp::And: return a & b;
    case LogicalOp::Or: return a | b;
    case LogicalOp::Xor: return a ^ b;
  }
  QV_PANIC("logical operation code in range");
}

const char* kind_label(const LogicalOperand& v) {
  switch (v.kind) {
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    default: return v.label.c_str();
  }
}

std::optional<PairValue> combine(const LogicalOperand& l, const LogicalOperand& r, LogicalOp op) {
  if (l.kind == Kind::Missing || r.kind == Kind::Missing) return PairValue{};
  if (l.kind == Kind::Other || r.kind == Kind::Other) return std::nullopt;
  if (l.kind == Kind::Bool && r.kind == Kind::Bool) {
    return PairValue{PairValue::Tag::Bool, static_cast<bool>(apply_op<int>(l.bool_value, r.bool_value, op)), 0};
  }
  const std::int64_t a = l.kind == Kind::Bool ? std::int64_t{l.bool_value} : l.int_value;
  const std::int64_t b = r.kind == Kind::Bool ? std::int64_t{r.bool_value} : r.int_value;
  return PairValue{PairValue::Tag::Int, false, apply_op<std::int64_t>(a, b, op)};
}

std::string refusal(const LogicalOperand& l, const LogicalOperand& r, LogicalOp op) {
  return fmt::format("unsupported operand type(s) for {}: '{}' and '{}'", logical_op_symbol(op), kind_label(l),
                     kind_label(r));
}

// Bools stay a Bool column, ints an Int64 column (missing rows kept); a mix of the two
// is held as objects, value by value.
Column build_result(const std::vector<PairValue>& values) {
  bool any_bool = false, any_int = false;
  for (const PairValue& v : values) {
    any_bool |= v.tag == PairValue::Tag::Bool;
    any_int |= v.tag == PairValue::Tag::Int;
  }
  std::vector<Scalar> scalars;
  scalars.reserve(values.size());
  for (const PairValue& v : values) {
    switch (v.tag) {
      case PairValue::Tag::Missing: scalars.push_back(Scalar::null()); break;
      case PairValue::Tag::Bool: scalars.push_back(Scalar::boolean(v.b)); break;
      case PairValue::Tag::Int: scalars.push_back(Scalar::int64(v.i)); break;
    }
  }
  if (any_bool && any_int) return columnar::column_object_from_scalars(std::move(scalars));
  return columnar::column_from_scalars(std::move(scalars));
}

bool dense_bool(const Column& c, std::span<const std::uint8_t>& out) {
  if (!c.dtype().is(DTypeKind::Bool) || !columnar::validity_all_valid(c.validity())) return false;
  auto s = columnar::column_bool_slice(c);
  if (!s) return false;
  out = *s;
  return true;
}

bool dense_int(const Column& c, std::span<const std::int64_t>& out) {
  if (!c.dtype().is(DTypeKind::Int64) || !columnar::validity_all_valid(c.validity())) return false;
  auto s = columnar::column_i64_slice(c);
  if (!s) return false;
  out = *s;
  return true;
}

}  // namespace frame_logical_local
}  // namespace

const char* logical_op_symbol(LogicalOp op) {
  switch (op) {
    case LogicalOp::And: return "&";
    case LogicalOp::Or: return "|";
    case LogicalOp::Xor: return "^";
  }
  QV_PANIC("logical operation code in range");
}

LogicalOperand logical_operand_of(const types::Scalar& value) {
  using frame_logical_local::ScalarTag;
  LogicalOperand out;
  if (value.is_missing()) return out;
  switch (value.tag()) {
    case ScalarTag::Bool:
      out.kind = LogicalOperand::Kind::Bool;
      out.bool_value = value.as_bool();
      return out;
    case ScalarTag::Int64:
      out.kind = LogicalOperand::Kind::Int;
      out.int_value = value.as_int64();
      return out;
    case ScalarTag::Float64: out.label = "float"; break;
    case ScalarTag::Utf8: out.label = "str"; break;
    default: out.label = "object"; break;
  }
  out.kind = LogicalOperand::Kind::Other;
  return out;
}

char column_numpy_kind(const Column& column) {
  using types::DTypeKind;
  const types::DType& d = column.dtype();
  const bool all_valid = columnar::validity_all_valid(column.validity());
  if (d.is(DTypeKind::Bool)) return all_valid ? 'b' : 'O';
  if (d.is(DTypeKind::Int64)) return all_valid ? 'i' : 'f';
  if (d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable)) return 'f';
  if (d.is(DTypeKind::Timedelta64)) return 'm';
  if (d.is(DTypeKind::Datetime64)) return 'M';
  return 'O';
}

LogicalColumnResult column_logical_scalar(const Column& column, const LogicalOperand& operand, LogicalOp op) {
  using namespace frame_logical_local;
  const std::uint64_t n = columnar::column_len(column);
  std::span<const std::uint8_t> bools;
  if (operand.kind == Kind::Bool && dense_bool(column, bools)) {
    std::vector<std::uint8_t> out(n);
    const std::uint8_t b = operand.bool_value ? 1 : 0;
    for (std::uint64_t i = 0; i < n; ++i) out[i] = apply_op<std::uint8_t>(bools[i] != 0, b, op);
    return {columnar::column_from_bool_vec(std::move(out)), {}};
  }
  std::span<const std::int64_t> ints;
  if ((operand.kind == Kind::Int || operand.kind == Kind::Bool) && dense_int(column, ints)) {
    const std::int64_t b = operand.kind == Kind::Bool ? std::int64_t{operand.bool_value} : operand.int_value;
    std::vector<std::int64_t> out(n);
    for (std::uint64_t i = 0; i < n; ++i) out[i] = apply_op<std::int64_t>(ints[i], b, op);
    return {columnar::column_from_i64_values(std::move(out)), {}};
  }
  const std::span<const Scalar> values = columnar::column_values(column);
  std::vector<PairValue> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    const LogicalOperand l = logical_operand_of(v);
    auto r = combine(l, operand, op);
    if (!r) return {std::nullopt, refusal(l, operand, op)};
    out.push_back(*r);
  }
  return {build_result(out), {}};
}

LogicalColumnResult column_logical_pair(const Column& left, const Column& right, LogicalOp op) {
  using namespace frame_logical_local;
  const std::uint64_t n = columnar::column_len(left);
  if (columnar::column_len(right) != n) QV_PANIC("logical operands of one length");
  std::span<const std::uint8_t> lb, rb;
  if (dense_bool(left, lb) && dense_bool(right, rb)) {
    std::vector<std::uint8_t> out(n);
    for (std::uint64_t i = 0; i < n; ++i) out[i] = apply_op<std::uint8_t>(lb[i] != 0, rb[i] != 0, op);
    return {columnar::column_from_bool_vec(std::move(out)), {}};
  }
  std::span<const std::int64_t> li, ri;
  if (dense_int(left, li) && dense_int(right, ri)) {
    std::vector<std::int64_t> out(n);
    for (std::uint64_t i = 0; i < n; ++i) out[i] = apply_op<std::int64_t>(li[i], ri[i], op);
    return {columnar::column_from_i64_values(std::move(out)), {}};
  }
  const std::span<const Scalar> lv = columnar::column_values(left);
  const std::span<const Scalar> rv = columnar::column_values(right);
  std::vector<PairValue> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const LogicalOperand l = logical_operand_of(lv[i]);
    const LogicalOperand r = logical_operand_of(rv[i]);
    auto v = combine(l, r, op);
    if (!v) return {std::nullopt, refusal(l, r, op)};
    out.push_back(*v);
  }
  return {build_result(out), {}};
}

}  // namespace qv::frame
