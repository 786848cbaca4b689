#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "frame/select/reindex_fill.h"
#include "frame/select/reindex_rows.h"
#include "index/index_build.h"
#include "types/scalar_display.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace reindex_rows_test_local {

using namespace reindex;  // NOLINT
using testing::ints;
using testing::kNaN;
using testing::rejection_of;
using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;
using Labels = std::vector<IndexLabel>;

IndexLabel i(std::int64_t v) { return IndexLabel::int64(v); }
IndexLabel f(double v) { return IndexLabel::float64(v); }
IndexLabel s(const char* t) { return IndexLabel::utf8(t); }

DataFrame frame_over(Index rows, std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  for (const auto& p : pairs) names.push_back(p.first);
  return frame_from_store(std::move(rows), std::nullopt, column_store_from_pairs(std::move(pairs)), std::move(names),
                          std::nullopt);
}

// Cells of column j as texts, "NA" for a missing one.
std::vector<std::string> cells(const DataFrame& frame, std::uint64_t j) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(*frame_column_at(frame, j))) {
    out.push_back(v.is_missing() ? "NA" : types::scalar_fmt(v));
  }
  return out;
}

std::vector<std::string> positions(const RowIndexer& indexer) {
  std::vector<std::string> out;
  for (const auto& e : indexer) out.push_back(e ? std::to_string(*e) : "-");
  return out;
}

using Texts = std::vector<std::string>;

Index typed(std::vector<std::int64_t> values) {
  return index::index_from_storage(index::IndexLabels::from_int64_values(std::move(values)));
}

TEST(ReindexRows, ValuesDtypesAndName) {
  Index rows = index::index_new({s("a"), s("b"), s("c")});
  rows.set_name(index::label_name_from_str("key"));
  const DataFrame frame = frame_over(
      rows, {{"n", ints({1, 2, 3})},
             {"x", columnar::column_from_f64_vec({0.5, kNaN, 2.5})},
             {"t", columnar::column_from_datetime_vec({10, 20, 30})},
             {"u", columnar::column_from_scalars({Scalar::utf8("p"), Scalar::utf8("q"), Scalar::utf8("r")})},
             {"s", columnar::column_with_utf8_flag(
                       columnar::column_from_scalars({Scalar::utf8("p"), Scalar::utf8("q"), Scalar::utf8("r")}))}});
  Index target = index::index_new({s("c"), s("z"), s("b"), s("a")});
  target.set_name(index::label_name_from_str("other"));
  const DataFrame out = frame_reindex_rows(frame, target);
  EXPECT_EQ(testing::index_texts(out.index), (Texts{"c", "z", "b", "a"}));
  ASSERT_TRUE(out.index.name().has_value());
  EXPECT_EQ(testing::names_of(out), (Texts{"n", "x", "t", "u", "s"}));
  EXPECT_FALSE(frame_column_at(out, 3)->utf8_flag());
  EXPECT_TRUE(frame_column_at(out, 4)->utf8_flag());  // a "string" column stays one
  EXPECT_EQ(testing::kind_at(out, 0), DTypeKind::Float64);  // widened by the absent row
  EXPECT_EQ(cells(out, 0), (Texts{"3", "NA", "2", "1"}));
  EXPECT_EQ(cells(out, 1), (Texts{"2.5", "NA", "NA", "0.5"}));
  EXPECT_EQ(testing::kind_at(out, 2), DTypeKind::Datetime64);
  const Scalar& nat = columnar::column_values(*frame_column_at(out, 2))[1];
  EXPECT_TRUE(nat.is_missing());
  if (nat.is(types::ScalarTag::Null)) {
    EXPECT_EQ(nat.null_kind(), types::NullKind::NaT);
  }
  EXPECT_EQ(testing::kind_at(out, 3), DTypeKind::Utf8);
  EXPECT_EQ(cells(out, 3), (Texts{"r", "NA", "q", "p"}));

  // Every label present: Int64 stays Int64.
  const DataFrame same = frame_reindex_rows(frame, index::index_new({s("b"), s("a")}));
  EXPECT_EQ(testing::kind_at(same, 0), DTypeKind::Int64);
  EXPECT_EQ(testing::column_values(same, 0), (std::vector<std::int64_t>{2, 1}));
}

