#include "types/moments.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "types/error.h"

namespace qv::types {

namespace {

constexpr std::size_t kWindow = 128;
constexpr std::uint64_t kBlock = 8192;
constexpr double kFlush = 1e-14;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two adjacent lanes of the eight share one two-wide vector. Every vector operation is
// lane-wise, so the results have the bits of the scalar rule.
using V2 = double __attribute__((vector_size(16)));
using M2 = std::int64_t __attribute__((vector_size(16)));

struct Pair {
  double a;
  double b;
};
struct VPair {
  V2 a;
  V2 b;
};

inline double add(double x, double y) { return x + y; }
inline Pair add(Pair x, Pair y) { return {x.a + y.a, x.b + y.b}; }

inline V2 load2(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// An excluded position gives +0.0 in place of its term: the tree stays over positions.
inline double keep_if(double t, bool keep) { return keep ? t : 0.0; }
inline Pair keep_if(Pair t, bool keep) { return keep ? t : Pair{0.0, 0.0}; }
inline V2 keep_if(V2 t, M2 keep) { return reinterpret_cast<V2>(reinterpret_cast<M2>(t) & keep); }
inline VPair keep_if(VPair t, M2 keep) { return {keep_if(t.a, keep), keep_if(t.b, keep)}; }

// Base case of the pairwise tree over m <= 128 terms: eight lanes, then the fixed
// combination, then the tail one by one. The lane and combination order fixes the
// last bits of every result, so it must not change.
template <class T>
inline double lane_sum(std::size_t m, const T& t) {
  if (m < 8) {
    double s = 0.0;
    for (std::size_t i = 0; i < m; ++i) s = s + t(i);
    return s;
  }
  V2 r0 = t.two(0);  // lanes 0 and 1
  V2 r1 = t.two(2);
  V2 r2 = t.two(4);
  V2 r3 = t.two(6);
  std::size_t i = 8;
  for (; i + 8 <= m; i += 8) {
    r0 = r0 + t.two(i);
    r1 = r1 + t.two(i + 2);
    r2 = r2 + t.two(i + 4);
    r3 = r3 + t.two(i + 6);
  }
  double s = ((r0[0] + r0[1]) + (r1[0] + r1[1])) + ((r2[0] + r2[1]) + (r3[0] + r3[1]));
  for (; i < m; ++i) s = s + t(i);
  return s;
}

// Two sums formed in one pass, each following the same tree lane by lane.
template <class T>
inline Pair lane_sum(std::size_t m, const T& t, Pair* /*tag*/) {
  if (m < 8) {
    double sa = 0.0;
    double sb = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
      const Pair p = t(i);
      sa = sa + p.a;
      sb = sb + p.b;
    }
    return {sa, sb};
  }
  VPair r0 = t.two(0);
  VPair r1 = t.two(2);
  VPair r2 = t.two(4);
  VPair r3 = t.two(6);
  std::size_t i = 8;
  for (; i + 8 <= m; i += 8) {
    const VPair t0 = t.two(i);
    const VPair t1 = t.two(i + 2);
    const VPair t2 = t.two(i + 4);
    const VPair t3 = t.two(i + 6);
    r0 = {r0.a + t0.a, r0.b + t0.b};
    r1 = {r1.a + t1.a, r1.b + t1.b};
    r2 = {r2.a + t2.a, r2.b + t2.b};
    r3 = {r3.a + t3.a, r3.b + t3.b};
  }
  double sa = ((r0.a[0] + r0.a[1]) + (r1.a[0] + r1.a[1])) + ((r2.a[0] + r2.a[1]) + (r3.a[0] + r3.a[1]));
  double sb = ((r0.b[0] + r0.b[1]) + (r1.b[0] + r1.b[1])) + ((r2.b[0] + r2.b[1]) + (r3.b[0] + r3.b[1]));
  for (; i < m; ++i) {
    const Pair p = t(i);
    sa = sa + p.a;
    sb = sb + p.b;
  }
  return {sa, sb};
}

template <class R, class T>
inline R lanes(std::size_t m, const T& t) {
  if constexpr (std::is_same_v<R, Pair>) {
    return lane_sum(m, t, static_cast<Pair*>(nullptr));
  } else {
    return lane_sum(m, t);
  }
}

// The pairwise tree over positions [start, start + m): ranges above 128 split at half
// their length rounded down to a multiple of 8.
template <class R, class Leaf>
R tree(std::uint64_t start, std::uint64_t m, Leaf& leaf) {
  if (m > kWindow) {
    const std::uint64_t k = 8 * (m / 16);
    const R left = tree<R>(start, k, leaf);
    const R right = tree<R>(start + k, m - k, leaf);
    return add(left, right);
  }
  return leaf(start, static_cast<std::size_t>(m));
}

struct SumTerm {
  using Result = double;
  double operator()(double x) const { return x; }
  V2 operator()(V2 x) const { return x; }
};

struct SquareTerm {
  using Result = double;
  double mean;
  double operator()(double x) const {
    const double d = x - mean;
    return d * d;
  }
  V2 operator()(V2 x) const {
    const V2 d = x - mean;
    return d * d;
  }
};

template <bool kFourth>
struct PowerTerms {
  using Result = Pair;
  double mean;
  Pair operator()(double x) const {
    const double d = x - mean;
    const double d2 = d * d;
    return {d2, kFourth ? d2 * d2 : d * d2};
  }
  VPair operator()(V2 x) const {
    const V2 d = x - mean;
    const V2 d2 = d * d;
    if constexpr (kFourth) {
      return {d2, d2 * d2};
    } else {
      return {d2, d * d2};
    }
  }
};

inline std::int64_t bit_of(const std::uint64_t* words, std::uint64_t pos) {
  return static_cast<std::int64_t>((words[pos >> 6] >> (pos & 63)) & 1U);
}

// Terms of a window of values starting at position pos0, one at a time or two lanes
// at a time; NaN values (kNan) and clear validity bits (kValid) give +0.0.
template <bool kNan, bool kValid, class Term>
struct WindowTerms {
  const double* v;
  const std::uint64_t* words;
  std::uint64_t pos0;
  Term term;

