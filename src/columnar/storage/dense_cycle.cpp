#include "columnar/storage/dense_cycle.h"

#include "columnar/storage/storage_checks.h"
#include "columnar/storage/storage_materialize.h"
#include "types/error.h"

namespace qv::columnar {

namespace {

constexpr const char* kKeyOffset = "dense-cycle key offset was prevalidated";

// Quotient and remainder in 32-bit arithmetic when both fit; the results are the same.
struct DivMod {
  std::uint64_t quot;
  std::uint64_t rem;
};
inline DivMod div_mod(std::uint64_t a, std::uint64_t b) {
  if (b == 0) QV_PANIC("attempt to calculate the remainder with a divisor of zero");
  if ((a | b) <= 0xFFFFFFFFULL) {
    const auto a32 = static_cast<std::uint32_t>(a), b32 = static_cast<std::uint32_t>(b);
    return {a32 / b32, a32 % b32};
  }
  return {a / b, a % b};
}

// base + offset, where the offset lies in [0, period); an overflow is a broken
// invariant of the builder.
inline std::int64_t key_at(std::int64_t base, std::uint64_t offset, const char* overflow_text) {
  std::int64_t key = 0;
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      __builtin_add_overflow(base, static_cast<std::int64_t>(offset), &key))
    QV_PANIC(overflow_text);
  return key;
}

// Offset of `key` inside `side`'s cycle when it lies there.
inline bool key_offset(const DenseCycleKey& side, std::int64_t key, std::uint64_t& d) {
  const __int128 diff = static_cast<__int128>(key) - side.base;
  if (diff < 0 || diff >= static_cast<__int128>(side.period)) return false;
  d = static_cast<std::uint64_t>(diff);
  return true;
}

// The row of the m-th match of a key at cycle offset d.
inline std::uint64_t match_row(std::uint64_t d, std::uint64_t m, std::uint64_t period) { return d + m * period; }

// Left join, right side: emit(value) per match, missing() per unmatched left row.
template <class Emit, class Missing>
void right_by_key_walk(std::span<const std::int64_t> right_values, const DenseCycleKey& left,
                       const DenseCycleKey& right, Emit emit, Missing missing) {
  for (std::uint64_t i = 0; i < left.rows; ++i) {
    const std::uint64_t h = div_mod(i, left.period).rem;
    if (h > static_cast<std::uint64_t>(INT64_MAX)) QV_PANIC("dense-cycle period offset must fit in i64");
    const std::int64_t key = key_at(left.base, h, kKeyOffset);
    std::uint64_t d = 0;
    const std::uint64_t c = dense_cycle_match_count(right, key);
    if (c == 0 || !key_offset(right, key, d)) {
      missing();
      continue;
    }
    for (std::uint64_t m = 0; m < c; ++m) emit(checked_at(right_values, match_row(d, m, right.period)));
  }
}

// Outer join: for every key of the span, (key, left matches, right matches).
template <class Fn>
void outer_span_walk(const DenseCycleSpanPayload& p, Fn fn) {
  for (std::uint64_t b = 0; b < p.span_keys; ++b) {
    if (b >= (std::uint64_t{1} << 63)) QV_PANIC("bucket fits in i64");
    const std::int64_t key = key_at(p.span_start, b, "dense-cycle key span was prevalidated");
    fn(key, dense_cycle_match_count(p.left, key), dense_cycle_match_count(p.right, key));
  }
}

}  // namespace

std::uint64_t dense_cycle_match_count(const DenseCycleKey& side, std::int64_t key) {
  std::uint64_t d = 0;
  if (!key_offset(side, key, d)) return 0;
  const DivMod qr = div_mod(side.rows, side.period);
  return qr.quot + (d < qr.rem ? 1 : 0);
}

std::vector<std::int64_t> dense_cycle_left_repeat(std::span<const std::int64_t> left_values,
                                                  const DenseCycleKey& left, const DenseCycleKey& right,
                                                  std::uint64_t capacity) {
  std::vector<std::int64_t> out;
  out.reserve(capacity);
  for (std::uint64_t k = 0; k < left_values.size() && k < left.rows; ++k) {
    const std::uint64_t h = div_mod(k, left.period).rem;
    const std::int64_t key = key_at(left.base, h, kKeyOffset);
    std::uint64_t u = dense_cycle_match_count(right, key);
    if (u == 0) u = 1;
    out.insert(out.end(), u, left_values[k]);
  }
  return out;
}

std::vector<std::int64_t> dense_cycle_right_by_key(std::span<const std::int64_t> right_values,
                                                   const DenseCycleKey& left, const DenseCycleKey& right,
                                                   std::uint64_t capacity) {
  std::vector<std::int64_t> out;
  out.reserve(capacity);
  right_by_key_walk(
      right_values, left, right, [&](std::int64_t v) { out.push_back(v); }, [&] { out.push_back(0); });
  return out;
}

