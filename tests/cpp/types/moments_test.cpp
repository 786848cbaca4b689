#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "types/error.h"
#include "types/moments.h"

namespace moments_test {

using namespace qv::types;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Same bits, or both NaN.
::testing::AssertionResult SameBits(double got, double want) {
  if ((std::isnan(got) && std::isnan(want)) ||
      std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << std::hexfloat << "got " << got << ", want " << want;
}

// Straight transcription of the summation tree over a vector of terms.
double ref_tree(const std::vector<double>& t, std::size_t b, std::size_t e) {
  const std::size_t m = e - b;
  if (m > 128) {
    const std::size_t k = 8 * (m / 16);
    return ref_tree(t, b, b + k) + ref_tree(t, b + k, e);
  }
  if (m < 8) {
    double s = 0.0;
    for (std::size_t i = b; i < e; ++i) s = s + t[i];
    return s;
  }
  double r[8];
  for (int j = 0; j < 8; ++j) r[j] = t[b + j];
  std::size_t i = b + 8;
  for (; i + 8 <= e; i += 8) {
    for (int j = 0; j < 8; ++j) r[j] = r[j] + t[i + j];
  }
  double s = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
  for (; i < e; ++i) s = s + t[i];
  return s;
}

// A model of an accumulated source: values by position, validity by position.
struct Model {
  std::vector<double> x;
  std::vector<bool> valid;  // empty: all valid
  bool integer = false;
  bool has_nan = false;
  bool masked = false;

  bool kept(std::size_t i) const {
    if (!valid.empty() && !valid[i]) return false;
    return !(has_nan && std::isnan(x[i]));
  }
  std::uint64_t count() const {
    std::uint64_t c = 0;
    for (std::size_t i = 0; i < x.size(); ++i) c += kept(i) ? 1 : 0;
    return c;
  }
  template <class F>
  std::vector<double> terms(F f) const {
    std::vector<double> t(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) t[i] = kept(i) ? f(x[i]) : 0.0;
    return t;
  }
  bool pos_valid(std::size_t i) const { return valid.empty() || valid[i]; }
  // Run-by-run sum of terms inside [b, e).
  double runs(const std::vector<double>& t, std::size_t b, std::size_t e, double acc) const {
    std::size_t i = b;
    while (i < e) {
      while (i < e && !pos_valid(i)) ++i;
      std::size_t j = i;
      while (j < e && pos_valid(j)) ++j;
      if (j > i) acc = acc + ref_tree(t, i, j);
      i = j;
    }
    return acc;
  }
  double sum(bool blocked) const {
    const auto t = terms([](double v) { return v; });
    const std::size_t n = x.size();
    if (!integer && valid.empty() && !has_nan) return 0.0 + ref_tree(t, 0, n);
    const std::size_t block = blocked ? 8192 : std::max<std::size_t>(n, 1);
    double r = 0.0;
    for (std::size_t b = 0; b < n; b += block) {
      const std::size_t e = std::min(n, b + block);
      r = masked ? runs(t, b, e, r) : r + ref_tree(t, b, e);
    }
    return r;
  }
  double mean() const { return count() == 0 ? kNaN : sum(integer) / static_cast<double>(count()); }
  double var(std::uint64_t ddof) const {
    if (count() <= ddof) return kNaN;
    const double mu = sum(masked && integer) / static_cast<double>(count());
    const auto t = terms([mu](double v) { return (v - mu) * (v - mu); });
    const double s2 = masked ? runs(t, 0, x.size(), 0.0) : 0.0 + ref_tree(t, 0, x.size());
    return s2 / static_cast<double>(count() - ddof);
  }
  std::pair<double, double> central(bool fourth) const {
    Model plain = *this;
    plain.masked = false;
    const double mu = plain.sum(false) / static_cast<double>(count());
    const auto t2 = terms([mu](double v) { return (v - mu) * (v - mu); });
    const auto tk = terms([mu, fourth](double v) {
      const double d = v - mu;
      return fourth ? (d * d) * (d * d) : d * (d * d);
    });
    return {0.0 + ref_tree(t2, 0, x.size()), 0.0 + ref_tree(tk, 0, x.size())};
  }
};

// Owns the buffers behind a NumericSource of one of the four kinds.
struct Source {
  std::vector<double> f64;
  std::vector<std::int64_t> i64;
  std::vector<std::span<const double>> f64_chunks;
  std::vector<std::span<const std::int64_t>> i64_chunks;
  std::vector<std::uint64_t> words;
  NumericSource source;
};

// Random chunk lengths, empty chunks included.
template <class T>
std::vector<std::span<const T>> split(const std::vector<T>& v, std::mt19937_64& rng) {
  std::vector<std::span<const T>> out;
  std::size_t pos = 0;
  while (pos < v.size()) {
    std::size_t len = std::min<std::size_t>(v.size() - pos, rng() % 300);
    out.emplace_back(v.data() + pos, len);
    pos += len;
  }
  out.emplace_back(v.data() + pos, 0);
  return out;
}

void make_source(Source& s, const Model& m, NumericSourceKind kind, std::mt19937_64& rng) {
  if (m.integer) {
    for (double v : m.x) s.i64.push_back(static_cast<std::int64_t>(v));
  } else {
    s.f64 = m.x;
  }
  switch (kind) {
    case NumericSourceKind::F64Slice: s.source = NumericSource::f64_slice(s.f64); break;
    case NumericSourceKind::I64Slice: s.source = NumericSource::i64_slice(s.i64); break;
    case NumericSourceKind::F64Chunks:
      s.f64_chunks = split(s.f64, rng);
      s.source = NumericSource::f64_chunks(s.f64_chunks);
      break;
    case NumericSourceKind::I64Chunks:
      s.i64_chunks = split(s.i64, rng);
      s.source = NumericSource::i64_chunks(s.i64_chunks);
      break;
  }
  if (!m.valid.empty()) {
    // Garbage past the last position must not count.
    s.words.assign(m.x.size() / 64 + 1, ~std::uint64_t{0});
    for (std::size_t i = 0; i < m.x.size(); ++i) {
      if (!m.valid[i]) s.words[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    }
  }
}

void expect_matches(const Moments& got, const Model& want) {
  EXPECT_EQ(got.count, want.count());
  EXPECT_TRUE(SameBits(moments_sum(got, false), want.sum(false)));
  EXPECT_TRUE(SameBits(moments_mean(got), want.mean()));
  for (std::uint64_t ddof : {0, 1}) {
    EXPECT_TRUE(SameBits(moments_var(got, ddof), want.var(ddof))) << "ddof " << ddof;
  }
  // The standard error always takes the variance without run-by-run sums.
  Model flat = want;
  flat.masked = false;
  EXPECT_TRUE(SameBits(moments_sem(got, 1).first,
                       std::sqrt(flat.var(1)) / std::sqrt(static_cast<double>(want.count()))));
  if (want.count() > 0) {
    for (bool fourth : {false, true}) {
      const auto [s2, sk] = moments_central_sums(got, fourth);
      const auto [w2, wk] = want.central(fourth);
      EXPECT_TRUE(SameBits(s2, w2)) << "fourth " << fourth;
      EXPECT_TRUE(SameBits(sk, wk)) << "fourth " << fourth;
    }
  }
}

std::vector<double> spread_values(std::size_t n, bool integer, std::mt19937_64& rng) {
  // Mixed magnitudes so that any change of summation order shows in the last bits.
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double scale = std::ldexp(1.0, static_cast<int>(rng() % 40));
    const double v = unit(rng) * scale;
    x[i] = integer ? std::trunc(v * 1e6) : v;
  }
  return x;
}

}  // namespace

TEST(PairwiseSum, FollowsTheFixedTree) {
  // Under eight: left to right from 0.0, so -0.0 alone sums to +0.0.
  EXPECT_TRUE(SameBits(pairwise_sum(std::vector<double>{-0.0}), 0.0));
  EXPECT_TRUE(SameBits(pairwise_sum(std::vector<double>{}), 0.0));
  const std::vector<double> v = {0.1, 1e16, 0.3, 1.0, 7.0, 1e-3, 3.0, 0.6, 1.0};
  // Eight lanes, combined in pairs, then the tail.
  const double lanes = ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
  EXPECT_TRUE(SameBits(pairwise_sum(v), lanes + v[8]));

  // One order of many gives these bits; a few vectors per size so that a wrong split
  // cannot pass by a lucky rounding.
  std::mt19937_64 rng(7);
  for (std::size_t n : {129, 200, 300, 1000, 4099, 10000}) {
    for (int rep = 0; rep < 4; ++rep) {
      const auto x = spread_values(n, false, rng);
      const std::size_t k = 8 * (n / 16);  // 129 -> 64 + 65, 200 -> 96 + 104
      EXPECT_TRUE(SameBits(pairwise_sum(x), ref_tree(x, 0, k) + ref_tree(x, k, n))) << n;
    }
  }
}

TEST(Moments, KnownSmallVectors) {
  const std::vector<double> x = {1.0, 2.0, 3.0, 4.0};
  const Moments m = moments_accumulate_dense(NumericSource::f64_slice(x));
  EXPECT_EQ(m.count, 4U);
  EXPECT_FALSE(m.has_nan);
  EXPECT_EQ(moments_mean(m), 2.5);
  EXPECT_EQ(moments_var(m, 1), 1.6666666666666667);
  EXPECT_EQ(moments_var(m, 0), 1.25);
  EXPECT_EQ(moments_std(m, 1), std::sqrt(1.6666666666666667));
  const auto [se, root_n] = moments_sem(m, 1);
  EXPECT_EQ(se, std::sqrt(1.6666666666666667) / 2.0);
  EXPECT_EQ(root_n, 2.0);

  // Bits worked out by hand with the same operation order.
  const std::vector<double> y = {1.0, 2.0, 3.0, 10.0};
  const Moments my = moments_accumulate_dense(NumericSource::f64_slice(y));
  EXPECT_EQ(moments_skew(my), 1.763632614803888);
  EXPECT_EQ(moments_kurt(my), 3.2280000000000015);

  const std::vector<std::int64_t> ints = {1, 2, 3, 4};
  const Moments mi = moments_accumulate(NumericSource::i64_slice(ints), nullptr, 0, false);
  EXPECT_EQ(moments_var(mi, 1), 1.6666666666666667);
  EXPECT_FALSE(mi.cached_sum.has_value());
}

TEST(Moments, DegenerateCounts) {
  const std::vector<double> empty;
  const std::vector<double> two = {5.0, 7.0};
  const std::uint64_t none_valid = 0;
  const Moments cases[] = {
      moments_accumulate_dense(NumericSource::f64_slice(empty)),
      moments_accumulate(NumericSource::f64_slice(two), &none_valid, 1, false),
      moments_accumulate(NumericSource::f64_slice(two), &none_valid, 1, true),
  };
  for (const Moments& m : cases) {
    EXPECT_EQ(m.count, 0U);
    EXPECT_TRUE(SameBits(moments_plain_sum(m), 0.0));
    EXPECT_TRUE(std::isnan(moments_mean(m)));
    for (std::uint64_t ddof : {0, 1, 5}) {
      EXPECT_TRUE(std::isnan(moments_var(m, ddof)));
      EXPECT_TRUE(std::isnan(moments_std(m, ddof)));
      EXPECT_TRUE(std::isnan(moments_sem(m, ddof).first));
    }
    EXPECT_TRUE(std::isnan(moments_skew(m)));
    EXPECT_TRUE(std::isnan(moments_kurt(m)));
  }

  // A plain f64 sum starts from +0.0, so negative zeros sum to +0.0.
  const std::vector<double> zeros(8, -0.0);
  EXPECT_TRUE(SameBits(moments_plain_sum(moments_accumulate(NumericSource::f64_slice(zeros), nullptr, 0, false)), 0.0));

  const std::vector<double> one = {3.5};
  const Moments m1 = moments_accumulate_dense(NumericSource::f64_slice(one));
  EXPECT_EQ(moments_var(m1, 0), 0.0);
  EXPECT_TRUE(std::isnan(moments_var(m1, 1)));

  // count == ddof gives NaN; one more divides by 1.
  const Moments m2 = moments_accumulate_dense(NumericSource::f64_slice(two));
  EXPECT_TRUE(std::isnan(moments_var(m2, 2)));
  EXPECT_EQ(moments_var(m2, 1), 2.0);
  EXPECT_TRUE(std::isnan(moments_skew(m2)));
}

TEST(Moments, FlatDataGivesZeroShape) {
  const std::vector<double> twos(5, 2.0);
  const Moments m = moments_accumulate_dense(NumericSource::f64_slice(twos));
  EXPECT_EQ(moments_var(m, 1), 0.0);
  EXPECT_TRUE(SameBits(moments_skew(m), 0.0));
  EXPECT_TRUE(SameBits(moments_kurt(m), 0.0));

  // The mean of three 0.1 is not 0.1: tiny deviations are flushed to a zero skew.
  const std::vector<double> tenths(3, 0.1);
  const Moments t = moments_accumulate_dense(NumericSource::f64_slice(tenths));
  EXPECT_NE(moments_central_sums(t, false).first, 0.0);
  EXPECT_TRUE(SameBits(moments_skew(t), 0.0));
}

TEST(Moments, DenseSkipsNaNAtItsPosition) {
  const std::vector<double> nans(10, kNaN);
  const Moments all_nan = moments_accumulate_dense(NumericSource::f64_slice(nans));
  EXPECT_EQ(all_nan.count, 0U);
  EXPECT_TRUE(all_nan.has_nan);
  ASSERT_TRUE(all_nan.cached_sum.has_value());
  EXPECT_TRUE(SameBits(*all_nan.cached_sum, 0.0));
  EXPECT_TRUE(std::isnan(moments_mean(all_nan)));

  // NaN holes are +0.0 terms at their positions: the same bits as a bitmap that marks
  // them invalid, and not the bits of the values with the holes squeezed out.
  std::mt19937_64 rng(11);
  std::vector<double> x = spread_values(1000, false, rng);
  std::vector<std::uint64_t> words(16, ~std::uint64_t{0});
  std::vector<double> squeezed;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (i % 7 == 3) {
      x[i] = kNaN;
      words[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    } else {
      squeezed.push_back(x[i]);
    }
  }
  const Moments dense = moments_accumulate_dense(NumericSource::f64_slice(x));
  const Moments bitmap = moments_accumulate(NumericSource::f64_slice(x), words.data(), words.size(), false);
  const Moments packed = moments_accumulate_dense(NumericSource::f64_slice(squeezed));
  EXPECT_TRUE(dense.has_nan);
  EXPECT_EQ(dense.count, bitmap.count);
  EXPECT_TRUE(SameBits(moments_mean(dense), moments_mean(bitmap)));
  EXPECT_TRUE(SameBits(moments_var(dense, 1), moments_var(bitmap, 1)));
  EXPECT_TRUE(SameBits(moments_skew(dense), moments_skew(bitmap)));
  EXPECT_TRUE(SameBits(moments_kurt(dense), moments_kurt(bitmap)));
  EXPECT_NE(moments_var(dense, 1), moments_var(packed, 1));

  // A NaN at a valid position is not skipped.
  const Moments valid_nan = moments_accumulate(NumericSource::f64_slice(x), nullptr, 0, false);
  EXPECT_TRUE(std::isnan(moments_mean(valid_nan)));
  EXPECT_TRUE(std::isnan(moments_var(valid_nan, 1)));
  EXPECT_TRUE(std::isnan(moments_skew(valid_nan)));
  EXPECT_TRUE(std::isnan(moments_kurt(valid_nan)));
}

TEST(Moments, MaskedSumsRunByRun) {
  // Valid runs [0, 3) and [5, 9).
  const std::vector<double> x = {0.6, 3.0, 3.0, 99.0, 99.0, 3.0, 0.6, 0.001, 0.3};
  const std::uint64_t word = 0b111100111;
  const Moments masked = moments_accumulate(NumericSource::f64_slice(x), &word, 1, true);
  const Moments flat = moments_accumulate(NumericSource::f64_slice(x), &word, 1, false);
  const double run1 = ((0.0 + x[0]) + x[1]) + x[2];
  const double run2 = (((0.0 + x[5]) + x[6]) + x[7]) + x[8];
  const double by_runs = (0.0 + run1) + run2;
  const double nine = 0.0 + ((((x[0] + x[1]) + (x[2] + 0.0)) + ((0.0 + x[5]) + (x[6] + x[7]))) + x[8]);
  ASSERT_NE(by_runs, nine);
  EXPECT_TRUE(SameBits(moments_plain_sum(masked), by_runs));
  EXPECT_TRUE(SameBits(moments_plain_sum(flat), nine));
  EXPECT_EQ(masked.count, 7U);
}

TEST(Moments, IntegerMeanSumsBlocksOf8192) {
  std::mt19937_64 rng(5);
  const std::size_t n = 20000;
  std::vector<std::int64_t> v(n);
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = static_cast<std::int64_t>(rng() >> 8) - (std::int64_t{1} << 55);
    x[i] = static_cast<double>(v[i]);
  }
  const Moments m = moments_accumulate(NumericSource::i64_slice(v), nullptr, 0, false);
  const double blocks = ((0.0 + ref_tree(x, 0, 8192)) + ref_tree(x, 8192, 16384)) + ref_tree(x, 16384, n);
  const double whole = 0.0 + ref_tree(x, 0, n);
  ASSERT_NE(blocks, whole);
  EXPECT_TRUE(SameBits(moments_mean(m), blocks / static_cast<double>(n)));
  EXPECT_TRUE(SameBits(moments_plain_sum(m), whole));
}

