#include "columnar/compare/column_compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "columnar/storage/backing_reads.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/constant_columns.h"
#include "columnar/storage/storage_checks.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar_convert.h"
#include "types/types_error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {

struct OpGt {
  template <class T>
  bool operator()(const T& a, const T& b) const { return a > b; }
};
struct OpLt {
  template <class T>
  bool operator()(const T& a, const T& b) const { return a < b; }
};
struct OpEq {
  template <class T>
  bool operator()(const T& a, const T& b) const { return a == b; }
};
struct OpNe {
  template <class T>
  bool operator()(const T& a, const T& b) const { return a != b; }
};
struct OpGe {
  template <class T>
  bool operator()(const T& a, const T& b) const { return a >= b; }
};
struct OpLe {
  template <class T>
  bool operator()(const T& a, const T& b) const { return a <= b; }
};


// Calls f with the function object of `op`.
template <class F>
decltype(auto) with_op(CompareOp op, F&& f) {
  switch (op) {
    case CompareOp::Gt: return f(OpGt{});
    case CompareOp::Lt: return f(OpLt{});
    case CompareOp::Eq: return f(OpEq{});
    case CompareOp::Ne: return f(OpNe{});
    case CompareOp::Ge: return f(OpGe{});
    case CompareOp::Le: return f(OpLe{});
  }
  panic_unknown_compare_op(op);
}

void check_pair_range(std::uint64_t start, std::uint64_t end, std::uint64_t a_len, std::uint64_t b_len) {
  if (start > end) [[unlikely]]
    panic_range_order(start, end);
  if (end > a_len) [[unlikely]]
    panic_range_end(end, a_len);
  if (end > b_len) [[unlikely]]
    panic_range_end(end, b_len);
}