TEST(ReindexRows, UnitRangeSourceTakesOnlyInt64Labels) {
  const DataFrame frame = frame_over(index::index_from_unit_range(5, 3), {{"n", ints({50, 60, 70})}});
  const DataFrame out = frame_reindex_rows(frame, index::index_new({i(7), f(6.0), i(4), i(5), s("5")}));
  EXPECT_EQ(cells(out, 0), (Texts{"70", "NA", "NA", "50", "NA"}));
  // Repeated targets repeat rows.
  const DataFrame twice = frame_reindex_rows(frame, index::index_from_unit_range(6, 1));
  EXPECT_EQ(testing::column_values(twice, 0), (std::vector<std::int64_t>{60}));
}

TEST(ReindexRows, Errors) {
  const DataFrame dup = frame_over(index::index_new({i(1), i(1)}), {{"n", ints({1, 2})}});
  EXPECT_EQ(rejection_of([&] { frame_reindex_rows(dup, index::index_new({})); }),
            "reindex cannot handle duplicate index labels");
  EXPECT_EQ(rejection_of([&] { frame_reindex_rows_fill(dup, {}, Scalar::int64(0)); }),
            "reindex cannot handle duplicate index labels");
  EXPECT_EQ(rejection_of([&] { frame_reindex_rows_with_method(dup, {i(1)}, "pad", std::nullopt, std::nullopt); }),
            "reindex cannot handle duplicate index labels");

  DataFrame strict = frame_over(index::index_new({i(1), i(2)}), {{"n", ints({1, 2})}});
  strict.allows_duplicate_labels = false;
  EXPECT_EQ(rejection_of([&] { frame_reindex_rows(strict, index::index_new({i(2), i(2)})); }),
            "reindex: duplicate labels are present");
  EXPECT_EQ(rejection_of([&] { frame_reindex_rows_fill(strict, {i(2), i(2)}, Scalar::int64(0)); }),
            "reindex: duplicate labels are present");
  strict.allows_duplicate_labels = true;
  EXPECT_EQ(testing::column_values(frame_reindex_rows(strict, index::index_new({i(2), i(2)})), 0),
            (std::vector<std::int64_t>{2, 2}));
}

TEST(ReindexRows, ParallelMatchesSerial) {
  // 4 columns x 70,000 rows passes the threaded gate.
  const std::int64_t n = 70000;
  std::vector<std::int64_t> a(n);
  std::vector<double> b(n);
  for (std::int64_t k = 0; k < n; ++k) {
    a[k] = k * 3;
    b[k] = k % 7 == 0 ? kNaN : 0.5 * k;
  }
  const DataFrame frame = frame_over(index::default_range_index(n),
                                     {{"a", ints(a)}, {"b", columnar::column_from_f64_vec(b)}, {"c", ints(a)},
                                      {"d", columnar::column_from_f64_vec(b)}});
  Labels target;
  for (std::int64_t k = n + 5; k-- > -5;) target.push_back(i(k));
  const DataFrame par = frame_reindex_rows(frame, index::index_new(target));
  const DataFrame one = frame_reindex_rows(frame_over(index::default_range_index(n), {{"a", ints(a)}}),
                                           index::index_new(target));
  EXPECT_EQ(cells(par, 0), cells(one, 0));
  EXPECT_EQ(cells(par, 0), cells(par, 2));
  EXPECT_EQ(cells(par, 1), cells(par, 3));
  EXPECT_EQ(cells(par, 1)[5], "34999.5");
  EXPECT_EQ(cells(par, 0)[0], "NA");
}

TEST(ReindexIndexers, IntRangeAndDirect) {
  // Affine source 10, 13, 16, 19.
  const Index affine = index::index_from_storage(*index::affine_int64_storage(10, 3, 4));
  const auto by_range = int_range_indexer(affine, typed({16, 11, 19, 22, 10}));
  ASSERT_TRUE(by_range.has_value());
  EXPECT_EQ(positions(*by_range), (Texts{"2", "-", "3", "-", "0"}));
  // Overflowing differences are absent, not wrapped.
  const auto far = int_range_indexer(index::index_from_unit_range(5, 3),
                                     typed({std::numeric_limits<std::int64_t>::min(), 6}));
  ASSERT_TRUE(far.has_value());
  EXPECT_EQ(positions(*far), (Texts{"-", "1"}));
  EXPECT_FALSE(int_range_indexer(affine, index::index_new({s("a")})).has_value());

  const Labels src{i(4), i(2), i(4), i(7)};
  const auto direct = int64_direct_indexer(src, Labels{i(4), f(2.0), i(3), i(8), s("x")});
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(positions(*direct), (Texts{"0", "1", "-", "-", "-"}));
  EXPECT_EQ(positions(*int64_direct_indexer({}, Labels{i(1)})), (Texts{"-"}));
  EXPECT_FALSE(int64_direct_indexer(Labels{i(0), f(1.0)}, Labels{i(0)}).has_value());
  EXPECT_FALSE(int64_direct_indexer(Labels{i(0), i(16777216)}, Labels{i(0)}).has_value());
  EXPECT_FALSE(int64_direct_indexer(Labels{i(0), i(40)}, Labels{i(0)}).has_value());  // sparse
  Labels wide(1048576, i(0));
  wide.back() = i(16777215);
  EXPECT_TRUE(int64_direct_indexer(wide, Labels{i(16777215)}).has_value());
  EXPECT_EQ(positions(*int64_direct_indexer(wide, Labels{i(16777215)})), (Texts{"1048575"}));
}