  typename Term::Result operator()(std::size_t i) const {
    const double x = v[i];
    if constexpr (kNan || kValid) {
      bool keep = true;
      if constexpr (kNan) keep = !std::isnan(x);
      if constexpr (kValid) keep = keep && bit_of(words, pos0 + i) != 0;
      return keep_if(term(x), keep);
    } else {
      return term(x);
    }
  }

  auto two(std::size_t i) const {
    const V2 x = load2(v + i);
    auto t = term(x);
    if constexpr (kNan || kValid) {
      M2 keep = {-1, -1};
      if constexpr (kNan) keep = reinterpret_cast<M2>(x == x);
      if constexpr (kValid) {
        const std::uint64_t p = pos0 + i;
        keep = keep & M2{-bit_of(words, p), -bit_of(words, p + 1)};
      }
      t = keep_if(t, keep);
    }
    return t;
  }
};

template <bool kNan, bool kValid, class Term>
typename Term::Result reduce_with(const Moments& m, std::uint64_t start, std::uint64_t len,
                                  const Term& term) {
  using R = typename Term::Result;
  if (m.source.kind == NumericSourceKind::F64Slice) {
    // Read in place; the cursor would only copy the same values.
    const double* base = m.source.data.f64;
    auto leaf = [&](std::uint64_t s, std::size_t k) {
      const WindowTerms<kNan, kValid, Term> t{base + s, m.validity, s, term};
      return lanes<R>(k, t);
    };
    return tree<R>(start, len, leaf);
  }
  SourceCursor cursor{m.source};
  auto leaf = [&](std::uint64_t s, std::size_t k) {
    double buf[kWindow];
    source_cursor_read(cursor, s, std::span<double>(buf, k));
    const WindowTerms<kNan, kValid, Term> t{buf, m.validity, s, term};
    return lanes<R>(k, t);
  };
  return tree<R>(start, len, leaf);
}

// Pairwise sum of the terms over [start, start + len), skipping NaN values when
// `nan` and positions with a clear validity bit when `valid`.
template <class Term>
typename Term::Result reduce(const Moments& m, std::uint64_t start, std::uint64_t len, bool nan,
                             bool valid, const Term& term) {
  valid = valid && m.validity != nullptr;
  nan = nan && !m.source.is_integer();  // integers are never NaN
  if (nan) {
    return valid ? reduce_with<true, true>(m, start, len, term)
                 : reduce_with<true, false>(m, start, len, term);
  }
  return valid ? reduce_with<false, true>(m, start, len, term)
               : reduce_with<false, false>(m, start, len, term);
}

// Calls fn(run_start, run_end) for each maximal run of set bits inside [b, e).
template <class Fn>
void for_each_valid_run(const std::uint64_t* words, std::uint64_t b, std::uint64_t e, Fn&& fn) {
  std::uint64_t pos = b;
  while (pos < e) {
    std::uint64_t w = pos >> 6;
    std::uint64_t bits = words[w] & (~std::uint64_t{0} << (pos & 63));
    while (bits == 0) {
      ++w;
      if ((w << 6) >= e) return;
      bits = words[w];
    }
    const std::uint64_t run_start = (w << 6) + static_cast<std::uint64_t>(std::countr_zero(bits));
    if (run_start >= e) return;
    std::uint64_t holes = ~words[w] & (~std::uint64_t{0} << (run_start & 63));
    std::uint64_t run_end = e;
    while (true) {
      if (holes != 0) {
        run_end = std::min(e, (w << 6) + static_cast<std::uint64_t>(std::countr_zero(holes)));
        break;
      }
      ++w;
      if ((w << 6) >= e) break;
      holes = ~words[w];
    }
    fn(run_start, run_end);
    pos = run_end;
  }
}

// Adds the pairwise sum of each valid run of [b, e) to acc, run by run.
template <class Term>
double add_run_by_run(const Moments& m, std::uint64_t b, std::uint64_t e, const Term& term,
                      double acc) {
  if (m.validity == nullptr) {
    return b < e ? acc + reduce(m, b, e - b, m.has_nan, false, term) : acc;
  }
  for_each_valid_run(m.validity, b, e, [&](std::uint64_t rs, std::uint64_t re) {
    acc = acc + reduce(m, rs, re - rs, m.has_nan, false, term);
  });
  return acc;
}

template <class T>
void read_chunks(SourceCursor& cursor, const std::span<const T>* chunks, std::uint64_t start,
                 std::span<double> dst) {
  const std::uint64_t chunk_count = cursor.source.length;
  if (start < cursor.chunk_start) {
    cursor.chunk = 0;
    cursor.chunk_start = 0;
  }
  // Find the chunk holding `start`, passing over empty chunks.
  while (true) {
    QV_CHECK(cursor.chunk < chunk_count, "numeric source read within its positions");
    const std::uint64_t clen = chunks[cursor.chunk].size();
    if (start - cursor.chunk_start < clen) break;
    cursor.chunk_start += clen;
    ++cursor.chunk;
  }
  std::size_t chunk = cursor.chunk;
  std::uint64_t offset = start - cursor.chunk_start;
  std::size_t filled = 0;
  while (filled < dst.size()) {
    QV_CHECK(chunk < chunk_count, "numeric source read within its positions");
    const std::span<const T> c = chunks[chunk];
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(c.size() - offset, dst.size() - filled));
    for (std::size_t i = 0; i < take; ++i) dst[filled + i] = static_cast<double>(c[offset + i]);
    filled += take;
    ++chunk;
    offset = 0;
  }
}

struct CountSum {
  std::uint64_t count;
  double sum;
};
inline CountSum add(CountSum x, CountSum y) { return {x.count + y.count, x.sum + y.sum}; }

// Count and sum of the non-NaN values of one window; counts are exact, so they need
// no tree of their own.
inline CountSum count_sum_window(const double* v, std::size_t k) {
  M2 kept = {0, 0};  // minus the count of non-NaN values, two lanes at a time
  std::size_t i = 0;
  for (; i + 2 <= k; i += 2) {
    const V2 x = load2(v + i);
    kept = kept + reinterpret_cast<M2>(x == x);
  }
  std::uint64_t count = static_cast<std::uint64_t>(-(kept[0] + kept[1]));
  for (; i < k; ++i) count += std::isnan(v[i]) ? 0U : 1U;
  const WindowTerms<true, false, SumTerm> t{v, nullptr, 0, SumTerm{}};
  return {count, lane_sum(k, t)};
}

}  // namespace