template <class T, class Op>
std::vector<std::uint8_t> pairs_loop(const T* a, const T* b, std::uint64_t n, Op op) {
  std::vector<std::uint8_t> out(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = op(a[i], b[i]);
  return out;
}

template <class Op>
std::vector<std::uint8_t> f64_scalar_loop(const double* a, double x, std::uint64_t n, Op op) {
  std::vector<std::uint8_t> out(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = op(a[i], x);
  return out;
}

// Row i of a text view; offsets out of order or past the bytes break the storage.
std::string_view text_row(const Utf8View& v, std::uint64_t i) {
  return checked_text(v.bytes, v.offsets[i], v.offsets[i + 1]);
}

// Both views of a typed path, or none.
template <class T>
struct Both {
  T left;
  T right;
};
template <class T>
std::optional<Both<T>> both(std::optional<T> a, std::optional<T> b) {
  if (!a || !b) return std::nullopt;
  return Both<T>{std::move(*a), std::move(*b)};
}

// Bools of a Bool column with the mask that goes with them: every row valid from the
// plain views, or the bytes and own mask of the nullable backing.
struct BoolsWithValidity {
  std::span<const std::uint8_t> values;
  const ValidityMask* validity;
};
std::optional<BoolsWithValidity> bools_with_validity(const Column& c) {
  if (!c.dtype().is(DTypeKind::Bool)) return std::nullopt;
  if (auto s = column_bool_slice(c)) return BoolsWithValidity{*s, &c.validity()};
  if (const auto* b = c.storage().get_if<BoolNullableBytes>())
    return BoolsWithValidity{std::span<const std::uint8_t>(b->data), &b->validity};
  return std::nullopt;
}

std::vector<double> i64_to_f64(std::span<const std::int64_t> v) {
  std::vector<double> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<double>(v[i]);
  return out;
}

std::vector<std::uint8_t> f64_i64_kernel(std::span<const double> a, std::span<const std::int64_t> b, CompareOp op) {
  switch (op) {
    case CompareOp::Gt: return dot::gt_f64_i64_collect(a, b);
    case CompareOp::Lt: return dot::lt_f64_i64_collect(a, b);
    case CompareOp::Eq: return dot::eq_f64_i64_collect(a, b);
    case CompareOp::Ne: return dot::ne_f64_i64_collect(a, b);
    case CompareOp::Ge: return dot::ge_f64_i64_collect(a, b);
    case CompareOp::Le: return dot::le_f64_i64_collect(a, b);
  }
  panic_unknown_compare_op(op);
}

// Equal lengths: checked by the caller (and by each typed view against its own mask).
Column with_mask(std::vector<std::uint8_t> bools, const ValidityMask& a, const ValidityMask& b) {
  return column_from_bool_vec_with_validity(std::move(bools), validity_and(a, b));
}

// Marks missing every row whose left or right nanoseconds are NaT.
ValidityMask clear_nat_rows(ValidityMask mask, std::span<const std::int64_t> a, std::span<const std::int64_t> b,
                            std::int64_t nat) {
  const std::uint64_t n = std::min({a.size(), b.size(), mask.len()});
  bool any = false;
  for (std::uint64_t i = 0; i < n; ++i) any |= (a[i] == nat) | (b[i] == nat);
  if (!any) return mask;
  WordVec words = validity_to_bitmap(mask);
  QV_CHECK(words.size() >= word_count_for(n), "validity words cover the mask length");
  for (std::uint64_t i = 0; i < n; ++i)
    if (a[i] == nat || b[i] == nat) words[i >> 6] &= ~(1ULL << (i & 63));
  return validity_from_words(std::move(words), mask.len());
}

// Step 1: two Float64 columns whose missing rows are exactly their NaN rows compare
// by IEEE rules alone, which already gives false (true for Ne) on those rows.
std::optional<Column> nan_coded_pairs(const Column& left, const Column& right, CompareOp op) {
  if (!left.dtype().is(DTypeKind::Float64) || !right.dtype().is(DTypeKind::Float64)) return std::nullopt;
  const auto* lb = left.storage().get_if<F64Buffer>();
  const auto* rb = right.storage().get_if<F64Buffer>();
  if (!lb || !rb || lb->nan_free != 1 || rb->nan_free != 1) return std::nullopt;
  const auto lv = column_f64_with_validity(left);
  const auto rv = column_f64_with_validity(right);
  if (!lv || !rv || lv->values.size() != rv->values.size()) return std::nullopt;
  return column_from_shared_bools(compare_f64_pairs_arc(lv->values, rv->values, op));
}

// Step 3: the typed paths in their order; none when no path takes the pair.
std::optional<Column> typed_pairs(const Column& left, const Column& right, std::uint64_t n, CompareOp op) {
  const auto lf = column_f64_slice(left), rf = column_f64_slice(right);
  const auto li = column_i64_slice(left), ri = column_i64_slice(right);
  if (lf && rf) return column_from_bool_vec(f64_pairs_compare(*lf, *rf, 0, n, op));
  if (li && ri) return column_from_bool_vec(i64_pairs_compare(*li, *ri, 0, n, op));
  if (dot::avx2_enabled()) {
    if (lf && ri) {
      check_pair_range(0, n, lf->size(), ri->size());
      return column_from_bool_vec(f64_i64_kernel(lf->first(n), ri->first(n), op));
    }
    if (li && rf) {
      check_pair_range(0, n, rf->size(), li->size());
      return column_from_bool_vec(f64_i64_kernel(rf->first(n), li->first(n), compare_op_swapped(op)));
    }
  }
  if (li && rf) return column_from_bool_vec(f64_pairs_compare(i64_to_f64(*li), *rf, 0, n, op));
  if (lf && ri) return column_from_bool_vec(f64_pairs_compare(*lf, i64_to_f64(*ri), 0, n, op));
  if (auto s = both(column_bool_slice(left), column_bool_slice(right)))
    return column_from_bool_vec(bool_pairs_compare(s->left, s->right, 0, n, op));
  if (auto s = both(bools_with_validity(left), bools_with_validity(right)))
    return with_mask(bool_pairs_compare(s->left.values, s->right.values, 0, n, op), *s->left.validity,
                     *s->right.validity);
  if (auto s = both(column_f64_with_validity(left), column_f64_with_validity(right)))
    return with_mask(f64_pairs_compare(s->left.values, s->right.values, 0, n, op), *s->left.validity,
                     *s->right.validity);
  if (auto s = both(column_i64_with_validity(left), column_i64_with_validity(right)))
    return with_mask(i64_pairs_compare(s->left.values, s->right.values, 0, n, op), *s->left.validity,
                     *s->right.validity);
  if (auto s = both(column_numeric_f64_with_validity(left), column_numeric_f64_with_validity(right)))
    return with_mask(f64_pairs_compare(s->left.values.span(), s->right.values.span(), 0, n, op),
                     *s->left.validity, *s->right.validity);
  if (auto s = both(column_utf8_view_with_validity(left), column_utf8_view_with_validity(right)))
    return with_mask(utf8_pairs_compare(s->left.text, s->right.text, 0, s->left.text.rows(), op),
                     *s->left.validity, *s->right.validity);
  if (left.dtype() == right.dtype()) {
    if (auto s = both(column_datetime_ns_with_validity(left), column_datetime_ns_with_validity(right))) {
      std::vector<std::uint8_t> bools = i64_pairs_compare(s->left.values, s->right.values, 0, n, op);
      ValidityMask mask = clear_nat_rows(validity_and(*s->left.validity, *s->right.validity), s->left.values,
                                         s->right.values, s->left.nat);
      return column_from_bool_vec_with_validity(std::move(bools), std::move(mask));
    }
  }
  return std::nullopt;
}

// Pairs that scalar_compare answers under Eq / Ne; every other pair reaches its
// number fallback with a side that is not a number, i.e. unlike kinds.
bool equality_has_answer(const Scalar& a, const Scalar& b) {
  const auto special = [](const Scalar& v) { return v.is(ScalarTag::Object) || v.is(ScalarTag::Interval); };
  const auto number = [](const Scalar& v) {
    return v.is(ScalarTag::Bool) || v.is(ScalarTag::Int64) || v.is(ScalarTag::Float64);
  };
  if (special(a) || special(b) || (number(a) && number(b))) return true;
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ScalarTag::Utf8:
    case ScalarTag::Timedelta64:
    case ScalarTag::Datetime64:
      return true;
    case ScalarTag::Period: {
      // The same rule as scalar_compare: one frequency (or a NaT side) has an answer.
      const types::PeriodValue& x = a.as_period();
      const types::PeriodValue& y = b.as_period();
      return x.freq == y.freq || x.ordinal == types::kNaT || y.ordinal == types::kNaT;
    }
    default:
      return false;
  }
}

bool compare_present_values(const Scalar& a, const Scalar& b, CompareOp op) {
  if (op != CompareOp::Eq && op != CompareOp::Ne) return scalar_compare(a, b, op);
  const bool unequal = op == CompareOp::Ne;
  // Unlike kinds are unequal; testing first keeps exceptions off the per-row path.
  if (!equality_has_answer(a, b)) return unequal;
  try {
    return scalar_compare(a, b, op);
  } catch (const types::TypesError&) {
    return unequal;
  }
}

// Step 4: row by row over the materialised values; a missing value makes its row
// missing, and the first row without an order under Gt/Lt/Ge/Le ends the call.
Column generic_pairs(const Column& left, const Column& right, CompareOp op) {
  const auto a = column_storage_values(left.storage());
  const auto b = column_storage_values(right.storage());
  const std::uint64_t n = std::min(a.size(), b.size());
  std::vector<std::uint8_t> out(n, 0);
  WordVec words(word_count_for(n), 0);
  bool any_missing = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (a[i].is_missing() || b[i].is_missing()) {
      any_missing = true;
      continue;
    }
    out[i] = compare_present_values(a[i], b[i], op);
    words[i >> 6] |= 1ULL << (i & 63);
  }
  ValidityMask mask = any_missing ? validity_from_words(std::move(words), n) : validity_new_all_valid(n);
  return column_from_bool_vec_with_validity(std::move(out), std::move(mask));
}

