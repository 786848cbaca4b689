#include "frame/binary/series_arith.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/arith/aligned_arith.h"
#include "columnar/arith/column_arith.h"
#include "columnar/cast/cast.h"
#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/alignment.h"
#include "frame/binary/operand_gates.h"
#include "frame/binary/series_time_kernels.h"
#include "frame/missing/numeric_fills.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "index/datetime_kernels.h"
#include "index/index_build.h"
#include "index/index_meta.h"

namespace qv::frame {

namespace {
namespace series_arith_local {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

enum class StringMode { None, Concat, Repeat };

StringMode string_mode(const DType& l, const DType& r, ArithOp op) {
  const bool lt = l.is(DTypeKind::Utf8), rt = r.is(DTypeKind::Utf8);
  if (op == ArithOp::add && lt && rt) return StringMode::Concat;
  auto count_kind = [](const DType& d) { return d.is(DTypeKind::Bool) || d.is(DTypeKind::Int64); };
  if (op == ArithOp::mul && ((lt && count_kind(r)) || (rt && count_kind(l)))) return StringMode::Repeat;
  return StringMode::None;
}

// The repeat count a Bool or Int64 value stands for; none for any other value.
std::optional<std::uint64_t> repeat_count(const Scalar& v) {
  if (v.is(ScalarTag::Bool)) return v.as_bool() ? 1 : 0;
  if (v.is(ScalarTag::Int64)) return static_cast<std::uint64_t>(std::max<std::int64_t>(v.as_int64(), 0));
  return std::nullopt;
}

Scalar string_row(const Scalar& a, const Scalar& b, StringMode mode) {
  if (mode == StringMode::Concat) {
    if (!a.is(ScalarTag::Utf8) || !b.is(ScalarTag::Utf8)) return Scalar::null();
    std::string s;
    s.reserve(a.as_utf8().size() + b.as_utf8().size());
    s.append(a.as_utf8()).append(b.as_utf8());
    return Scalar::utf8(std::move(s));
  }
  if (a.is(ScalarTag::Utf8)) {
    if (auto k = repeat_count(b)) return Scalar::utf8(repeat_text(a.as_utf8(), *k));
  }
  if (b.is(ScalarTag::Utf8)) {
    if (auto k = repeat_count(a)) return Scalar::utf8(repeat_text(b.as_utf8(), *k));
  }
  return Scalar::null();
}

bool any_absent(const index::PositionVec& positions) {
  return std::any_of(positions.begin(), positions.end(), [](std::int64_t p) { return p < 0; });
}

// One side gathered by its positions, widened to Float64 when a Bool or Int64 side
// gains missing rows.
Column gather_side(const Column& values, const index::PositionVec& positions, bool widen) {
  const std::uint64_t rows = columnar::column_len(values);
  std::vector<columnar::OptPosition> opt;
  opt.reserve(positions.size());
  for (const std::int64_t p : positions) {
    if (p < -1 || (p >= 0 && static_cast<std::uint64_t>(p) >= rows)) [[unlikely]]
      QV_PANIC(fmt::format("alignment position {} is neither -1 nor one of the {} rows", p, rows));
    opt.push_back(p >= 0 ? columnar::OptPosition(static_cast<std::uint64_t>(p)) : std::nullopt);
  }
  Column gathered = columnar::column_take_or_null(values, opt);
  if (needs_float_widening(gathered, widen && any_absent(positions)))
    return columnar::column_astype(gathered, DType(DTypeKind::Float64));
  return gathered;
}

Series string_route(const Series& left, const Series& right, StringMode mode) {
  // Gathered without the float widening of align_series_pair: a widened Int64 count
  // would no longer be a count.
  std::optional<Column> lg, rg;
  std::optional<Index> joint;
  if (!index::index_equals(left.index, right.index)) {
    if (std::optional<IndexAlignment> al = series_pair_alignment(left.index, right.index, index::JoinHow::Outer)) {
      lg = gather_side(left.values, al->left, false);
      rg = gather_side(right.values, al->right, false);
      joint = std::move(al->joined);
    }
  }
  const auto a = columnar::column_values(lg ? *lg : left.values);
  const auto b = columnar::column_values(rg ? *rg : right.values);
  const std::size_t n = std::min(a.size(), b.size());
  std::vector<Scalar> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(string_row(a[i], b[i], mode));
  Column column = columnar::column_from_scalars(std::move(out));
  return series_new(binary_result_name(left, right), joint ? std::move(*joint) : index::index_clone(left.index),
                    std::move(column));
}

bool is_bool_kind(const DType& d) { return d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable); }

// Logical or (add) and and (mul) row by row.
Column bool_pair(const Column& left, const Column& right, ArithOp op) {
  const bool nullable = left.dtype().is(DTypeKind::BoolNullable) || right.dtype().is(DTypeKind::BoolNullable);
  const bool is_or = op == ArithOp::add;
  if (!nullable) {
    const auto a = columnar::column_bool_slice(left);
    const auto b = columnar::column_bool_slice(right);
    if (a && b && a->size() == b->size()) {
      std::vector<std::uint8_t> out(a->size());
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = is_or ? static_cast<std::uint8_t>(((*a)[i] | (*b)[i]) != 0)
                       : static_cast<std::uint8_t>(((*a)[i] & (*b)[i]) != 0);
      return columnar::column_from_bool_vec(std::move(out));
    }
  }
  const auto a = columnar::column_values(left);
  const auto b = columnar::column_values(right);
  const std::size_t n = std::min(a.size(), b.size());
  std::vector<Scalar> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i].is(ScalarTag::Bool) && b[i].is(ScalarTag::Bool)) {
      out.push_back(Scalar::boolean(is_or ? (a[i].as_bool() || b[i].as_bool()) : (a[i].as_bool() && b[i].as_bool())));
    } else {
      out.push_back(Scalar::null());
    }
  }
  return columnar::column_new(DType(nullable ? DTypeKind::BoolNullable : DTypeKind::Bool), std::move(out));
}

