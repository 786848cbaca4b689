#include "columnar/arith/aligned_arith.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "columnar/arith/arith_internal.h"
#include "columnar/arith/arith_workers.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/arith/f64_binary.h"
#include "columnar/storage/typed_buffers.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using arith_detail::is_cheap;
using arith_detail::kNaN;
using arith_detail::nan_coded;
using arith_detail::zero_missing_rows;

namespace {

template <class F>
bool made_nan_loop(std::span<const double> a, std::span<const double> b, std::span<double> out, F f) {
  bool made = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double r = f(a[i], b[i]);
    out[i] = r;
    made |= (r != r) & (a[i] == a[i]) & (b[i] == b[i]);
  }
  return made;
}

struct F64MadeNanArcResult {
  SharedBuf<double> values;
  bool made_nan = false;
};

F64MadeNanArcResult made_nan_arc(ArithOp op, std::span<const double> a, std::span<const double> b) {
  if (dot::avx2_enabled()) {
    dot::F64MadeNanArc r;
    switch (op) {
      case ArithOp::add: r = dot::add_f64_made_nan_arc(a, b); break;
      case ArithOp::sub: r = dot::sub_f64_made_nan_arc(a, b); break;
      case ArithOp::mul: r = dot::mul_f64_made_nan_arc(a, b); break;
      default: r = dot::div_f64_made_nan_arc(a, b); break;
    }
    return {std::move(r.values), r.made_nan};
  }
  std::vector<double> out = dot::zeroed_f64_vector(a.size());
  const bool made = *f64_arith_made_nan_into(op, a, b, out);
  return {share_vec(std::move(out)), made};
}

// mod, pow and floordiv row by row: a first pass without masks while every row is
// valid on both sides, restarted with masks at the first missing row.
Column element_path(std::span<const double> l, std::span<const double> r, const ValidityMask& lm,
                    const ValidityMask& rm, ArithOp op) {
  const std::uint64_t n = l.size();
  return with_float_fn(op, [&](auto f) -> Column {
    {
      std::vector<double> out;
      out.reserve(n);
      ValidityWordReader lr(lm, 0), rr(rm, 0);
      bool clean = true;
      for (std::uint64_t base = 0; base < n && clean; base += 64) {
        const std::uint64_t count = std::min<std::uint64_t>(64, n - base);
        const std::uint64_t both = lr.next(count) & rr.next(count);
        if (both != low_bits_mask(count)) {
          clean = false;
          break;
        }
        for (std::uint64_t i = base; i < base + count; ++i) out.push_back(f(l[i], r[i]));
      }
      if (clean) return column_from_f64_vec(std::move(out));
    }
    std::vector<double> out = dot::zeroed_f64_vector(n);
    std::vector<std::uint64_t> words(word_count_for(n), 0);
    ValidityWordReader lr(lm, 0), rr(rm, 0);
    for (std::uint64_t base = 0; base < n; base += 64) {
      const std::uint64_t count = std::min<std::uint64_t>(64, n - base);
      const std::uint64_t lb = lr.next(count), rb = rr.next(count);
      std::uint64_t word = 0;
      for (std::uint64_t j = 0; j < count; ++j) {
        const std::uint64_t i = base + j;
        const bool lv = (lb >> j) & 1, rv = (rb >> j) & 1;
        if (lv && rv) {
          const double x = f(l[i], r[i]);
          out[i] = x;
          word |= static_cast<std::uint64_t>(x == x) << j;
        } else if (op == ArithOp::pow) {
          // 1 ** missing and missing ** 0 are still 1.
          const double x = float_pow(lv ? l[i] : kNaN, rv ? r[i] : kNaN);
          if (x == x) {
            out[i] = x;
            word |= std::uint64_t{1} << j;
          }
        }
      }
      words[base >> 6] = word;
    }
    return column_from_f64_vec_with_validity(std::move(out), validity_from_words(std::move(words), n));
  });
}

// ---- unit ranges ----

// last - first + 1 when it is computable and not negative.
std::optional<std::uint64_t> range_len(std::int64_t first, std::int64_t last) {
  std::int64_t d, len;
  if (__builtin_sub_overflow(last, first, &d) || __builtin_add_overflow(d, 1, &len) || len < 0) return std::nullopt;
  return static_cast<std::uint64_t>(len);
}

// label - first for a label known to lie at or after first.
std::uint64_t offset_of(std::int64_t label, std::int64_t first) {
  return static_cast<std::uint64_t>(label) - static_cast<std::uint64_t>(first);
}

template <class T>
void check_operand(const RangeOperand<T>& o) {
  if (o.values.size() != o.mask->len()) [[unlikely]]
    QV_PANIC(fmt::format("unit-range operand holds {} values for a mask of {} rows", o.values.size(), o.mask->len()));
}

