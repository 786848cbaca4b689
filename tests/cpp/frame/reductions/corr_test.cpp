// Correlation matrices of frames: column choice and refusal, the pairwise kernel's
// paths, the lazy Pearson path, Spearman and Kendall, and the method names.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "columnar/parallel_test_support.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/reductions/corr_inputs.h"
#include "frame/reductions/corr_pairs.h"
#include "frame/reductions/corr_pairwise.h"
#include "frame/reductions/corr_pearson.h"
#include "frame/reductions/corr_rank.h"
#include "frame/reductions/kendall.h"
#include "frame_test_support.h"
#include "types/index_label.h"

namespace qv::frame {
namespace {

using namespace qv::frame::testing;
using columnar::testing::ParallelGuard;
using columnar::testing::WorkerCountGuard;
using types::DType;
using types::DTypeKind;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column scalars(DTypeKind kind, std::vector<Scalar> v) { return columnar::column_new(DType(kind), std::move(v)); }

// Column-major cells of a k x k result.
std::vector<double> cells(const DataFrame& f) {
  std::vector<double> out;
  const std::uint64_t k = frame_shape(f).second;
  for (std::uint64_t j = 0; j < k; ++j) {
    for (const Scalar& v : columnar::column_values(*frame_column_at(f, j)))
      out.push_back(v.is(types::ScalarTag::Float64) ? v.as_f64() : kNaN);
  }
  return out;
}

double cell(const DataFrame& f, std::uint64_t i, std::uint64_t j) {
  return columnar::column_values(*frame_column_at(f, j))[i].as_f64();
}

void expect_bits_equal(const std::vector<double>& a, const std::vector<double>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i])) << "cell " << i;
}

TEST(CorrMinPeriods, BelowThreeMeansTwoCompleteRows) {
  // a and b share 2 complete rows, a and c only 1; d and e share 3.
  const DataFrame f = frame_of({{"a", floats({1, 2, kNaN, 4})},
                                {"b", floats({2, 5, 3, kNaN})},
                                {"c", floats({kNaN, kNaN, 1, 7})}});
  struct Case {
    std::uint64_t min_periods;
    bool ab_present;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}}) {
    SCOPED_TRACE(c.min_periods);
    const DataFrame r = frame_corr_pearson(f, c.min_periods, false);
    EXPECT_EQ(!std::isnan(cell(r, 0, 1)), c.ab_present);
    EXPECT_TRUE(std::isnan(cell(r, 0, 2)));  // one complete row
  }
  const DataFrame g = frame_of({{"d", floats({1, 2, 4, kNaN})}, {"e", floats({1, 3, 2, 5})}});
  EXPECT_FALSE(std::isnan(cell(frame_corr_pearson(g, 3, false), 0, 1)));
  EXPECT_TRUE(std::isnan(cell(frame_corr_pearson(g, 4, false), 0, 1)));
  // One row: nothing reaches two complete rows, the diagonal included.
  for (double v : cells(frame_corr_pearson(frame_of({{"x", floats({1})}, {"y", floats({2})}}), 1, false)))
    EXPECT_TRUE(std::isnan(v));
}

TEST(CorrConstantColumn, NaNInItsRowAndColumnUnderPearsonOnlyOffDiagonalOtherwise) {
  // Dense (all finite) and general (one NaN elsewhere) inputs alike.
  for (const double hole : {5.0, kNaN}) {
    const DataFrame f = frame_of({{"a", floats({1, 2, 3, 4, 5})},
                                  {"k", floats({7, 7, 7, 7, 7})},
                                  {"b", floats({2, 1, 4, 3, hole})}});
    const DataFrame p = corr_method_dispatch(f, "pearson", false);
    for (std::uint64_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(std::isnan(cell(p, i, 1))) << i;
      EXPECT_TRUE(std::isnan(cell(p, 1, i))) << i;
    }
    EXPECT_EQ(cell(p, 0, 0), 1.0);
    EXPECT_EQ(cell(p, 2, 2), 1.0);
    for (const char* method : {"spearman", "kendall"}) {
      SCOPED_TRACE(method);
      const DataFrame r = corr_method_dispatch(f, method, false);
      EXPECT_EQ(cell(r, 1, 1), 1.0);
      EXPECT_TRUE(std::isnan(cell(r, 0, 1)));
      EXPECT_TRUE(std::isnan(cell(r, 1, 2)));
    }
  }
  // Under "cov" a constant column has variance 0.
  const std::vector<double> k{3, 3, 3}, a{1, 2, 4};
  const std::vector<std::span<const double>> cols{a, k};
  const std::vector<double> m = pairwise_corr_values(cols, "cov", 1);
  EXPECT_EQ(m[3], 0.0);
  EXPECT_TRUE(std::isnan(pairwise_corr_values(cols, "Corr", 1)[0]));
}