TEST(ReindexRowsFill, FillValueKeepsDtypeFamily) {
  const DataFrame frame = frame_over(index::index_new({s("a"), s("b")}),
                                     {{"x", columnar::column_from_f64_vec({1.5, 2.5})},
                                      {"u", columnar::column_from_scalars({Scalar::utf8("p"), Scalar::utf8("q")})},
                                      {"n", ints({1, 2})}});
  const DataFrame out = frame_reindex_rows_fill(frame, {s("z"), s("b")}, Scalar::int64(0));
  EXPECT_EQ(testing::index_texts(out.index), (Texts{"z", "b"}));
  EXPECT_EQ(testing::kind_at(out, 0), DTypeKind::Float64);
  EXPECT_EQ(cells(out, 0), (Texts{"0", "2.5"}));
  EXPECT_EQ(cells(out, 1), (Texts{"0", "q"}));
  EXPECT_EQ(columnar::column_values(*frame_column_at(out, 1))[0].tag(), types::ScalarTag::Int64);
  EXPECT_EQ(testing::kind_at(out, 2), DTypeKind::Int64);
  EXPECT_EQ(testing::column_values(out, 2), (std::vector<std::int64_t>{0, 2}));

  // Every value the fill: still Float64.
  const DataFrame only_fill = frame_reindex_rows_fill(frame, {s("y")}, Scalar::int64(0));
  EXPECT_EQ(testing::kind_at(only_fill, 0), DTypeKind::Float64);
  const DataFrame empty = frame_reindex_rows_fill(frame, {}, Scalar::int64(0));
  EXPECT_EQ(testing::names_of(empty), (Texts{"x", "u", "n"}));
  EXPECT_EQ(frame_row_count(empty), 0U);
}


// The filled indexer of the method over source and target labels, or the rejection text.
std::string filled(const Labels& src, const Labels& tgt, const char* method, std::optional<std::uint64_t> limit = {},
                   std::optional<std::vector<double>> tolerance = {}) {
  try {
    const Index source = index::index_new(src);
    const Index target = index::index_new(tgt);
    std::string out;
    for (const auto& p : positions(index_get_indexer_with_method(source, target, method, limit, tolerance))) {
      out += (out.empty() ? "" : " ") + p;
    }
    return out;
  } catch (const FrameError& e) {
    return e.text();
  }
}