template <class T>
void pow_fill(const RangeOperand<T>& left, const RangeOperand<T>& right, std::int64_t uf, std::span<double> out,
              std::span<std::uint64_t> words) {
  const std::uint64_t m = out.size();
  QV_CHECK(words.size() >= word_count_for(m), "unit-range pow fill has a bitmap word per 64 rows");
  for (std::uint64_t k = 0; k < m; ++k) {
    if ((words[k >> 6] >> (k & 63)) & 1) continue;
    const auto label = static_cast<std::int64_t>(static_cast<std::uint64_t>(uf) + k);
    const RangeRow a = unit_range_row_lookup(*left.mask, left.first, left.last, label);
    const RangeRow b = unit_range_row_lookup(*right.mask, right.first, right.last, label);
    const double base = a.valid && a.row < left.values.size() ? static_cast<double>(left.values[a.row]) : kNaN;
    const double exp = b.valid && b.row < right.values.size() ? static_cast<double>(right.values[b.row]) : kNaN;
    const double x = float_pow(base, exp);
    if (x == x) {
      out[k] = x;
      words[k >> 6] |= std::uint64_t{1} << (k & 63);
    }
  }
}

// The overlap of the two ranges computed into the union's rows, then (pow) the fill.
template <class T>
Column unit_range_core(const RangeOperand<T>& left, const RangeOperand<T>& right, std::int64_t uf, std::int64_t ul,
                       std::uint64_t m, ArithOp op, bool all_valid_shortcut) {
  check_operand(left);
  check_operand(right);
  if (m == 0) return column_from_f64_vec({});
  std::vector<double> out = dot::zeroed_f64_vector(m);
  std::vector<std::uint64_t> words(word_count_for(m), 0);
  const std::int64_t of = std::max(left.first, right.first), ol = std::min(left.last, right.last);
  bool all_valid = of == uf && ol == ul;
  if (of <= ol) {
    if (of < uf || ol > ul) [[unlikely]]
      QV_PANIC(fmt::format("unit-range union {}..{} does not cover the overlap {}..{}", uf, ul, of, ol));
    const std::uint64_t count_all = offset_of(ol, of) + 1;
    const std::uint64_t k0 = offset_of(of, uf);
    ValidityWordReader lr(*left.mask, offset_of(of, left.first)), rr(*right.mask, offset_of(of, right.first));
    const T* lv = left.values.data() + offset_of(of, left.first);
    const T* rv = right.values.data() + offset_of(of, right.first);
    with_float_fn(op, [&](auto f) {
      for (std::uint64_t base = 0; base < count_all; base += 64) {
        const std::uint64_t count = std::min<std::uint64_t>(64, count_all - base);
        const std::uint64_t both = lr.next(count) & rr.next(count);
        if (both != low_bits_mask(count)) all_valid = false;
        for (std::uint64_t j = 0; j < count; ++j) {
          if (!((both >> j) & 1)) continue;
          const std::uint64_t t = base + j, k = k0 + t;
          const double x = f(static_cast<double>(lv[t]), static_cast<double>(rv[t]));
          out[k] = x;
          if (x == x) {
            words[k >> 6] |= std::uint64_t{1} << (k & 63);
          } else {
            all_valid = false;
          }
        }
      }
    });
  }
  if (all_valid_shortcut && all_valid) return column_from_f64_vec(std::move(out));
  if (op == ArithOp::pow) {
    if constexpr (std::is_same_v<T, double>) {
      unit_range_pow_fill_f64(left, right, uf, out, words);
    } else {
      unit_range_pow_fill_i64(left, right, uf, out, words);
    }
  }
  return column_from_f64_vec_with_validity(std::move(out), validity_from_words(std::move(words), m));
}

struct RangeLens {
  std::uint64_t union_len;
};

RangeLens check_ranges(const Column& left, const Column& right, std::int64_t lf, std::int64_t ll, std::int64_t rf,
                       std::int64_t rl, std::int64_t uf, std::int64_t ul) {
  const std::uint64_t ln = column_len(left), rn = column_len(right);
  const auto a = range_len(lf, ll), b = range_len(rf, rl), u = range_len(uf, ul);
  if (!a || !b || !u || *a != ln || *b != rn) throw ColumnError::length_mismatch(ln, rn);
  return {*u};
}

// ---- position vectors ----

std::optional<std::uint64_t> position_entry(const std::optional<std::uint64_t>& e) { return e; }
// -1 marks an absent row; anything below it is a broken vector.
std::optional<std::uint64_t> position_entry(std::int64_t e) {
  if (e >= 0) return static_cast<std::uint64_t>(e);
  if (e != -1) [[unlikely]]
    QV_PANIC(fmt::format("positioned_f64_arith: position {} is neither a row nor -1", e));
  return std::nullopt;
}