// Label, evidence and the admission check before any values column is built.
void admit(const Series& left, const Series& right, const Index& joint, ArithOp op, const RuntimePolicy& policy,
           DecisionLedger& ledger) {
  const std::string label = fmt::format("series.{}", arith_op_name(op));
  record_alignment_evidence(ledger, label, left.index, right.index, joint);
  if (estimate_admission(policy, index::index_len(joint), ledger) == 1)
    throw FrameError::compatibility_rejected("runtime policy rejected alignment admission");
}


Series identity_route(const Series& left, const Series& right, ArithOp op, LabelName name,
                      const RuntimePolicy& policy, DecisionLedger& ledger) {
  Index joint = index::index_clone(left.index);
  admit(left, right, joint, op, policy, ledger);
  // The typed time kernels run for every mode: mode only decides admission.
  std::optional<Column> column = datetime_pair_kernel(left, right, op);
  if (!column) column = duration_pair_kernel(left, right, op);
  if (!column) {
    if (left.values.dtype().is(DTypeKind::Float64) && right.values.dtype().is(DTypeKind::Float64)) {
      column = columnar::aligned_f64_arith(left.values, right.values, op);
    } else {
      column = columnar::column_binary_arith(left.values, right.values, op);
    }
  }
  return series_new(std::move(name), std::move(joint), std::move(*column));
}

std::optional<Series> unit_range_route(const Series& left, const Series& right, ArithOp op, const LabelName& name,
                                       const RuntimePolicy& policy, DecisionLedger& ledger) {
  const DType& ld = left.values.dtype();
  const DType& rd = right.values.dtype();
  const bool floats = ld.is(DTypeKind::Float64) && rd.is(DTypeKind::Float64);
  const bool ints = ld.is(DTypeKind::Int64) && rd.is(DTypeKind::Int64);
  if (!floats && !ints) return std::nullopt;
  // The integer kernel reads typed values; other backings take the aligned route.
  if (ints && (!columnar::column_i64_with_validity(left.values) || !columnar::column_i64_with_validity(right.values)))
    return std::nullopt;
  const auto plan = unit_range_gate(left.index, right.index);
  if (!plan) return std::nullopt;
  Index joint = unit_range_joint_index(plan->first, static_cast<std::uint64_t>(plan->count), left.index, right.index);
  admit(left, right, joint, op, policy, ledger);
  Column column = floats ? columnar::unit_range_f64_arith(left.values, right.values, plan->left_first,
                                                          plan->left_last, plan->right_first, plan->right_last,
                                                          plan->first, plan->last, op)
                         : columnar::unit_range_i64_arith(left.values, right.values, plan->left_first,
                                                          plan->left_last, plan->right_first, plan->right_last,
                                                          plan->first, plan->last, op);
  return series_new(name, std::move(joint), std::move(column));
}

