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

struct Pair {
  double a;
  double b;
};

inline double add(double x, double y) { return x + y; }
inline Pair add(Pair x, Pair y) { return {x.a + y.a, x.b + y.b}; }

// Base case of the pairwise tree over m <= 128 terms t(i): eight lanes, then the fixed
// combination, then the tail one by one. The lane and combination order fixes the
// last bits of every result, so it must not change.
template <class T>
inline double lane_sum(std::size_t m, const T& t) {
  if (m < 8) {
    double s = 0.0;
    for (std::size_t i = 0; i < m; ++i) s = s + t(i);
    return s;
  }
  double r[8];
  for (std::size_t j = 0; j < 8; ++j) r[j] = t(j);
  std::size_t i = 8;
  for (; i + 8 <= m; i += 8) {
    for (std::size_t j = 0; j < 8; ++j) r[j] = r[j] + t(i + j);
  }
  double s = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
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
  double ra[8];
  double rb[8];
  for (std::size_t j = 0; j < 8; ++j) {
    const Pair p = t(j);
    ra[j] = p.a;
    rb[j] = p.b;
  }
  std::size_t i = 8;
  for (; i + 8 <= m; i += 8) {
    for (std::size_t j = 0; j < 8; ++j) {
      const Pair p = t(i + j);
      ra[j] = ra[j] + p.a;
      rb[j] = rb[j] + p.b;
    }
  }
  double sa = ((ra[0] + ra[1]) + (ra[2] + ra[3])) + ((ra[4] + ra[5]) + (ra[6] + ra[7]));
  double sb = ((rb[0] + rb[1]) + (rb[2] + rb[3])) + ((rb[4] + rb[5]) + (rb[6] + rb[7]));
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
  static constexpr double zero() { return 0.0; }
};

struct SquareTerm {
  using Result = double;
  double mean;
  double operator()(double x) const {
    const double d = x - mean;
    return d * d;
  }
  static constexpr double zero() { return 0.0; }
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
  static constexpr Pair zero() { return {0.0, 0.0}; }
};

// Term of one value; a NaN gives +0.0 in place of its term when kNan (the tree stays
// over positions, so an excluded value is a zero term, not a missing one).
template <bool kNan, class Term>
inline typename Term::Result term_of(const Term& term, double x) {
  if constexpr (kNan) {
    return std::isnan(x) ? Term::zero() : term(x);
  } else {
    return term(x);
  }
}

// Pairwise leaf over one window of k <= 128 values starting at position pos. With
// validity, the terms go through a buffer filled one validity word at a time: full
// words copy, empty words zero, only mixed words test bits.
template <bool kNan, bool kValid, class Term>
typename Term::Result window_sum(const double* v, std::size_t k, const std::uint64_t* words,
                                 std::uint64_t pos, const Term& term) {
  using R = typename Term::Result;
  if constexpr (!kValid) {
    return lanes<R>(k, [&](std::size_t i) { return term_of<kNan>(term, v[i]); });
  } else {
    R t[kWindow];
    std::size_t i = 0;
    while (i < k) {
      const std::uint64_t p = pos + i;
      const unsigned shift = static_cast<unsigned>(p & 63);
      const std::size_t take = std::min<std::size_t>(64 - shift, k - i);
      const std::uint64_t all = take == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << take) - 1;
      const std::uint64_t bits = (words[p >> 6] >> shift) & all;
      if (bits == all) {
        for (std::size_t j = 0; j < take; ++j) t[i + j] = term_of<kNan>(term, v[i + j]);
      } else if (bits == 0) {
        for (std::size_t j = 0; j < take; ++j) t[i + j] = Term::zero();
      } else {
        for (std::size_t j = 0; j < take; ++j) {
          t[i + j] = ((bits >> j) & 1U) != 0 ? term_of<kNan>(term, v[i + j]) : Term::zero();
        }
      }
      i += take;
    }
    return lanes<R>(k, [&](std::size_t j) { return t[j]; });
  }
}

template <bool kNan, bool kValid, class Term>
typename Term::Result reduce_with(const Moments& m, std::uint64_t start, std::uint64_t len,
                                  const Term& term) {
  using R = typename Term::Result;
  if (m.source.kind == NumericSourceKind::F64Slice) {
    // Read in place; the cursor would only copy the same values.
    const double* base = m.source.data.f64;
    auto leaf = [&](std::uint64_t s, std::size_t k) {
      return window_sum<kNan, kValid>(base + s, k, m.validity, s, term);
    };
    return tree<R>(start, len, leaf);
  }
  SourceCursor cursor{m.source};
  auto leaf = [&](std::uint64_t s, std::size_t k) {
    double buf[kWindow];
    source_cursor_read(cursor, s, std::span<double>(buf, k));
    return window_sum<kNan, kValid>(buf, k, m.validity, s, term);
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
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < k; ++i) count += std::isnan(v[i]) ? 0U : 1U;
  return {count, window_sum<true, false>(v, k, nullptr, 0, SumTerm{})};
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
    return lane_sum(k, [&](std::size_t i) { return base[s + i]; });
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