NumericSource NumericSource::f64_slice(std::span<const double> values) {
  NumericSource s;
  s.kind = NumericSourceKind::F64Slice;
  s.data.f64 = values.data();
  s.length = values.size();
  return s;
}

NumericSource NumericSource::i64_slice(std::span<const std::int64_t> values) {
  NumericSource s;
  s.kind = NumericSourceKind::I64Slice;
  s.data.i64 = values.data();
  s.length = values.size();
  return s;
}

NumericSource NumericSource::f64_chunks(std::span<const std::span<const double>> chunks) {
  NumericSource s;
  s.kind = NumericSourceKind::F64Chunks;
  s.data.f64_chunks = chunks.data();
  s.length = chunks.size();
  return s;
}

NumericSource NumericSource::i64_chunks(std::span<const std::span<const std::int64_t>> chunks) {
  NumericSource s;
  s.kind = NumericSourceKind::I64Chunks;
  s.data.i64_chunks = chunks.data();
  s.length = chunks.size();
  return s;
}

std::uint64_t numeric_source_len(const NumericSource& source) {
  std::uint64_t n = 0;
  switch (source.kind) {
    case NumericSourceKind::F64Slice:
    case NumericSourceKind::I64Slice:
      return source.length;
    case NumericSourceKind::F64Chunks:
      for (std::uint64_t c = 0; c < source.length; ++c) n += source.data.f64_chunks[c].size();
      return n;
    case NumericSourceKind::I64Chunks:
      for (std::uint64_t c = 0; c < source.length; ++c) n += source.data.i64_chunks[c].size();
      return n;
  }
  return n;
}