// Every missing row of `mask` (and every row past it) set to `fill`, run by run.
void fill_missing_rows(const ValidityMask& mask, std::span<std::uint8_t> out, std::uint8_t fill) {
  const std::uint64_t n = out.size();
  const std::uint64_t covered = std::min<std::uint64_t>(n, mask.len());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(covered), out.end(), fill);
  if (mask.has_runs()) {
    for (const NullRun& r : *mask.null_runs()) {
      if (r.start >= covered) continue;
      const std::uint64_t end = r.start + std::min(r.length, covered - r.start);
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(r.start), out.begin() + static_cast<std::ptrdiff_t>(end),
                fill);
    }
    return;
  }
  if (mask.is_all_valid_form()) return;
  const WordVec& words = mask.words();
  const std::uint64_t n_words = word_count_for(covered);
  QV_CHECK(words.size() >= n_words, "validity words cover the mask length");
  for (std::uint64_t w = 0; w < n_words; ++w) {
    const std::uint64_t base = w << 6;
    const std::uint64_t lanes = std::min<std::uint64_t>(64, covered - base);
    std::uint64_t missing = ~words[w] & low_bits_mask(lanes);
    while (missing != 0) {
      const int s = std::countr_zero(missing);
      const std::uint64_t run = static_cast<std::uint64_t>(std::countr_one(missing >> s));
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(base + s), run, fill);
      missing = s + run >= 64 ? 0 : missing & (~0ULL << (s + run));
    }
  }
}