std::vector<Scalar> dense_cycle_right_by_key_scalars(std::span<const std::int64_t> right_values,
                                                     const DenseCycleKey& left, const DenseCycleKey& right,
                                                     std::uint64_t capacity) {
  std::vector<Scalar> out;
  out.reserve(capacity);
  right_by_key_walk(
      right_values, left, right, [&](std::int64_t v) { out.push_back(Scalar::int64(v)); },
      [&] { out.push_back(Scalar::null(NullKind::Null)); });
  return out;
}

std::vector<Scalar> dense_cycle_outer_right_scalars(std::span<const std::int64_t> right_values,
                                                    const DenseCycleSpanPayload& p) {
  std::vector<Scalar> out;
  out.reserve(p.rows);
  outer_span_walk(p, [&](std::int64_t key, std::uint64_t cl, std::uint64_t cr) {
    if (cr == 0) {
      out.insert(out.end(), cl, Scalar::null(NullKind::NaN));
      return;
    }
    std::uint64_t d = 0;
    key_offset(p.right, key, d);
    // The right matches once per left match, or once when the left has none.
    const std::uint64_t passes = cl > 0 ? cl : 1;
    for (std::uint64_t pass = 0; pass < passes; ++pass)
      for (std::uint64_t m = 0; m < cr; ++m)
        out.push_back(Scalar::float64(static_cast<double>(checked_at(right_values, match_row(d, m, p.right.period)))));
  });
  return out;
}

std::vector<Scalar> dense_cycle_outer_left_scalars(std::span<const std::int64_t> left_values,
                                                   const DenseCycleSpanPayload& p) {
  std::vector<Scalar> out;
  out.reserve(p.rows);
  outer_span_walk(p, [&](std::int64_t key, std::uint64_t cl, std::uint64_t cr) {
    if (cl == 0) {
      out.insert(out.end(), cr, Scalar::null(NullKind::NaN));
      return;
    }
    std::uint64_t d = 0;
    key_offset(p.left, key, d);
    // Each left match once per right match, or once when the right has none.
    const std::uint64_t times = cr > 0 ? cr : 1;
    for (std::uint64_t m = 0; m < cl; ++m) {
      const auto v = static_cast<double>(checked_at(left_values, match_row(d, m, p.left.period)));
      out.insert(out.end(), times, Scalar::float64(v));
    }
  });
  return out;
}

namespace {

// The typed cell of a dense-cycle join column; the walk must give the stored row count.
template <class Build>
const std::vector<std::int64_t>& dense_cycle_typed_cell(const DenseCyclePayload& b, Build build) {
  return *b.typed.get_or_init([&] {
    std::vector<std::int64_t> out = build();
    detail::check_produced_rows(out.size(), b.rows);
    return share_vec(std::move(out));
  });
}

}  // namespace

const std::vector<std::int64_t>& backing_typed_values(const DenseCycleLeftRepeat& b) {
  return dense_cycle_typed_cell(b, [&] { return dense_cycle_left_repeat(span_of(b.values), b.left, b.right, b.rows); });
}
const std::vector<std::int64_t>& backing_typed_values(const DenseCycleLeftRepeatView& b) {
  return dense_cycle_typed_cell(b, [&] { return dense_cycle_left_repeat(span_of(b.values), b.left, b.right, b.rows); });
}
const std::vector<std::int64_t>& backing_typed_values(const DenseCycleRightByKeyView& b) {
  return dense_cycle_typed_cell(b,
                                [&] { return dense_cycle_right_by_key(span_of(b.values), b.left, b.right, b.rows); });
}

namespace detail {

std::vector<Scalar> materialize_scalars(const DenseCycleOuterRight& b) {
  return dense_cycle_outer_right_scalars(span_of(b.values), b);
}
std::vector<Scalar> materialize_scalars(const DenseCycleOuterLeft& b) {
  return dense_cycle_outer_left_scalars(span_of(b.values), b);
}
std::vector<Scalar> materialize_scalars(const DenseCycleLeftRepeat& b) {
  return i64_scalars(backing_typed_values(b), I64Kind::Int64);
}
std::vector<Scalar> materialize_scalars(const DenseCycleLeftRepeatView& b) {
  return i64_scalars(backing_typed_values(b), I64Kind::Int64);
}
std::vector<Scalar> materialize_scalars(const DenseCycleRightByKey& b) {
  return dense_cycle_right_by_key_scalars(span_of(b.values), b.left, b.right, b.rows);
}
std::vector<Scalar> materialize_scalars(const DenseCycleRightByKeyView& b) {
  return dense_cycle_right_by_key_scalars(span_of(b.values), b.left, b.right, b.rows);
}

}  // namespace detail

}  // namespace qv::columnar