Series aligned_route(const Series& left, const Series& right, ArithOp op, LabelName name, bool has_dup,
                     const RuntimePolicy& policy, DecisionLedger& ledger) {
  IndexAlignment al = has_dup ? align_with_duplicates(left.index, right.index)
                              : align_outer_union(left.index, right.index);
  index::validate_alignment(al);
  if (auto tz = index::combined_tz(left.index, right.index)) al.joined = index::index_with_tz(std::move(al.joined), *tz);
  admit(left, right, al.joined, op, policy, ledger);
  Column column = [&] {
    if (left.values.dtype().is(DTypeKind::Float64) && right.values.dtype().is(DTypeKind::Float64))
      return columnar::positioned_f64_arith(left.values, right.values, std::span<const std::int64_t>(al.left),
                                            std::span<const std::int64_t>(al.right), op);
    const Column l = gather_side(left.values, al.left, true);
    const Column r = gather_side(right.values, al.right, true);
    return columnar::column_binary_arith(l, r, op);
  }();
  return series_new(std::move(name), std::move(al.joined), std::move(column));
}

RuntimePolicy default_policy() { return RuntimePolicy{}; }

Series with_defaults(const Series& left, const Series& right, ArithOp op) {
  DecisionLedger ledger;
  return series_binary_arith(left, right, op, default_policy(), ledger);
}

}  // namespace series_arith_local
}  // namespace

std::string_view arith_op_name(ArithOp op) {
  switch (op) {
    case ArithOp::add: return "add";
    case ArithOp::sub: return "sub";
    case ArithOp::mul: return "mul";
    case ArithOp::div: return "div";
    case ArithOp::mod: return "mod";
    case ArithOp::pow: return "pow";
    case ArithOp::floordiv: return "floordiv";
  }
  QV_PANIC(fmt::format("arithmetic operator code {} is not one of the seven", static_cast<int>(op)));
}

ArithOp parse_arith_op_name(std::string_view name) {
  if (name.size() == 8 && name == "floordiv") return ArithOp::floordiv;
  if (name.size() == 3) {
    constexpr std::pair<std::string_view, ArithOp> kShort[] = {
        {"add", ArithOp::add}, {"sub", ArithOp::sub}, {"mul", ArithOp::mul},
        {"div", ArithOp::div}, {"mod", ArithOp::mod}, {"pow", ArithOp::pow},
    };
    for (const auto& [text, op] : kShort)
      if (name == text) return op;
  }
  throw FrameError::compatibility_rejected(fmt::format("unknown arithmetic operation '{}'", name));
}

LabelName binary_result_name(const Series& left, const Series& right) {
  if (index::label_name_eq(left.name, right.name)) return index::label_name_clone(left.name);
  return LabelName{};
}

Index unit_range_joint_index(std::int64_t first, std::uint64_t count, const Index& left, const Index& right) {
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) [[unlikely]]
    QV_PANIC(fmt::format("unit-range joint index of {} labels", count));
  Index joint = index::index_from_unit_range(first, static_cast<std::int64_t>(count));
  if (left.name() && right.name() && index::label_name_eq(*left.name(), *right.name()))
    return index_with_name(joint, left.name());
  return joint;
}

