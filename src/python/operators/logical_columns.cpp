#include "python/operators/logical_columns.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "dot_kernel/output_buffer.h"
#include "python/errors/py_errors.h"

namespace qv::py {

using columnar::Column;

namespace {
namespace logical_columns_local {

using columnar::Column;
using frame::LogicalOp;
using frame::LogicalOperand;
using Kind = LogicalOperand::Kind;
using types::DType;
using types::DTypeKind;
using types::Scalar;

const char* numpy_op_name(LogicalOp op) {
  switch (op) {
    case LogicalOp::And: return "and_";
    case LogicalOp::Or: return "or_";
    case LogicalOp::Xor: return "xor";
  }
  QV_PANIC("logical operation code in range");
}

const char* ufunc_name(LogicalOp op) {
  switch (op) {
    case LogicalOp::And: return "bitwise_and";
    case LogicalOp::Or: return "bitwise_or";
    case LogicalOp::Xor: return "bitwise_xor";
  }
  QV_PANIC("logical operation code in range");
}

const char* numpy_dtype_name(char kind) {
  switch (kind) {
    case 'b': return "bool";
    case 'i': return "int64";
    case 'f': return "float64";
    case 'm': return "timedelta64[ns]";
    case 'M': return "datetime64[ns]";
    default: return "object";
  }
}

template <class T>
T apply(T a, T b, LogicalOp op) {
  switch (op) {
    case LogicalOp::And: return a & b;
    case LogicalOp::Or: return a | b;
    case LogicalOp::Xor: return a ^ b;
  }
  QV_PANIC("logical operation code in range");
}

// Runs `body` with the operator as a function object, so that dense loops are compiled
// once per operator and the switch stays out of them.
template <class Body>
decltype(auto) with_op(LogicalOp op, Body&& body) {
  switch (op) {
    case LogicalOp::And: return body([](auto a, auto b) { return a & b; });
    case LogicalOp::Or: return body([](auto a, auto b) { return a | b; });
    case LogicalOp::Xor: return body([](auto a, auto b) { return a ^ b; });
  }
  QV_PANIC("logical operation code in range");
}

// out[k] = f(left[k], right[k]) over two spans, or with one value on the right.
template <class Out, class L, class R, class F>
std::vector<Out> dense_map(std::span<const L> left, const R& right, std::uint64_t n, F f) {
  std::vector<Out> out;
  out.reserve(n);
  dot::advise_huge_pages(out.data(), n * sizeof(Out));
  out.resize(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    if constexpr (std::is_same_v<R, std::span<const std::uint8_t>> || std::is_same_v<R, std::span<const std::int64_t>>)
      out[k] = static_cast<Out>(f(left[k], right[k]));
    else
      out[k] = static_cast<Out>(f(left[k], right));
  }
  return out;
}

// The value of one pair: missing, a bool, an int, or refused by the rule.
struct RowResult {
  enum class Tag : std::uint8_t { Missing, Bool, Int, Refused } tag = Tag::Missing;
  bool b = false;
  std::int64_t i = 0;
};

// A missing side gives missing; bools combine as bools; bools and ints bitwise as integers;
// anything else is refused.
RowResult logical_scalar_op(const LogicalOperand& l, const LogicalOperand& r, LogicalOp op) {
  if (l.kind == Kind::Missing || r.kind == Kind::Missing) return {};
  if (l.kind == Kind::Other || r.kind == Kind::Other) return {RowResult::Tag::Refused};
  if (l.kind == Kind::Bool && r.kind == Kind::Bool)
    return {RowResult::Tag::Bool, apply<bool>(l.bool_value, r.bool_value, op), 0};
  const std::int64_t a = l.kind == Kind::Bool ? std::int64_t{l.bool_value} : l.int_value;
  const std::int64_t b = r.kind == Kind::Bool ? std::int64_t{r.bool_value} : r.int_value;
  return {RowResult::Tag::Int, false, apply<std::int64_t>(a, b, op)};
}

const char* rule_label(const LogicalOperand& v) {
  switch (v.kind) {
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    default: return v.label.c_str();
  }
}

[[noreturn]] void raise_refused(const LogicalOperand& l, const LogicalOperand& r, LogicalOp op) {
  raise_type_error(fmt::format("unsupported operand type(s) for {}: '{}' and '{}'", frame::logical_op_symbol(op),
                               rule_label(l), rule_label(r)));
}

// The dtypes that refuse logical operators; `scalar_type` is the scalar operand's type name,
// or null for per-row values.
void logical_op_dtype_check(const DType& dtype, LogicalOp op, const std::string* scalar_type) {
  const char* array = nullptr;
  switch (dtype.kind()) {
    case DTypeKind::Float64Nullable:
      if (scalar_type != nullptr)
        raise_type_error(fmt::format("Cannot perform '{}' with a dtyped [float64] array and scalar of type [bool]",
                                     numpy_op_name(op)));
      return;
    case DTypeKind::Categorical:
      if (scalar_type == nullptr)
        raise_type_error(fmt::format("Object with dtype category cannot perform the numpy op {}", ufunc_name(op)));
      array = "Categorical";
      break;
    case DTypeKind::Timedelta64: array = "TimedeltaArray"; break;
    case DTypeKind::Datetime64: array = "DatetimeArray"; break;
    default: return;
  }
  if (scalar_type != nullptr)
    raise_type_error(fmt::format("unsupported operand type(s) for {}: '{}' and '{}'", frame::logical_op_symbol(op),
                                 array, *scalar_type));
  raise_type_error(fmt::format("ufunc '{}' not supported for the input types, and the inputs could not be safely "
                               "coerced to any supported types according to the casting rule ''safe''",
                               ufunc_name(op)));
}

// Integer mode: an Int64 column (a bool as 0 or 1, anything else 0); otherwise a Bool
// column (an int true when not zero, anything else false).
Column logical_results_column(const std::vector<RowResult>& rows, bool int_mode) {
  if (int_mode) {
    std::vector<std::int64_t> out(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k)
      out[k] = rows[k].tag == RowResult::Tag::Int ? rows[k].i : rows[k].tag == RowResult::Tag::Bool ? rows[k].b : 0;
    return columnar::column_from_i64_values(std::move(out));
  }
  std::vector<std::uint8_t> out(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k)
    out[k] = rows[k].tag == RowResult::Tag::Bool ? rows[k].b : rows[k].tag == RowResult::Tag::Int && rows[k].i != 0;
  return columnar::column_from_bool_vec(std::move(out));
}

std::optional<std::span<const std::uint8_t>> dense_bool(const Column& c) {
  if (!c.dtype().is(DTypeKind::Bool) || !columnar::validity_all_valid(c.validity())) return std::nullopt;
  return columnar::column_bool_slice(c);
}

std::optional<std::span<const std::int64_t>> dense_int(const Column& c) {
  if (!c.dtype().is(DTypeKind::Int64) || !columnar::validity_all_valid(c.validity())) return std::nullopt;
  return columnar::column_i64_slice(c);
}

std::optional<bool> kleene(std::optional<bool> a, std::optional<bool> b, LogicalOp op) {
  switch (op) {
    case LogicalOp::And:
      if (a == false || b == false) return false;
      if (!a || !b) return std::nullopt;
      return true;
    case LogicalOp::Or:
      if (a == true || b == true) return true;
      if (!a || !b) return std::nullopt;
      return false;
    case LogicalOp::Xor:
      if (!a || !b) return std::nullopt;
      return *a != *b;
  }
  QV_PANIC("logical operation code in range");
}

Column build_column(DType dtype, std::vector<Scalar> values) {
  try {
    return columnar::column_new(dtype, std::move(values));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

Column nullable_bool_column(const std::vector<std::optional<bool>>& values) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back(v ? Scalar::boolean(*v) : Scalar::null());
  return build_column(DType(DTypeKind::BoolNullable), std::move(out));
}

// Nullable Int64 values with per-row operands: a missing side stays missing; the result is
// nullable boolean when the operand is boolean, nullable Int64 otherwise.
Column logical_nullable_int_op(std::span<const Scalar> values, std::span<const LogicalOperand> operands, bool bool_mode,
                       LogicalOp op) {
  const std::size_t n = std::min(values.size(), operands.size());
  std::vector<Scalar> out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const LogicalOperand l = frame::logical_operand_of(values[k]);
    const RowResult r = logical_scalar_op(l, operands[k], op);
    switch (r.tag) {
      case RowResult::Tag::Refused: raise_refused(l, operands[k], op);
      case RowResult::Tag::Missing: out.push_back(Scalar::null()); break;
      case RowResult::Tag::Bool: out.push_back(bool_mode ? Scalar::boolean(r.b) : Scalar::int64(r.b)); break;
      case RowResult::Tag::Int: out.push_back(bool_mode ? Scalar::boolean(r.i != 0) : Scalar::int64(r.i)); break;
    }
  }
  return build_column(DType(bool_mode ? DTypeKind::BoolNullable : DTypeKind::Int64Nullable), std::move(out));
}

}  // namespace logical_columns_local
}  // namespace

Column logical_op_column_scalar(const Column& column, const LogicalScalarOperand& operand, frame::LogicalOp op) {
  using namespace logical_columns_local;
  const DType& dtype = column.dtype();
  logical_op_dtype_check(dtype, op, &operand.type_name);
  const std::uint64_t n = columnar::column_len(column);
  if (dtype.is(DTypeKind::BoolNullable)) {
    if (!operand.is_bool() && !operand.is_na)
      raise_type_error(fmt::format("'other' should be dizuro.NA or a bool. Got {} instead.", operand.type_name));
    const std::optional<bool> right = operand.is_na ? std::nullopt : std::optional<bool>(operand.value.bool_value);
    std::vector<std::optional<bool>> out;
    out.reserve(n);
    for (const Scalar& v : columnar::column_values(column)) out.push_back(kleene(scalar_to_kleene_bool(v), right, op));
    return nullable_bool_column(out);
  }
  if (dtype.is(DTypeKind::Int64Nullable)) {
    const std::vector<LogicalOperand> operands(n, operand.value);
    return logical_nullable_int_op(columnar::column_values(column), operands, operand.is_bool(), op);
  }
  const char kind = column_kind_char(column);
  // NA meets every row as a missing value: every result is false.
  if (operand.is_na) return columnar::column_from_bool_vec(std::vector<std::uint8_t>(n, 0));
  const LogicalOperand& s = operand.value;
  if (s.kind == Kind::Bool || s.kind == Kind::Int) {
    const std::int64_t rhs = s.kind == Kind::Bool ? std::int64_t{s.bool_value} : s.int_value;
    if (auto bools = dense_bool(column)) {
      // With 0 or 1 on the right the bytes combine directly; a wider int needs the integer form.
      const bool bit = rhs == 0 || rhs == 1;
      const std::uint8_t r8 = static_cast<std::uint8_t>(rhs != 0);
      const auto out = with_op(op, [&](auto f) {
        if (bit)
          return dense_map<std::uint8_t>(*bools, r8, n, [&](std::uint8_t a, std::uint8_t b) {
            return f(std::uint8_t(a != 0), b);
          });
        return dense_map<std::uint8_t>(*bools, r8, n, [&](std::uint8_t a, std::uint8_t) {
          return f(std::int64_t{a != 0}, rhs) != 0;
        });
      });
      return columnar::column_from_bool_vec(std::move(out));
    }
    if (auto ints = dense_int(column)) {
      if (s.kind == Kind::Int) {
        auto out = with_op(op, [&](auto f) { return dense_map<std::int64_t>(*ints, rhs, n, f); });
        return columnar::column_from_i64_values(std::move(out));
      }
      auto out = with_op(op, [&](auto f) {
        return dense_map<std::uint8_t>(*ints, rhs, n, [&](std::int64_t a, std::int64_t b) { return f(a, b) != 0; });
      });
      return columnar::column_from_bool_vec(std::move(out));
    }
  }
  std::vector<RowResult> rows;
  rows.reserve(n);
  for (const Scalar& v : columnar::column_values(column)) {
    const LogicalOperand l = frame::logical_operand_of(v);
    const RowResult r = logical_scalar_op(l, s, op);
    if (r.tag == RowResult::Tag::Refused) {
      if (kind == 'O') raise_refused(l, s, op);
      raise_type_error(fmt::format("Cannot perform '{}' with a dtyped [{}] array and scalar of type [{}]",
                                   numpy_op_name(op), numpy_dtype_name(kind),
                                   s.kind == Kind::Missing ? operand.type_name : std::string("bool")));
    }
    rows.push_back(r);
  }
  return logical_results_column(rows, kind == 'i' && operand.is_int());
}

Column logical_op_column_values(const Column& left, const Column& right, char right_kind, frame::LogicalOp op) {
  using namespace logical_columns_local;
  logical_op_dtype_check(left.dtype(), op, nullptr);
  logical_op_dtype_check(right.dtype(), op, nullptr);
  const std::uint64_t n = std::min(columnar::column_len(left), columnar::column_len(right));
  if (left.dtype().is(DTypeKind::BoolNullable) || right.dtype().is(DTypeKind::BoolNullable)) {
    const auto lv = columnar::column_values(left);
    const auto rv = columnar::column_values(right);
    std::vector<std::optional<bool>> l, out;
    l.reserve(n);
    for (std::uint64_t k = 0; k < n; ++k) l.push_back(scalar_to_kleene_bool(lv[k]));
    out.reserve(n);
    for (std::uint64_t k = 0; k < n; ++k) out.push_back(kleene(l[k], scalar_to_kleene_bool(rv[k]), op));
    return nullable_bool_column(out);
  }
  if (left.dtype().is(DTypeKind::Int64Nullable)) {
    std::vector<LogicalOperand> operands;
    operands.reserve(n);
    for (const Scalar& v : columnar::column_values(right)) operands.push_back(frame::logical_operand_of(v));
    return logical_nullable_int_op(columnar::column_values(left), operands, right_kind == 'b', op);
  }
  const char left_kind = column_kind_char(left);
  const bool int_mode = left_kind == 'i' && right_kind == 'i';
  auto lb = dense_bool(left), rb = dense_bool(right);
  if (lb && rb) {
    auto out = with_op(op, [&](auto f) {
      return dense_map<std::uint8_t>(*lb, *rb, n, [&](std::uint8_t a, std::uint8_t b) {
        return f(std::uint8_t(a != 0), std::uint8_t(b != 0));
      });
    });
    return columnar::column_from_bool_vec(std::move(out));
  }
  auto li = dense_int(left), ri = dense_int(right);
  if (li && ri) {
    if (int_mode) {
      auto out = with_op(op, [&](auto f) { return dense_map<std::int64_t>(*li, *ri, n, f); });
      return columnar::column_from_i64_values(std::move(out));
    }
    auto out = with_op(op, [&](auto f) {
      return dense_map<std::uint8_t>(*li, *ri, n, [&](std::int64_t a, std::int64_t b) { return f(a, b) != 0; });
    });
    return columnar::column_from_bool_vec(std::move(out));
  }
  const auto lv = columnar::column_values(left);
  const auto rv = columnar::column_values(right);
  std::vector<RowResult> rows;
  rows.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const LogicalOperand l = frame::logical_operand_of(lv[k]);
    const LogicalOperand r = frame::logical_operand_of(rv[k]);
    const RowResult v = logical_scalar_op(l, r, op);
    if (v.tag == RowResult::Tag::Refused) raise_refused(l, r, op);
    rows.push_back(v);
  }
  return logical_results_column(rows, int_mode);
}

Column logical_object_pair_op(const Column& left, const Column& right, frame::LogicalOp op) {
  frame::LogicalColumnResult r = frame::column_logical_pair(left, right, op);
  if (!r.column) raise_type_error(r.type_error);
  return std::move(*r.column);
}

}  // namespace qv::py