void source_cursor_read(SourceCursor& cursor, std::uint64_t start, std::span<double> dst) {
  if (dst.empty()) return;
  const NumericSource& src = cursor.source;
  switch (src.kind) {
    case NumericSourceKind::F64Slice:
      QV_CHECK(start <= src.length && dst.size() <= src.length - start,
               "numeric source read within its positions");
      std::memcpy(dst.data(), src.data.f64 + start, dst.size() * sizeof(double));
      return;
    case NumericSourceKind::I64Slice:
      QV_CHECK(start <= src.length && dst.size() <= src.length - start,
               "numeric source read within its positions");
      for (std::size_t i = 0; i < dst.size(); ++i) {
        dst[i] = static_cast<double>(src.data.i64[start + i]);
      }
      return;
    case NumericSourceKind::F64Chunks:
      read_chunks(cursor, src.data.f64_chunks, start, dst);
      return;
    case NumericSourceKind::I64Chunks:
      read_chunks(cursor, src.data.i64_chunks, start, dst);
      return;
  }
}

double pairwise_sum(std::span<const double> terms) {
  const double* base = terms.data();
  auto leaf = [&](std::uint64_t s, std::size_t k) {
    return lane_sum(k, WindowTerms<false, false, SumTerm>{base + s, nullptr, 0, SumTerm{}});
  };
  return tree<double>(0, terms.size(), leaf);
}

Moments moments_accumulate(NumericSource source, const std::uint64_t* validity,
                           std::size_t word_count, bool masked) {
  Moments m;
  m.source = source;
  m.len = numeric_source_len(source);
  m.masked = masked;
  m.count = m.len;
  if (validity != nullptr) {
    const std::uint64_t n = m.len;
    QV_CHECK(word_count >= n / 64 + (n % 64 != 0 ? 1 : 0), "validity words cover every position");
    std::uint64_t count = 0;
    const std::uint64_t whole = n / 64;
    for (std::uint64_t w = 0; w < whole; ++w) count += std::popcount(validity[w]);
    if (n % 64 != 0) {
      count += std::popcount(validity[whole] & ((std::uint64_t{1} << (n % 64)) - 1));
    }
    m.count = count;
    if (count < n) {
      m.validity = validity;
      m.validity_words = word_count;
    }
  }
  return m;
}

Moments moments_accumulate_dense(NumericSource source) {
  Moments m;
  m.source = source;
  m.len = numeric_source_len(source);
  m.count = m.len;
  if (source.is_integer()) return m;
  CountSum cs{0, 0.0};
  if (source.kind == NumericSourceKind::F64Slice) {
    const double* base = source.data.f64;
    auto leaf = [&](std::uint64_t s, std::size_t k) { return count_sum_window(base + s, k); };
    cs = tree<CountSum>(0, m.len, leaf);
  } else {
    SourceCursor cursor{source};
    auto leaf = [&](std::uint64_t s, std::size_t k) {
      double buf[kWindow];
      source_cursor_read(cursor, s, std::span<double>(buf, k));
      return count_sum_window(buf, k);
    };
    cs = tree<CountSum>(0, m.len, leaf);
  }
  m.count = cs.count;
  m.cached_sum = cs.sum;
  m.has_nan = cs.count < m.len;
  return m;
}