Column finish_compare(Column raw, bool nullable_input, CompareOp op) {
  if (nullable_input) {
    ColumnParts p = std::move(raw).into_parts();
    p.dtype = DType(DTypeKind::BoolNullable);
    return Column(std::move(p));
  }
  return bool_column_fill_missing(std::move(raw), op == CompareOp::Ne);
}

}  // namespace

std::string_view compare_op_method_name(CompareOp op) {
  switch (op) {
    case CompareOp::Gt: return "__gt__";
    case CompareOp::Lt: return "__lt__";
    case CompareOp::Eq: return "__eq__";
    case CompareOp::Ne: return "__ne__";
    case CompareOp::Ge: return "__ge__";
    case CompareOp::Le: return "__le__";
  }
  panic_unknown_compare_op(op);
}

// ---- kernels ----

SharedBuf<std::uint8_t> compare_f64_pairs_arc(std::span<const double> a, std::span<const double> b, CompareOp op) {
  const std::size_t n = std::min(a.size(), b.size());
  a = a.first(n);
  b = b.first(n);
  if (dot::avx2_enabled()) {
    switch (op) {
      case CompareOp::Gt: return dot::gt_f64_pairs_arc(a, b);
      case CompareOp::Lt: return dot::lt_f64_pairs_arc(a, b);
      case CompareOp::Eq: return dot::eq_f64_pairs_arc(a, b);
      case CompareOp::Ne: return dot::ne_f64_pairs_arc(a, b);
      case CompareOp::Ge: return dot::ge_f64_pairs_arc(a, b);
      case CompareOp::Le: return dot::le_f64_pairs_arc(a, b);
    }
    panic_unknown_compare_op(op);
  }
  return share_vec(with_op(op, [&](auto o) { return pairs_loop(a.data(), b.data(), n, o); }));
}

SharedBuf<std::uint8_t> compare_f64_scalar_arc(std::span<const double> a, double x, CompareOp op) {
  if (dot::avx2_enabled()) {
    switch (op) {
      case CompareOp::Gt: return dot::gt_f64_scalar_arc(a, x);
      case CompareOp::Lt: return dot::lt_f64_scalar_arc(a, x);
      case CompareOp::Eq: return dot::eq_f64_scalar_arc(a, x);
      case CompareOp::Ne: return dot::ne_f64_scalar_arc(a, x);
      case CompareOp::Ge: return dot::ge_f64_scalar_arc(a, x);
      case CompareOp::Le: return dot::le_f64_scalar_arc(a, x);
    }
    panic_unknown_compare_op(op);
  }
  return share_vec(with_op(op, [&](auto o) { return f64_scalar_loop(a.data(), x, a.size(), o); }));
}

std::vector<std::uint8_t> compare_i64_scalar(std::span<const std::int64_t> a, std::int64_t x, CompareOp op) {
  if (a.empty()) return {};
  if (dot::avx2_enabled()) {
    std::vector<std::uint8_t> out(a.size(), 0);
    switch (op) {
      case CompareOp::Gt: dot::gt_i64_scalar_into(a, x, out); break;
      case CompareOp::Lt: dot::lt_i64_scalar_into(a, x, out); break;
      case CompareOp::Eq: dot::eq_i64_scalar_into(a, x, out); break;
      case CompareOp::Ne: dot::ne_i64_scalar_into(a, x, out); break;
      case CompareOp::Ge: dot::ge_i64_scalar_into(a, x, out); break;
      case CompareOp::Le: dot::le_i64_scalar_into(a, x, out); break;
      default: panic_unknown_compare_op(op);
    }
    return out;
  }
  return with_op(op, [&](auto o) {
    std::vector<std::uint8_t> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = o(a[i], x);
    return out;
  });
}