template <class P>
Column positioned_core(const Column& left, const Column& right, std::span<const P> left_positions,
                       std::span<const P> right_positions, ArithOp op) {
  const std::uint64_t n = left_positions.size();
  const std::uint64_t rn = std::min<std::uint64_t>(n, right_positions.size());
  const std::uint64_t left_rows = column_len(left), right_rows = column_len(right);
  // Positions come from the caller's join: checked once here, never trusted into a read.
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto p = position_entry(left_positions[i]);
    if (p && *p >= left_rows) [[unlikely]]
      QV_PANIC(fmt::format("positioned_f64_arith: left position {} at row {} is past the {} rows of its column",
                           *p, i, left_rows));
  }
  for (std::uint64_t i = 0; i < rn; ++i) {
    const auto p = position_entry(right_positions[i]);
    if (p && *p >= right_rows) [[unlikely]]
      QV_PANIC(fmt::format("positioned_f64_arith: right position {} at row {} is past the {} rows of its column",
                           *p, i, right_rows));
  }

  const F64View lview = column_f64_values(left), rview = column_f64_values(right);
  const std::span<const double> lvals = lview.span(), rvals = rview.span();
  const ValidityMask& lmask = left.validity();
  const ValidityMask& rmask = right.validity();
  const bool lall = validity_all_valid(lmask), rall = validity_all_valid(rmask);
  // A present, valid, non-NaN operand, or NaN.
  auto operand = [](const std::optional<std::uint64_t>& pos, std::span<const double> vals, const ValidityMask& mask,
                    bool all_valid) -> double {
    if (!pos || *pos >= vals.size() || (!all_valid && !validity_is_valid(mask, *pos))) return kNaN;
    return vals[*pos];
  };

  std::vector<double> out;
  out.reserve(n);
  std::vector<std::uint64_t> words(word_count_for(n), 0);
  bool all_valid = true;
  with_float_fn(op, [&](auto f) {
    for (std::uint64_t i = 0; i < n; ++i) {
      const double a = operand(position_entry(left_positions[i]), lvals, lmask, lall);
      const double b = i < rn ? operand(position_entry(right_positions[i]), rvals, rmask, rall) : kNaN;
      const bool both = a == a && b == b;
      // Under pow a missing side reads as NaN and a result that is a number stays.
      const double x = both ? f(a, b) : op == ArithOp::pow ? float_pow(a, b) : kNaN;
      if (x == x) {
        out.push_back(x);
        words[i >> 6] |= std::uint64_t{1} << (i & 63);
      } else {
        // A NaN result of two valid operands is kept as NaN; other missing rows hold 0.0.
        out.push_back(both ? x : 0.0);
        all_valid = false;
      }
    }
  });
  if (all_valid) return column_from_f64_values(std::move(out));
  return column_from_f64_vec_with_validity(std::move(out), validity_from_words(std::move(words), n));
}

}  // namespace

// ---- entry points ----

Column aligned_f64_arith(const Column& left, const Column& right, ArithOp op) {
  const std::uint64_t n = column_len(left);
  if (column_len(right) != n) [[unlikely]]
    QV_PANIC(fmt::format("aligned_f64_arith: left has {} rows, right {}", n, column_len(right)));
  const F64View lv = column_f64_values(left), rv = column_f64_values(right);
  const std::span<const double> l = lv.span(), r = rv.span();

  if (validity_all_valid(left.validity()) && validity_all_valid(right.validity())) {
    F64ArithResult res = f64_binary_arith(op, l, r);
    if (!res.input_has_nan) {
      if (!res.output_has_nan) return column_from_f64_vec_dense(std::move(res.values));
      return column_from_f64_vec(std::move(res.values));
    }
  }

  const ValidityMask lm = column_validity_nan_missing(left), rm = column_validity_nan_missing(right);
  ValidityMask m = validity_and(lm, rm);
  if (!is_cheap(op)) return element_path(l, r, lm, rm, op);

  if ((nan_coded(left) || validity_all_valid(lm)) && (nan_coded(right) || validity_all_valid(rm))) {
    // Missing rows hold NaN on both sides, so the result is NaN-coded too.
    F64MadeNanArcResult res = made_nan_arc(op, l, r);
    ValidityMask mask = res.made_nan ? validity_from_f64_not_nan(*res.values) : std::move(m);
    return Column(DType(DTypeKind::Float64), f64_buffer_storage(std::move(res.values), FiniteHint::Unknown),
                  std::move(mask));
  }

  std::vector<double> out = dot::zeroed_f64_vector(n);
  const bool made = *f64_arith_made_nan_into(op, l, r, out);
  zero_missing_rows(out, m);
  ValidityMask mask = made ? validity_and(m, validity_from_f64_not_nan(out)) : std::move(m);
  return column_from_f64_vec_with_validity(std::move(out), std::move(mask));
}