double moments_sum(const Moments& m, bool blocked) {
  if (m.cached_sum) return *m.cached_sum;
  const std::uint64_t n = m.len;
  if (m.source.kind == NumericSourceKind::F64Slice && m.validity == nullptr && !m.has_nan) {
    return 0.0 + reduce(m, 0, n, false, false, SumTerm{});
  }
  const std::uint64_t block = blocked ? kBlock : std::max<std::uint64_t>(n, 1);
  double result = 0.0;
  for (std::uint64_t b = 0; b < n;) {
    const std::uint64_t e = n - b > block ? b + block : n;
    if (m.masked) {
      result = add_run_by_run(m, b, e, SumTerm{}, result);
    } else {
      result = result + reduce(m, b, e - b, m.has_nan, true, SumTerm{});
    }
    b = e;
  }
  return result;
}

double moments_plain_sum(const Moments& m) { return moments_sum(m, false); }

double moments_mean(const Moments& m) {
  if (m.count == 0) return kNaN;
  return moments_sum(m, m.source.is_integer()) / static_cast<double>(m.count);
}

double moments_var(const Moments& m, std::uint64_t ddof) {
  if (m.count <= ddof) return kNaN;
  const double mean =
      moments_sum(m, m.masked && m.source.is_integer()) / static_cast<double>(m.count);
  const SquareTerm term{mean};
  double s2 = 0.0;
  if (m.masked) {
    s2 = add_run_by_run(m, 0, m.len, term, 0.0);
  } else {
    s2 = 0.0 + reduce(m, 0, m.len, m.has_nan, true, term);
  }
  return s2 / static_cast<double>(m.count - ddof);
}

double moments_std(const Moments& m, std::uint64_t ddof) { return std::sqrt(moments_var(m, ddof)); }

std::pair<double, double> moments_sem(const Moments& m, std::uint64_t ddof) {
  Moments copy = m;
  copy.masked = false;
  const double root_n = std::sqrt(static_cast<double>(m.count));
  return {std::sqrt(moments_var(copy, ddof)) / root_n, root_n};
}

std::pair<double, double> moments_central_sums(const Moments& m, bool fourth) {
  Moments copy = m;
  copy.masked = false;
  const double mean = moments_sum(copy, false) / static_cast<double>(copy.count);
  const Pair p = fourth ? reduce(copy, 0, copy.len, copy.has_nan, true, PowerTerms<true>{mean})
                        : reduce(copy, 0, copy.len, copy.has_nan, true, PowerTerms<false>{mean});
  return {0.0 + p.a, 0.0 + p.b};
}

double moments_skew(const Moments& m) {
  if (m.count < 3) return kNaN;
  const auto [s2, s3] = moments_central_sums(m, false);
  const double s2f = std::fabs(s2) < kFlush ? 0.0 : s2;
  if (s2f == 0.0) return 0.0;
  const double s3f = std::fabs(s3) < kFlush ? 0.0 : s3;
  const double n = static_cast<double>(m.count);
  const double factor = (std::pow(n - 1.0, 0.5) * n) / (n - 2.0);
  return (s3f / std::pow(s2f, 1.5)) * factor;
}

double moments_kurt(const Moments& m) {
  if (m.count < 4) return kNaN;
  const auto [s2, s4] = moments_central_sums(m, true);
  const double n = static_cast<double>(m.count);
  const double e = (n - 3.0) * (n - 2.0);
  const double c = (s2 * s2) * e;
  const double cf = std::fabs(c) < kFlush ? 0.0 : c;
  if (cf == 0.0) return 0.0;
  const double d = (((n + 1.0) * n) * (n - 1.0)) * s4;
  const double df = std::fabs(d) < kFlush ? 0.0 : d;
  return df / cf + (((n - 1.0) * (n - 1.0)) * -3.0) / e;
}

}  // namespace qv::types