// ---- elementwise loops ----

std::vector<std::uint8_t> bool_pairs_compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                             std::uint64_t start, std::uint64_t end, CompareOp op) {
  check_pair_range(start, end, a.size(), b.size());
  return with_op(op, [&](auto o) {
    std::vector<std::uint8_t> out(end - start);
    for (std::uint64_t i = start; i < end; ++i) out[i - start] = o(a[i] != 0, b[i] != 0);
    return out;
  });
}

std::vector<std::uint8_t> f64_pairs_compare(std::span<const double> a, std::span<const double> b,
                                            std::uint64_t start, std::uint64_t end, CompareOp op) {
  check_pair_range(start, end, a.size(), b.size());
  return with_op(op, [&](auto o) { return pairs_loop(a.data() + start, b.data() + start, end - start, o); });
}

std::vector<std::uint8_t> i64_pairs_compare(std::span<const std::int64_t> a, std::span<const std::int64_t> b,
                                            std::uint64_t start, std::uint64_t end, CompareOp op) {
  check_pair_range(start, end, a.size(), b.size());
  return with_op(op, [&](auto o) { return pairs_loop(a.data() + start, b.data() + start, end - start, o); });
}

std::vector<std::uint8_t> utf8_pairs_compare(const Utf8View& a, const Utf8View& b, std::uint64_t start,
                                             std::uint64_t end, CompareOp op) {
  check_pair_range(start, end, a.rows(), b.rows());
  return with_op(op, [&](auto o) {
    std::vector<std::uint8_t> out(end - start);
    for (std::uint64_t i = start; i < end; ++i) out[i - start] = o(text_row(a, i), text_row(b, i));
    return out;
  });
}

// ---- shared pieces ----

Column column_from_shared_bools(SharedBuf<std::uint8_t> values) {
  if (!values) values = share_vec(std::vector<std::uint8_t>{});
  const std::uint64_t n = values->size();
  return Column(DType(DTypeKind::Bool), make_storage(BoolBuffer{.data = std::move(values)}), validity_new_all_valid(n));
}

Column bool_column_fill_missing(Column column, bool fill) {
  const ValidityMask& mask = column.validity();
  if (validity_all_valid(mask)) return column;
  std::vector<std::uint8_t> out;
  if (const auto* b = column.storage().get_if<BoolNullableBytes>()) {
    out = b->data;
    fill_missing_rows(b->validity, out, fill);
  } else {
    const auto values = column_storage_values(column.storage());
    out.resize(values.size());
    for (std::uint64_t i = 0; i < values.size(); ++i) {
      const Scalar& v = values[i];
      out[i] = v.is(ScalarTag::Bool) && validity_is_valid(mask, i) ? v.as_bool() : fill;
    }
  }
  return column_from_bool_vec(std::move(out));
}

std::optional<NanosWithValidity> column_datetime_ns_with_validity(const Column& column) {
  const DType& d = column.dtype();
  std::optional<std::span<const std::int64_t>> values;
  const ValidityMask* validity = &column.validity();
  if (d.is(DTypeKind::Timedelta64)) {
    values = column_timedelta_i64_slice(column);
    if (!values) {
      if (const auto* b = column.storage().get_if<TimedeltaNullableVec>()) {
        values = std::span<const std::int64_t>(b->data);
        validity = &b->validity;
      }
    }
  } else if (d.is(DTypeKind::Datetime64)) {
    values = column_datetime_i64_slice(column);
    if (!values) {
      if (const auto* b = column.storage().get_if<DatetimeNullableVec>()) {
        values = std::span<const std::int64_t>(b->data);
        validity = &b->validity;
      }
    }
  }
  // A mask of another length cannot pair with the values row for row.
  if (!values || values->size() != validity->len()) return std::nullopt;
  return NanosWithValidity{*values, validity, types::kNaT};
}