// Every source kind, with and without validity, masked or not, against the model.
TEST(Moments, AllSourceKindsMatchTheModel) {
  std::mt19937_64 rng(42);
  const std::size_t sizes[] = {0, 1, 7, 8, 9, 64, 127, 128, 129, 200, 1000, 8191, 8193, 20000};
  const NumericSourceKind kinds[] = {NumericSourceKind::F64Slice, NumericSourceKind::I64Slice,
                                     NumericSourceKind::F64Chunks, NumericSourceKind::I64Chunks};
  for (std::size_t n : sizes) {
    for (NumericSourceKind kind : kinds) {
      const bool integer = kind == NumericSourceKind::I64Slice || kind == NumericSourceKind::I64Chunks;
      for (int validity = 0; validity < 3; ++validity) {  // none, sparse holes, long holes
        for (bool masked : {false, true}) {
          SCOPED_TRACE(testing::Message() << "n " << n << " kind " << static_cast<int>(kind)
                                          << " validity " << validity << " masked " << masked);
          Model model;
          model.x = spread_values(n, integer, rng);
          model.integer = integer;
          model.masked = masked;
          if (validity != 0) {
            model.valid.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
              model.valid[i] = validity == 1 ? rng() % 5 != 0 : (i / 300) % 3 != 1;
            }
          }
          Source s;
          make_source(s, model, kind, rng);
          const Moments m = moments_accumulate(s.source, validity != 0 ? s.words.data() : nullptr,
                                               s.words.size(), masked);
          EXPECT_EQ(m.len, n);
          expect_matches(m, model);
          if (validity == 0 && !masked && !integer) {
            // Dense accumulation of NaN-free values: the same statistics.
            const Moments d = moments_accumulate_dense(s.source);
            EXPECT_FALSE(d.has_nan);
            EXPECT_TRUE(SameBits(moments_mean(d), model.mean()));
            EXPECT_TRUE(SameBits(moments_var(d, 1), model.var(1)));
          }
        }
      }
    }
  }
}