TEST(CorrPearson, DenseAndGeneralPathsAgreeAndStayInRange) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> nd;
  std::vector<double> x(200), up(200), down(200), z(200);
  for (std::size_t i = 0; i < 200; ++i) {
    x[i] = nd(rng);
    up[i] = 3.0 * x[i] + 1e6;
    down[i] = -0.5 * x[i];
    z[i] = nd(rng);
  }
  const DataFrame dense = frame_of({{"x", floats(x)}, {"up", floats(up)}, {"down", floats(down)}, {"z", floats(z)}});
  const DataFrame r = frame_corr_pearson(dense, 1, false);
  EXPECT_NEAR(cell(r, 0, 1), 1.0, 1e-12);
  EXPECT_LE(cell(r, 0, 1), 1.0);
  EXPECT_NEAR(cell(r, 0, 2), -1.0, 1e-12);
  EXPECT_GE(cell(r, 0, 2), -1.0);
  // The same values with an infinity in a fifth column take the general path; the other
  // pairs agree, and the infinity is a missing value for its column.
  std::vector<double> w = z;
  w[0] = kInf;
  const DataFrame general = frame_of({{"x", floats(x)}, {"up", floats(up)}, {"down", floats(down)}, {"z", floats(z)},
                                      {"w", floats(w)}});
  const DataFrame g = frame_corr_pearson(general, 1, false);
  for (std::uint64_t i = 0; i < 4; ++i) {
    for (std::uint64_t j = 0; j < 4; ++j) EXPECT_NEAR(cell(g, i, j), cell(r, i, j), 1e-12);
  }
  std::vector<double> z_rest(z.begin() + 1, z.end()), x_rest(x.begin() + 1, x.end());
  const DataFrame rest = frame_of({{"x", floats(x_rest)}, {"z", floats(z_rest)}});
  EXPECT_NEAR(cell(g, 0, 4), cell(frame_corr_pearson(rest, 1, false), 0, 1), 1e-12);
}

TEST(CorrPairwise, PathsAgreeOnTheValuesTheyShare) {
  // Shared-missing rows, then one extra NaN that sends the matrix pairwise.
  const std::vector<double> a{1, kNaN, 3, 4, 8}, b{2, kNaN, 1, 7, 1}, b2{2, kNaN, 1, 7, kNaN};
  const std::vector<double> a4{1, 3, 4, 8}, b4{2, 1, 7, 1};
  const std::vector<std::span<const double>> shared{a, b}, dense{a4, b4}, mixed{a, b2};
  for (const char* op : {"corr", "cov"}) {
    SCOPED_TRACE(op);
    EXPECT_NEAR(pairwise_corr_values(shared, op, 1)[1], pairwise_corr_values(dense, op, 1)[1], 1e-12);
  }
  const std::vector<double> a3{1, 3, 4}, b3{2, 1, 7};
  const std::vector<std::span<const double>> three{a3, b3};
  EXPECT_NEAR(pairwise_corr_values(mixed, "corr", 1)[1], pairwise_corr_values(three, "corr", 1)[1], 1e-12);
  // No rows: all NaN; no columns: nothing.
  const std::vector<double> none;
  const std::vector<std::span<const double>> empty_rows{none, none};
  for (double v : pairwise_corr_values(empty_rows, "corr", 1)) EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(pairwise_corr_matrix(0, {}, "corr", 1).empty());
}