Column unit_range_f64_arith(const Column& left, const Column& right, std::int64_t lf, std::int64_t ll,
                            std::int64_t rf, std::int64_t rl, std::int64_t uf, std::int64_t ul, ArithOp op) {
  if (!left.dtype().is(DTypeKind::Float64) || !right.dtype().is(DTypeKind::Float64))
    throw ColumnError::dtype_mismatch(left.dtype(), right.dtype());
  const RangeLens lens = check_ranges(left, right, lf, ll, rf, rl, uf, ul);
  const F64View lv = column_f64_values(left), rv = column_f64_values(right);
  const ValidityMask lm = column_validity_nan_missing(left), rm = column_validity_nan_missing(right);
  return unit_range_core(RangeOperand<double>{lv.span(), &lm, lf, ll}, RangeOperand<double>{rv.span(), &rm, rf, rl},
                         uf, ul, lens.union_len, op, true);
}

Column unit_range_i64_arith(const Column& left, const Column& right, std::int64_t lf, std::int64_t ll,
                            std::int64_t rf, std::int64_t rl, std::int64_t uf, std::int64_t ul, ArithOp op) {
  if (!left.dtype().is(DTypeKind::Int64) || !right.dtype().is(DTypeKind::Int64))
    throw ColumnError::dtype_mismatch(left.dtype(), right.dtype());
  const RangeLens lens = check_ranges(left, right, lf, ll, rf, rl, uf, ul);
  const auto lv = column_i64_with_validity(left), rv = column_i64_with_validity(right);
  if (!lv || !rv) throw ColumnError::dtype_mismatch(left.dtype(), right.dtype());
  return unit_range_core(RangeOperand<std::int64_t>{lv->values, lv->validity, lf, ll},
                         RangeOperand<std::int64_t>{rv->values, rv->validity, rf, rl}, uf, ul, lens.union_len, op,
                         false);
}

Column positioned_f64_arith(const Column& left, const Column& right,
                            std::span<const std::optional<std::uint64_t>> left_positions,
                            std::span<const std::optional<std::uint64_t>> right_positions, ArithOp op) {
  return positioned_core(left, right, left_positions, right_positions, op);
}

Column positioned_f64_arith(const Column& left, const Column& right, std::span<const std::int64_t> left_positions,
                            std::span<const std::int64_t> right_positions, ArithOp op) {
  return positioned_core(left, right, left_positions, right_positions, op);
}

std::optional<bool> f64_arith_made_nan_into(ArithOp op, std::span<const double> a, std::span<const double> b,
                                            std::span<double> out) {
  if (!is_cheap(op)) return std::nullopt;
  if (a.size() != b.size() || a.size() != out.size()) [[unlikely]]
    QV_PANIC(fmt::format("f64_arith_made_nan_into: slices of {}, {} and {} values", a.size(), b.size(), out.size()));
  if (dot::avx2_enabled()) {
    switch (op) {
      case ArithOp::add: return dot::add_f64_made_nan_into(a, b, out);
      case ArithOp::sub: return dot::sub_f64_made_nan_into(a, b, out);
      case ArithOp::mul: return dot::mul_f64_made_nan_into(a, b, out);
      default: return dot::div_f64_made_nan_into(a, b, out);
    }
  }
  switch (op) {
    case ArithOp::add: return made_nan_loop(a, b, out, float_add);
    case ArithOp::sub: return made_nan_loop(a, b, out, float_sub);
    case ArithOp::mul: return made_nan_loop(a, b, out, float_mul);
    default: return made_nan_loop(a, b, out, float_div);
  }
}

RangeRow unit_range_row_lookup(const ValidityMask& mask, std::int64_t first, std::int64_t last, std::int64_t label) {
  if (label < first || label > last) return {};
  const std::uint64_t row = offset_of(label, first);
  return {row, validity_is_valid(mask, row)};
}

void unit_range_pow_fill_f64(const RangeOperand<double>& left, const RangeOperand<double>& right, std::int64_t uf,
                             std::span<double> out, std::span<std::uint64_t> words) {
  pow_fill(left, right, uf, out, words);
}

void unit_range_pow_fill_i64(const RangeOperand<std::int64_t>& left, const RangeOperand<std::int64_t>& right,
                             std::int64_t uf, std::span<double> out, std::span<std::uint64_t> words) {
  pow_fill(left, right, uf, out, words);
}

}  // namespace qv::columnar