std::optional<Utf8WithValidity> column_utf8_view_with_validity(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8)) return std::nullopt;
  std::optional<Utf8WithValidity> out;
  if (const auto* b = column.storage().get_if<Utf8NullableBuffer>()) {
    const auto bytes = b->bytes ? std::span<const char>(*b->bytes) : std::span<const char>();
    const auto offsets = b->offsets ? std::span<const std::uint64_t>(*b->offsets) : std::span<const std::uint64_t>();
    out = Utf8WithValidity{Utf8View{bytes, offsets}, &b->validity};
  } else if (auto v = column_utf8_view_shared(column)) {
    out = Utf8WithValidity{*v, &column.validity()};
  }
  if (!out || out->text.rows() != out->validity->len()) return std::nullopt;
  return out;
}

std::optional<NumericWithValidity> column_numeric_f64_with_validity(const Column& column) {
  if (auto f = column_f64_with_validity(column)) return NumericWithValidity{F64View::borrowed(f->values), f->validity};
  if (auto i = column_i64_with_validity(column))
    return NumericWithValidity{F64View::owned(i64_to_f64(i->values)), i->validity};
  return std::nullopt;
}

// ---- between columns ----

Column column_compare(const Column& left, const Column& right, CompareOp op) {
  if (auto r = nan_coded_pairs(left, right, op)) return std::move(*r);
  const std::uint64_t n = column_storage_len(left.storage());
  const std::uint64_t m = column_storage_len(right.storage());
  if (n != m) throw ColumnError::length_mismatch(n, m);
  std::optional<Column> raw = typed_pairs(left, right, n, op);
  if (!raw) raw = generic_pairs(left, right, op);
  const bool nullable = types::dtype_is_nullable(left.dtype()) || types::dtype_is_nullable(right.dtype());
  return finish_compare(std::move(*raw), nullable, op);
}


// ---- against a scalar ----

namespace {

// IEEE a[i] op x into a new vector (no shared header), for the masked float path.
std::vector<std::uint8_t> f64_scalar_bools(std::span<const double> a, double x, CompareOp op) {
  if (!dot::avx2_enabled()) return with_op(op, [&](auto o) { return f64_scalar_loop(a.data(), x, a.size(), o); });
  std::vector<std::uint8_t> out(a.size(), 0);
  switch (op) {
    case CompareOp::Gt: dot::gt_f64_scalar_into(a, x, out); break;
    case CompareOp::Lt: dot::lt_f64_scalar_into(a, x, out); break;
    case CompareOp::Eq: dot::eq_f64_scalar_into(a, x, out); break;
    case CompareOp::Ne: dot::ne_f64_scalar_into(a, x, out); break;
    case CompareOp::Ge: dot::ge_f64_scalar_into(a, x, out); break;
    case CompareOp::Le: dot::le_f64_scalar_into(a, x, out); break;
    default: panic_unknown_compare_op(op);
  }
  return out;
}

std::vector<std::uint8_t> utf8_scalar_bools(const Utf8View& v, std::string_view x, CompareOp op) {
  return with_op(op, [&](auto o) {
    std::vector<std::uint8_t> out(v.rows());
    for (std::uint64_t i = 0; i < out.size(); ++i) out[i] = o(text_row(v, i), x);
    return out;
  });
}

// An Int64 column without missing rows against a float that is not NaN. Below 2^53
// the answer stays in integers: the float is moved to the integer on its side that
// gives the same answer, and a fraction is never equal to an integer.
Column i64_against_f64(std::span<const std::int64_t> values, double x, CompareOp op) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  if (!(std::fabs(x) < kExact)) {
    return column_from_shared_bools(compare_f64_scalar_arc(i64_to_f64(values), x, op));
  }
  double target = x;
  switch (op) {
    case CompareOp::Gt:
    case CompareOp::Le: target = std::floor(x); break;
    case CompareOp::Lt:
    case CompareOp::Ge: target = std::ceil(x); break;
    case CompareOp::Eq:
    case CompareOp::Ne:
      if (std::trunc(x) != x) return column_from_constant_bool(op == CompareOp::Ne, values.size());
      break;
  }
  return column_from_bool_vec(compare_i64_scalar(values, static_cast<std::int64_t>(target), op));
}