Series series_binary_arith(const Series& left, const Series& right, ArithOp op, const RuntimePolicy& policy,
                           DecisionLedger& ledger) {
  using namespace series_arith_local;
  const DType& ld = left.values.dtype();
  const DType& rd = right.values.dtype();

  if (const StringMode mode = string_mode(ld, rd, op); mode != StringMode::None)
    return string_route(left, right, mode);

  if (is_bool_kind(ld) && is_bool_kind(rd) && index::index_equals(left.index, right.index)) {
    const bool nullable = ld.is(DTypeKind::BoolNullable) || rd.is(DTypeKind::BoolNullable);
    if (nullable || (!columnar::column_any_missing(left.values) && !columnar::column_any_missing(right.values))) {
      switch (op) {
        case ArithOp::add:
        case ArithOp::mul:
          return series_new(binary_result_name(left, right), index::index_clone(left.index),
                            bool_pair(left.values, right.values, op));
        case ArithOp::sub:
          throw FrameError::compatibility_rejected(
              "numpy boolean subtract, the `-` operator, is not supported, use the bitwise_xor, the `^` operator, "
              "or the logical_xor function instead.",
              ErrorCategory::TypeError);
        case ArithOp::div:
        case ArithOp::pow:
        case ArithOp::floordiv:
          throw FrameError::compatibility_rejected(
              fmt::format("operator '{}' not implemented for bool dtypes", op == ArithOp::div ? "truediv"
                                                                           : op == ArithOp::pow ? "pow"
                                                                                                : "floordiv"),
              ErrorCategory::NotImplementedError);
        case ArithOp::mod: break;
      }
    }
  }

  LabelName name = binary_result_name(left, right);
  index::check_tz_join(left.index, right.index);
  const bool has_dup = index::index_has_duplicates(left.index) || index::index_has_duplicates(right.index);

  if (index::index_equals(left.index, right.index))
    return identity_route(left, right, op, std::move(name), policy, ledger);
  if (!has_dup) {
    if (auto s = unit_range_route(left, right, op, name, policy, ledger)) return std::move(*s);
  }
  return aligned_route(left, right, op, std::move(name), has_dup, policy, ledger);
}

Series series_add_core(const Series& l, const Series& r) { return series_arith_local::with_defaults(l, r, ArithOp::add); }
Series series_sub_core(const Series& l, const Series& r) { return series_arith_local::with_defaults(l, r, ArithOp::sub); }
Series series_mul_core(const Series& l, const Series& r) { return series_arith_local::with_defaults(l, r, ArithOp::mul); }
Series series_div_core(const Series& l, const Series& r) { return series_arith_local::with_defaults(l, r, ArithOp::div); }
Series series_pow_core(const Series& l, const Series& r) { return series_arith_local::with_defaults(l, r, ArithOp::pow); }
Series series_floordiv_core(const Series& l, const Series& r) {
  return series_arith_local::with_defaults(l, r, ArithOp::floordiv);
}

Series series_arith_by_op(bool reversed, ArithOp op, const Series& left, const Series& right) {
  return reversed ? series_arith_local::with_defaults(right, left, op)
                  : series_arith_local::with_defaults(left, right, op);
}

Series eval_series_add(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d) {
  return series_binary_arith(l, r, ArithOp::add, p, d);
}
Series eval_series_sub(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d) {
  return series_binary_arith(l, r, ArithOp::sub, p, d);
}
Series eval_series_mul(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d) {
  return series_binary_arith(l, r, ArithOp::mul, p, d);
}
Series eval_series_div(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d) {
  return series_binary_arith(l, r, ArithOp::div, p, d);
}
Series eval_series_mod(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d) {
  return series_binary_arith(l, r, ArithOp::mod, p, d);
}
Series eval_series_pow(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d) {
  return series_binary_arith(l, r, ArithOp::pow, p, d);
}
Series eval_series_floordiv(const Series& l, const Series& r, const RuntimePolicy& p, DecisionLedger& d) {
  return series_binary_arith(l, r, ArithOp::floordiv, p, d);
}

Series eval_series_pct_change(const Series& series, std::int64_t periods) {
  const std::string column_name = "__qv_pct_change__";
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.emplace_back(column_name, series.values);
  const DataFrame frame = frame_from_store(index::index_clone(series.index), std::nullopt,
                                           column_store_from_pairs(std::move(pairs)), {column_name}, std::nullopt);
  const DataFrame changed = frame_pct_change(frame, periods, FillDirection::Forward, std::nullopt, 0);
  const Column* column = frame_column_at(changed, 0);
  if (column == nullptr) [[unlikely]]
    QV_PANIC("column in bounds");
  return series_new(index::label_name_clone(series.name), index::index_clone(series.index), *column);
}

Column column_pair_arith(const Column& left, const Column& right, ArithOp op) {
  const std::uint64_t n = columnar::column_len(left);
  if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) [[unlikely]]
    QV_PANIC(fmt::format("column of {} rows", n));
  const Index index = index::range_index_from_parts(0, static_cast<std::int64_t>(n), 1);
  const Series l = series_new(LabelName{}, index::index_clone(index), left);
  const Series r = series_new(LabelName{}, index, right);
  return series_arith_local::with_defaults(l, r, op).values;
}

}  // namespace qv::frame