TEST(CorrInputs, TextColumnsAreRefusedByTheirFirstPresentValue) {
  struct Case {
    std::vector<Scalar> values;
    std::string shown;
  };
  const std::vector<Case> cases{
      {{Scalar::null(), Scalar::utf8("abc")}, "abc"},
      {{Scalar::float64(kNaN), Scalar::utf8("1.5")}, "1.5"},
      {{Scalar::null(), Scalar::null()}, ""},
  };
  for (const Case& c : cases) {
    const DataFrame f = frame_of({{"n", floats({1, 2})}, {"s", scalars(DTypeKind::Utf8, c.values)}});
    EXPECT_EQ(rejection_of([&] { corr_method_dispatch(f, "pearson", false); }),
              "could not convert string to float: '" + c.shown + "'");
    for (const char* method : {"spearman", "kendall"})
      EXPECT_EQ(rejection_of([&] { corr_method_dispatch(f, method, false); }),
                "could not convert string to float: '" + c.shown + "'");
    // numeric_only leaves the text column out.
    EXPECT_EQ(names_of(corr_method_dispatch(f, "pearson", true)), (NameList{"n"}));
  }
}

TEST(CorrInputs, ColumnSelectionAndConversion) {
  const DataFrame f = frame_of({
      {"i", ints({1, 2, 3})},
      {"b", columnar::column_from_bool_vec({1, 0, 1})},
      {"bm", scalars(DTypeKind::Bool, {Scalar::boolean(true), Scalar::null(), Scalar::boolean(false)})},
      {"td", scalars(DTypeKind::Timedelta64, {Scalar::timedelta64(5), Scalar::timedelta64(INT64_MIN),
                                              Scalar::timedelta64(7)})},
      {"dt", scalars(DTypeKind::Datetime64, {Scalar::datetime64(1), Scalar::datetime64(2), Scalar::datetime64(3)})},
      {"f", floats({0.5, kNaN, 2.5})},
  });
  const std::vector<std::uint64_t> pos = corr_numeric_positions(f);
  EXPECT_EQ(pos, (std::vector<std::uint64_t>{0, 1, 3, 5}));
  EXPECT_EQ(corr_column_names(f, pos), (std::vector<std::string>{"i", "b", "td", "f"}));
  const F64Values td = column_as_f64(*frame_column_at(f, 3), 3);
  EXPECT_EQ(td.span()[0], 5.0);
  EXPECT_TRUE(std::isnan(td.span()[1]));
  const F64Values b = column_as_f64(*frame_column_at(f, 1), 3);
  EXPECT_EQ(std::vector<double>(b.span().begin(), b.span().end()), (std::vector<double>{1, 0, 1}));
  // A nullable Bool column with a missing row takes part, the row being NaN.
  const DataFrame nb = frame_of({{"nb", scalars(DTypeKind::BoolNullable, {Scalar::boolean(true), Scalar::null(),
                                                                         Scalar::boolean(false), Scalar::boolean(true)})},
                                 {"x", floats({2, 9, 1, 3})}});
  EXPECT_EQ(corr_numeric_positions(nb), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_TRUE(std::isnan(column_as_f64(*frame_column_at(nb, 0), 4).span()[1]));
  EXPECT_NEAR(cell(corr_method_dispatch(nb, "pearson", false), 0, 1), std::sqrt(3.0) / 2.0, 1e-12);
  // A dense float column lends its buffer.
  const Column dense = floats({1, 2, 3});
  EXPECT_EQ(column_shared_f64(dense, 3).buffer->data(), columnar::column_f64_slice(dense)->data());
  // Datetime-only frames give an empty result either way.
  const DataFrame dt = frame_of({{"dt", *frame_column_at(f, 4)}});
  EXPECT_EQ(frame_shape(corr_method_dispatch(dt, "pearson", false)), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

TEST(CorrResultFrame, RowsCarryTheTypedColumnLabels) {
  std::vector<std::pair<std::string, Column>> pairs{
      {"0", floats({1, 2, 3})}, {"1", floats({3, 1, 2})}, {"2", floats({2, 2, 5})}};
  DataFrame f = frame_from_store(index::default_range_index(3), std::nullopt, column_store_from_pairs(pairs),
                                 {"0", "1", "2"}, std::nullopt);
  f.columns = column_labels_range(0, 3);
  for (const char* method : {"pearson", "spearman", "kendall"}) {
    SCOPED_TRACE(method);
    const DataFrame r = corr_method_dispatch(f, method, false);
    ASSERT_EQ(index::index_len(r.index), 3u);
    for (const IndexLabel& l : index::index_values_slice(r.index)) EXPECT_TRUE(l.is(types::IndexLabelKind::Int64));
    for (const IndexLabel& l : frame_column_labels(r)) EXPECT_TRUE(l.is(types::IndexLabelKind::Int64));
  }
  // With a text column left out, the rows still hold the integer labels 0 and 2.
  pairs[1].second = scalars(DTypeKind::Utf8, {Scalar::utf8("x"), Scalar::utf8("y"), Scalar::utf8("z")});
  DataFrame g = frame_from_store(index::default_range_index(3), std::nullopt, column_store_from_pairs(pairs),
                                 {"0", "1", "2"}, std::nullopt);
  g.columns = column_labels_range(0, 3);
  const DataFrame r = corr_method_dispatch(g, "pearson", true);
  const auto labels = index::index_values_slice(r.index);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_TRUE(labels[0].is(types::IndexLabelKind::Int64));
  EXPECT_EQ(labels[1].as_int64(), 2);
  EXPECT_EQ(names_of(r), (NameList{"0", "2"}));
  EXPECT_EQ(frame_column_labels(r)[1].as_int64(), 2);
  // Two columns named alike stay two rows and two columns, each with its own values.
  const DataFrame twins = frame_of({{"a", floats({1, 2, 3})}, {"a", floats({3, 1, 2})}});
  const DataFrame t = corr_method_dispatch(twins, "kendall", false);
  EXPECT_EQ(names_of(t), (NameList{"a", "a"}));
  EXPECT_EQ(index_texts(t.index), (std::vector<std::string>{"a", "a"}));
  EXPECT_NEAR(cell(t, 0, 1), -1.0 / 3.0, 1e-15);
}

TEST(CorrMethod, NamesAreComparedByteForByte) {
  const DataFrame f = frame_of({{"a", floats({1, 2, 3})}, {"b", floats({1, 3, 2})}});
  for (const std::string m : {"Pearson", " spearman", "kendall ", "KENDALL", ""})
    EXPECT_EQ(rejection_of([&] { corr_method_dispatch(f, m, false); }), "unsupported correlation method: '" + m + "'");
}

TEST(CorrKendall, KernelsAgreeWithTheGeneralRoutine) {
  struct Case {
    std::vector<double> x, y;
    double tau;
  };
  const std::vector<Case> cases{
      {{1, 2, 3}, {3, 1, 2}, -1.0 / 3.0},
      {{1, 2, 3, 4}, {1, 2, 3, 4}, 1.0},
      {{1, 2, 3, 4}, {4, 3, 2, 1}, -1.0},
      {{0.5, -2, 9, 3, 7}, {1, 4, 2, 8, 6}, 0.0},
  };
  for (const Case& c : cases) {
    const auto ox = kendall_order(c.x), oy = kendall_order(c.y);
    ASSERT_TRUE(ox && oy);
    std::vector<std::uint32_t> ranks(oy->size());
    for (std::size_t j = 0; j < ranks.size(); ++j) ranks[(*oy)[j]] = static_cast<std::uint32_t>(j);
    const KendallTau t = kendall_tau_from_ranks(*ox, ranks);
    ASSERT_TRUE(t.ok);
    EXPECT_NEAR(t.tau, c.tau, 1e-15);
    EXPECT_NEAR(*kendall_tau_no_ties(c.x, c.y), c.tau, 1e-15);
    EXPECT_NEAR(corr_kendall_pairs(c.x, c.y), c.tau, 1e-15);
    const DataFrame f = frame_of({{"x", floats(c.x)}, {"y", floats(c.y)}});
    EXPECT_NEAR(cell(corr_method_dispatch(f, "kendall", false), 0, 1), c.tau, 1e-15);
  }
  // Ties or a NaN: no order, and the pair is tau-b over the complete rows.
  EXPECT_FALSE(kendall_order(std::vector<double>{1, 2, 2}));
  EXPECT_FALSE(kendall_tau_no_ties(std::vector<double>{1, 2, 2}, std::vector<double>{1, 2, 3}));
  const DataFrame ties = frame_of({{"x", floats({1, 2, 2, 3})}, {"y", floats({1, 3, 2, 4})}});
  EXPECT_NEAR(cell(corr_method_dispatch(ties, "kendall", false), 0, 1), 5.0 / std::sqrt(30.0), 1e-15);
  const KendallTau bad = kendall_tau_from_ranks(std::vector<std::uint32_t>{0, 1}, std::vector<std::uint32_t>{0, 5});
  EXPECT_FALSE(bad.ok);
  // Large permutations: the block tree against a plain inversion count.
  std::mt19937_64 rng(9);
  std::vector<double> x(1000), y(1000);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<double>(rng() % 1000000) + i * 1e-3;
    y[i] = static_cast<double>(rng() % 1000000) + i * 1e-3;
  }
  EXPECT_NEAR(*kendall_tau_no_ties(x, y), corr_kendall_pairs(x, y), 1e-12);
}

TEST(CorrSpearman, RanksAverageTiesAndMissingRowsGoPairwise) {
  EXPECT_EQ(average_ranks(std::vector<double>{3, 1, 3, 2}), (std::vector<double>{3.5, 1, 3.5, 2}));
  const DataFrame f = frame_of({{"a", floats({1, 2, 2})}, {"b", floats({1, 2, 3})}});
  const double rho = cell(corr_method_dispatch(f, "spearman", false), 0, 1);
  EXPECT_LT(rho, 1.0);
  EXPECT_NEAR(rho, std::sqrt(3.0) / 2.0, 1e-15);
  // A missing row: the pair is computed on the rows both sides hold; the others stay.
  const DataFrame g = frame_of({{"a", floats({1, 2, 3, 4})}, {"b", floats({4, kNaN, 2, 1})}, {"c", floats({1, 3, 2, 4})}});
  const DataFrame r = corr_method_dispatch(g, "spearman", false);
  EXPECT_NEAR(cell(r, 0, 1), -1.0, 1e-15);
  EXPECT_NEAR(cell(r, 0, 2), 0.8, 1e-15);
  // A single column, even without values: the 1 x 1 result 1.0.
  for (const char* method : {"spearman", "kendall"})
    EXPECT_EQ(cell(corr_method_dispatch(frame_of({{"a", floats({kNaN})}}), method, false), 0, 0), 1.0);
  // Timedeltas rank by their nanoseconds.
  const DataFrame t = frame_of({{"t", scalars(DTypeKind::Timedelta64, {Scalar::timedelta64(3), Scalar::timedelta64(1),
                                                                      Scalar::timedelta64(2)})},
                                {"x", floats({30, 10, 20})}});
  EXPECT_NEAR(cell(corr_method_dispatch(t, "spearman", false), 0, 1), 1.0, 1e-15);
  EXPECT_NEAR(cell(corr_method_dispatch(t, "kendall", false), 0, 1), 1.0, 1e-15);
}

// Frames big enough for every threaded way: serial and threaded runs agree bit for bit.
TEST(CorrParallel, SerialEqualsThreadedBitForBit) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> nd;
  const auto frame_with = [&](std::uint64_t k, std::uint64_t n, bool hole, bool constant, bool shared = false) {
    std::vector<std::pair<std::string, Column>> pairs;
    for (std::uint64_t c = 0; c < k; ++c) {
      std::vector<double> v(n);
      for (auto& x : v) x = nd(rng) * 1e3 + 1e5;
      if (hole && c == 1) v[7] = kNaN;
      if (shared) v[11] = v[n - 1] = kNaN;
      if (constant && c == 2) std::fill(v.begin(), v.end(), 4.0);
      pairs.emplace_back("c" + std::to_string(c), floats(std::move(v)));
    }
    return frame_of(std::move(pairs));
  };
  struct Case {
    const char* what;
    DataFrame frame;
    const char* method;
  };
  const std::vector<Case> cases{
      {"pearson lazy dense", frame_with(8, 140000, false, false), "pearson"},
      {"pearson gram", frame_with(8, 140000, false, true), "pearson"},
      {"pearson shared missing", frame_with(6, 60000, false, false, true), "pearson"},
      {"pearson pairwise", frame_with(6, 60000, true, false), "pearson"},
      {"spearman dense gram", frame_with(8, 40000, false, false), "spearman"},
      {"spearman pairs", frame_with(4, 200000, false, false), "spearman"},
      {"kendall pairs", frame_with(8, 3000, false, false), "kendall"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> serial;
    {
      WorkerCountGuard one(1);
      serial = cells(corr_method_dispatch(c.frame, c.method, false));
    }
    std::vector<double> threaded;
    {
      ParallelGuard four(4);
      threaded = cells(corr_method_dispatch(c.frame, c.method, false));
    }
    expect_bits_equal(serial, threaded);
    {
      WorkerCountGuard three(3);
      expect_bits_equal(serial, cells(corr_method_dispatch(c.frame, c.method, false)));
    }
  }
}

}  // namespace
}  // namespace qv::frame