TEST(Moments, DenseChunksSkipNaN) {
  std::mt19937_64 rng(9);
  Model model;
  model.x = spread_values(5000, false, rng);
  for (std::size_t i = 0; i < model.x.size(); i += 13) model.x[i] = kNaN;
  model.has_nan = true;
  Source s;
  make_source(s, model, NumericSourceKind::F64Chunks, rng);
  const Moments m = moments_accumulate_dense(s.source);
  EXPECT_TRUE(m.has_nan);
  EXPECT_EQ(m.count, model.count());
  // The cached sum is the bare tree over the terms.
  EXPECT_TRUE(SameBits(*m.cached_sum, ref_tree(model.terms([](double v) { return v; }), 0, 5000)));
  EXPECT_TRUE(SameBits(moments_var(m, 1), model.var(1)));
  const auto [s2, s3] = moments_central_sums(m, false);
  const auto [w2, w3] = model.central(false);
  EXPECT_TRUE(SameBits(s2, w2));
  EXPECT_TRUE(SameBits(s3, w3));
}

TEST(SourceCursor, ReadsAcrossChunksAndBack) {
  const std::vector<std::int64_t> a = {1, 2, 3};
  const std::vector<std::int64_t> b = {(std::int64_t{1} << 53) + 1};  // rounds to nearest even
  const std::vector<std::int64_t> c = {5, 6};
  const std::vector<std::span<const std::int64_t>> chunks = {
      std::span<const std::int64_t>(), a, std::span<const std::int64_t>(), b, c};
  SourceCursor cursor{NumericSource::i64_chunks(chunks)};
  EXPECT_EQ(numeric_source_len(cursor.source), 6U);

  double out[4];
  source_cursor_read(cursor, 4, std::span<double>(out, 2));
  EXPECT_EQ(out[0], 5.0);
  EXPECT_EQ(cursor.chunk, 4U);
  source_cursor_read(cursor, 2, out);  // before the remembered chunk: search from the start
  EXPECT_EQ(out[0], 3.0);
  EXPECT_EQ(out[1], 9007199254740992.0);
  EXPECT_EQ(out[2], 5.0);
  EXPECT_EQ(out[3], 6.0);
  EXPECT_EQ(cursor.chunk, 1U);  // the chunk that held the first position read


  EXPECT_THROW(source_cursor_read(cursor, 4, std::span<double>(out, 3)), qv::Panic);
  EXPECT_THROW(source_cursor_read(cursor, 6, std::span<double>(out, 1)), qv::Panic);
  const std::vector<double> flat = {1.0, 2.0};
  SourceCursor slice{NumericSource::f64_slice(flat)};
  EXPECT_THROW(source_cursor_read(slice, 1, std::span<double>(out, 2)), qv::Panic);
}

TEST(Moments, ValidityWordsMustCoverEveryPosition) {
  const std::vector<double> x(65, 1.0);
  const std::uint64_t word = ~std::uint64_t{0};
  EXPECT_THROW(moments_accumulate(NumericSource::f64_slice(x), &word, 1, false), qv::Panic);
  const std::uint64_t two[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
  const Moments m = moments_accumulate(NumericSource::f64_slice(x), two, 2, false);
  EXPECT_EQ(m.count, 65U);
  EXPECT_EQ(m.validity, nullptr);  // all valid: the words are dropped
}

}  // namespace moments_test