// Nanoseconds against a present datetime-like payload; NaT rows become missing.
Column nanos_against(const NanosWithValidity& v, std::int64_t x, CompareOp op) {
  std::vector<std::uint8_t> bools = with_op(op, [&](auto o) {
    std::vector<std::uint8_t> out(v.values.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = o(v.values[i], x);
    return out;
  });
  return column_from_bool_vec_with_validity(std::move(bools),
                                            clear_nat_rows(*v.validity, v.values, v.values, v.nat));
}

// Step 3.1 to 3.7 for a present scalar; none when no typed path takes the pair.
std::optional<Column> typed_against(const Column& column, const Scalar& value, std::optional<double> number,
                                    CompareOp op) {
  const DType& d = column.dtype();
  if (number) {
    if (auto v = column_f64_slice(column)) return column_from_shared_bools(compare_f64_scalar_arc(*v, *number, op));
  }
  if (value.is(ScalarTag::Int64)) {
    if (auto v = column_i64_slice(column)) return column_from_bool_vec(compare_i64_scalar(*v, value.as_int64(), op));
  }
  if (value.is(ScalarTag::Float64)) {
    if (auto v = column_i64_slice(column)) return i64_against_f64(*v, value.as_f64(), op);
  }
  if (number) {
    if (auto v = column_f64_with_validity(column))
      return column_from_bool_vec_with_validity(f64_scalar_bools(v->values, *number, op), *v->validity);
  }
  if (value.is(ScalarTag::Int64)) {
    if (auto v = column_i64_with_validity(column))
      return column_from_bool_vec_with_validity(compare_i64_scalar(v->values, value.as_int64(), op), *v->validity);
  }
  if (value.is(ScalarTag::Utf8)) {
    if (d.is(DTypeKind::Utf8)) {
      if (auto v = column_utf8_view_shared(column)) return column_from_bool_vec(utf8_scalar_bools(*v, value.as_utf8(), op));
    }
    if (auto v = column_utf8_view_with_validity(column))
      return column_from_bool_vec_with_validity(utf8_scalar_bools(v->text, value.as_utf8(), op), *v->validity);
  }
  const bool timedelta = d.is(DTypeKind::Timedelta64) && value.is(ScalarTag::Timedelta64);
  const bool datetime = d.is(DTypeKind::Datetime64) && value.is(ScalarTag::Datetime64);
  if (timedelta || datetime) {
    if (auto v = column_datetime_ns_with_validity(column))
      return nanos_against(*v, timedelta ? value.as_timedelta_ns() : value.as_datetime_ns(), op);
  }
  return std::nullopt;
}

// Step 3.8: row by row over the materialised values.
Column generic_against(const Column& column, const Scalar& value, CompareOp op) {
  const auto a = column_storage_values(column.storage());
  const std::uint64_t n = a.size();
  std::vector<std::uint8_t> out(n, 0);
  WordVec words(word_count_for(n), 0);
  bool any_missing = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (a[i].is_missing()) {
      any_missing = true;
      continue;
    }
    out[i] = compare_present_values(a[i], value, op);
    words[i >> 6] |= 1ULL << (i & 63);
  }
  ValidityMask mask = any_missing ? validity_from_words(std::move(words), n) : validity_new_all_valid(n);
  return column_from_bool_vec_with_validity(std::move(out), std::move(mask));
}

}  // namespace

Column column_compare_scalar(const Column& column, const Scalar& value, CompareOp op) {
  const bool missing = value.is_missing();
  const std::optional<double> number = missing ? std::nullopt : types::scalar_to_number(value);
  if (number && column.dtype().is(DTypeKind::Float64)) {
    // Missing rows of a NaN-coded buffer are its NaN rows: IEEE rules answer them.
    const auto* b = column.storage().get_if<F64Buffer>();
    if (b && b->nan_free == 1) {
      if (auto v = column_f64_with_validity(column))
        return column_from_shared_bools(compare_f64_scalar_arc(v->values, *number, op));
    }
  }
  std::optional<Column> raw;
  if (missing) {
    const std::uint64_t n = column_storage_len(column.storage());
    raw = column_from_bool_vec_with_validity(std::vector<std::uint8_t>(n, 0), validity_new_all_invalid(n));
  } else {
    raw = typed_against(column, value, number, op);
    if (!raw) raw = generic_against(column, value, op);
  }
  return finish_compare(std::move(*raw), types::dtype_is_nullable(column.dtype()), op);
}

}  // namespace qv::columnar