TEST(ReindexFill, MethodsLimitsAndTolerance) {
  constexpr auto none = std::nullopt;
  const char* const kMono = "index must be monotonic increasing or decreasing";
  const char* const kNearest = "reindex method 'nearest' needs a numeric index";
  struct Case {
    Labels src, tgt;
    const char* method;
    std::optional<std::uint64_t> limit;
    std::optional<std::vector<double>> tolerance;
    std::string want;
  };
  const std::vector<Case> cases{
      // Ties go to the larger label, with or without a limit.
      {{i(1), i(3)}, {i(2)}, "nearest", none, none, "1"},
      {{i(1), i(3)}, {i(2)}, "nearest", 5, none, "1"},
      {{i(1), i(3), i(10)}, {i(0), i(4), i(8), i(1)}, "nearest", none, none, "0 1 2 0"},
      {{i(3), i(1)}, {i(2)}, "pad", none, none, "0"},
      {{i(3), i(1)}, {i(2)}, "backfill", none, none, "1"},
      {{i(3), i(1)}, {i(4), i(0)}, "ffill", none, none, "- 1"},
      {{i(0), i(10)}, {i(1), i(2), i(3)}, "pad", 1, none, "0 - -"},
      {{i(0), i(10)}, {i(1), i(2), i(3)}, "bfill", 2, none, "- 1 1"},
      {{i(0), i(10)}, {i(0), i(1), i(10)}, "pad", 0, none, "0 - 1"},
      {{i(0), i(10)}, {i(1), i(2)}, "pad", none, std::vector<double>{1.0, 1.5}, "0 -"},
      {{i(0), i(10)}, {i(0)}, "pad", none, std::vector<double>{kNaN}, "-"},
      {{i(0), i(10)}, {i(1), i(9)}, "nearest", none, std::vector<double>{1.0}, "0 1"},
      {{f(1.0), f(2.0)}, {f(kNaN), f(1.4)}, "nearest", none, none, "- 0"},
      {{i(0), i(10)}, {IndexLabel::null(), f(kNaN)}, "pad", none, none, "- -"},
      {{s("a"), s("c")}, {s("b")}, "nearest", none, none, kNearest},
      {{s("a"), s("c")}, {s("b")}, "nearest", 3, none, "1"},
      {{s("a"), s("c")}, {s("b")}, "pad", none, none, "0"},
      {{s("a"), s("c")}, {s("b")}, "pad", none, std::vector<double>{1.0},
       "reindex tolerance needs a numeric or datetime index"},
      {{i(1), i(3)}, {s("b")}, "nearest", none, none, kNearest},
      {{i(1), i(3), i(2)}, {i(0)}, "pad", none, none, kMono},
      {{i(1), i(3), i(2)}, {i(0)}, "bfill", none, none, kMono},
      {{i(1), i(3), i(2)}, {i(0)}, "nearest", none, none, kMono},
      {{i(1), i(3), i(2)}, {i(0)}, "nearest", 1, none, kMono},
      {{i(1), i(3)}, {i(2)}, "Pad", none, none, "unsupported reindex method: 'Pad'"},
      {{}, {i(2)}, "nearest", none, none, "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filled(c.src, c.tgt, c.method, c.limit, c.tolerance), c.want) << c.method;
  }
}

TEST(ReindexFill, LabelDistance) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(label_distance(i(big), i(-big)), 2.0 * static_cast<double>(big));  // no overflow
  EXPECT_EQ(label_distance(IndexLabel::datetime64(50), i(20)), 30.0);
  EXPECT_EQ(label_distance(f(1.5), i(3)), 1.5);
  EXPECT_TRUE(std::isnan(*label_distance(f(kNaN), i(3))));
  EXPECT_FALSE(label_distance(IndexLabel::datetime64(types::kNaT), i(3)).has_value());
  EXPECT_FALSE(label_distance(s("a"), i(3)).has_value());
}

TEST(ReindexFill, FrameWithMethod) {
  Index rows = index::index_new({i(0), i(10), i(20)});
  rows.set_name(index::label_name_from_str("k"));
  const DataFrame frame = frame_over(rows, {{"n", ints({1, 2, 3})}});
  const DataFrame out = frame_reindex_rows_with_method(frame, {i(5), i(10), i(25), i(-1)}, "pad", std::nullopt,
                                                       std::nullopt);
  EXPECT_EQ(testing::index_texts(out.index), (Texts{"5", "10", "25", "-1"}));
  ASSERT_TRUE(out.index.name().has_value());
  EXPECT_EQ(cells(out, 0), (Texts{"1", "2", "3", "NA"}));
  EXPECT_EQ(testing::kind_at(out, 0), DTypeKind::Float64);
  // Unit range source: the arithmetic exact rule, then the fill.
  const DataFrame ranged = frame_over(index::index_from_unit_range(0, 3), {{"n", ints({1, 2, 3})}});
  const DataFrame back = frame_reindex_rows_with_method(ranged, {i(2), i(1), i(0)}, "bfill", std::nullopt,
                                                        std::nullopt);
  EXPECT_EQ(testing::kind_at(back, 0), DTypeKind::Int64);
  EXPECT_EQ(testing::column_values(back, 0), (std::vector<std::int64_t>{3, 2, 1}));
  EXPECT_EQ(rejection_of([&] {
              frame_reindex_rows_with_method(frame, {i(1)}, "Pad", std::nullopt, std::nullopt);
            }),
            "unsupported reindex method: 'Pad'");
}

}  // namespace reindex_rows_test_local
}  // namespace
}  // namespace qv::frame
