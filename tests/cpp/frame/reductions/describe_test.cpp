#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "columnar/parallel_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "frame/reductions/describe.h"
#include "frame/reshape/frame_transpose.h"
#include "index/multi_index.h"
#include "types/dtype.h"

namespace qv::frame {
namespace describe_test_local {

using testing::kNaN;
using types::DType;
using types::DTypeKind;
using types::NullKind;
using types::Scalar;

constexpr std::uint64_t kNegZero = 0x8000000000000000;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column typed(DTypeKind kind, std::vector<Scalar> v) { return columnar::column_new(DType(kind), std::move(v)); }
Column texts(std::vector<std::optional<std::string>> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(t ? Scalar::utf8(*t) : Scalar::null());
  return typed(DTypeKind::Utf8, std::move(s));
}

// Cell (row i) of column j as a float: missing is NaN.
double cell(const DataFrame& f, std::uint64_t j, std::uint64_t i) {
  const Scalar& v = columnar::column_values(*frame_column_at(f, j))[i];
  return v.is(types::ScalarTag::Float64) ? v.as_f64() : kNaN;
}
std::vector<double> cells(const DataFrame& f, std::uint64_t j) {
  std::vector<double> out;
  for (std::uint64_t i = 0; i < frame_row_count(f); ++i) out.push_back(cell(f, j, i));
  return out;
}
// NaN equals NaN; otherwise exact.
void expect_cells(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << i;
    } else {
      EXPECT_EQ(got[i], want[i]) << i;
    }
  }
}
std::vector<std::string> summary_texts(const DataFrame& f, std::uint64_t j) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(*frame_column_at(f, j))) out.push_back(testing::cell_text(v));
  return out;
}

const std::vector<std::string> kDefaultRows{"count", "mean", "std", "min", "25%", "50%", "75%", "max"};
const std::vector<double> kQuartiles{0.25, 0.5, 0.75};

TEST(DescribeNumeric, StatisticsOfOneColumnOnBothRoutes) {
  struct Case {
    const char* what;
    Column column;
    std::vector<double> want;
  };
  const std::vector<Case> cases{
      {"ints", testing::ints({1, 2, 3, 4}), {4, 2.5, 1.2909944487358056, 1, 1.75, 2.5, 3.25, 4}},
      {"floats with NaN", floats({1.0, kNaN, 3.0}), {2, 2, 1.4142135623730951, 1, 1.5, 2, 2.5, 3}},
      {"one value", floats({7.0}), {1, 7, kNaN, 7, 7, 7, 7, 7}},
      {"no values", floats({kNaN, kNaN}), {0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
      {"nullable ints", typed(DTypeKind::Int64Nullable, {Scalar::int64(4), Scalar::null(), Scalar::int64(2)}),
       {2, 3, 1.4142135623730951, 2, 2.5, 3, 3.5, 4}},
      {"negative zero", floats({0.0, -0.0, 1.0, 2.0}), {4, 0.75, 0.9574271077563381, -0.0, 0, 0.5, 1.25, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DataFrame f = testing::frame_of({{"x", c.column}});
    const DataFrame d = describe_numeric_default(f);
    const DataFrame p = describe_numeric_percentiles(f, kQuartiles);
    EXPECT_EQ(testing::index_texts(d.index), kDefaultRows);
    EXPECT_EQ(testing::index_texts(p.index), kDefaultRows);
    expect_cells(cells(d, 0), c.want);
    expect_cells(cells(p, 0), c.want);
  }
}

TEST(DescribeNumeric, ZeroSignsFollowTheStableOrder) {
  // Equal zeros keep their row order: the first of them is the minimum.
  const std::vector<std::pair<std::vector<double>, std::uint64_t>> cases{
      {{-0.0, 0.0, 1.0}, kNegZero},
      {{0.0, -0.0, 1.0}, 0},
  };
  for (const auto& [values, min_bits] : cases) {
    const DataFrame f = testing::frame_of({{"x", floats(values)}});
    for (const DataFrame& d : {describe_numeric_default(f), describe_numeric_percentiles(f, {})}) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(cell(d, 0, 3)), min_bits);
    }
  }
}

TEST(DescribeNumeric, KeepsNumericColumnsWithTheirLabelsAndDtypes) {
  const DataFrame f = testing::frame_of({
      {"flag", columnar::column_from_bool_vec({1, 0})},
      {"n", typed(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null()})},
      {"s", texts({"a", "b"})},
      {"i", testing::ints({3, 5})},
      {"when", columnar::column_from_datetime_vec({1, 2})},
      {"f", floats({0.5, 1.5})},
  });
  const DataFrame d = describe_numeric_default(f);
  EXPECT_EQ(testing::names_of(d), (std::vector<std::string>{"n", "i", "f"}));
  EXPECT_EQ(testing::kind_at(d, 0), DTypeKind::Float64Nullable);
  EXPECT_EQ(testing::kind_at(d, 1), DTypeKind::Float64);
  EXPECT_EQ(testing::kind_at(d, 2), DTypeKind::Float64);
  expect_cells(cells(d, 1), {2, 4, 1.4142135623730951, 3, 3.5, 4, 4.5, 5});

  const DataFrame none = describe_numeric_default(testing::frame_of({{"s", texts({"a"})}}));
  EXPECT_EQ(testing::index_texts(none.index), kDefaultRows);
  EXPECT_EQ(frame_shape(none).second, 0u);
}

TEST(DescribeNumeric, LazyTransposeKeepsItsRangeLabels) {
  const DataFrame f = testing::frame_of({{"a", floats({1.0, 2.0, 3.0})}, {"b", floats({4.0, 6.0, kNaN})}});
  const DataFrame t = frame_transpose(f);
  const DataFrame d = describe_numeric_default(t);
  EXPECT_EQ(testing::names_of(d), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_TRUE(d.columns.range.has_value());
  expect_cells(cells(d, 0), {2, 2.5, 2.1213203435596424, 1, 1.75, 2.5, 3.25, 4});
  expect_cells(cells(d, 2), {1, 3, kNaN, 3, 3, 3, 3, 3});
}

TEST(DescribeNumeric, ColumnMultiIndexFollowsTheKeptColumns) {
  DataFrame f = testing::frame_of({{"a", testing::ints({1})}, {"b", texts({"x"})}, {"c", floats({2.0})}});
  index::LabelVec top{types::IndexLabel::utf8("p"), types::IndexLabel::utf8("q"), types::IndexLabel::utf8("r")};
  index::LabelVec low{types::IndexLabel::utf8("u"), types::IndexLabel::utf8("v"), types::IndexLabel::utf8("w")};
  f.column_multiindex = index::multiindex_from_arrays({top, low});
  const DataFrame d = describe_numeric_default(f);
  ASSERT_TRUE(d.column_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*d.column_multiindex, 0), (std::vector<std::string>{"p", "r"}));
  EXPECT_EQ(testing::level_texts(*d.column_multiindex, 1), (std::vector<std::string>{"u", "w"}));
}

TEST(DescribeNumeric, GivenPercentilesAreCheckedAndLabelled) {
  const DataFrame f = testing::frame_of({{"x", testing::ints({1, 2, 3, 4})}});
  struct Case {
    std::vector<double> percentiles;
    std::vector<std::string> rows;
    std::vector<double> want;
  };
  const std::vector<Case> cases{
      {{0.1}, {"count", "mean", "std", "min", "10%", "50%", "max"}, {4, 2.5, 1.2909944487358056, 1, 1.3, 2.5, 4}},
      {{0.75, 0.25},
       {"count", "mean", "std", "min", "25%", "50%", "75%", "max"},
       {4, 2.5, 1.2909944487358056, 1, 1.75, 2.5, 3.25, 4}},
      {{}, {"count", "mean", "std", "min", "50%", "max"}, {4, 2.5, 1.2909944487358056, 1, 2.5, 4}},
      {{0.0, 1.0, 0.125}, {"count", "mean", "std", "min", "0%", "12.5%", "50%", "100%", "max"},
       {4, 2.5, 1.2909944487358056, 1, 1, 1.375, 2.5, 4, 4}},
  };
  for (const Case& c : cases) {
    const DataFrame d = describe_numeric_percentiles(f, c.percentiles);
    EXPECT_EQ(testing::index_texts(d.index), c.rows);
    expect_cells(cells(d, 0), c.want);
  }
}

TEST(DescribeNumeric, PercentileRefusals) {
  const DataFrame f = testing::frame_of({{"x", testing::ints({1, 2})}});
  const std::string interval = "describe: percentiles should all be in the interval [0, 1]";
  const std::string duplicates = "describe: percentiles cannot contain duplicates";
  const std::vector<std::pair<std::vector<double>, std::string>> cases{
      {{1.5}, interval},          {{-0.1}, interval},           {{kNaN}, interval},
      {{testing::kInf}, interval}, {{0.5, 0.5}, duplicates},     {{0.0, -0.0}, duplicates},
      {{0.5, 2.0, 0.5}, interval}, {{0.5, 0.5, 2.0}, duplicates},
  };
  for (const auto& [percentiles, text] : cases) {
    EXPECT_EQ(testing::rejection_of([&] { describe_numeric_percentiles(f, percentiles); }), text);
  }
}

TEST(DescribeNumeric, NumbersOfLooseValues) {
  const std::vector<Scalar> values{Scalar::null(),        Scalar::float64(kNaN),     Scalar::int64(3),
                                   Scalar::boolean(true), Scalar::utf8("a"),         Scalar::datetime64(types::kNaT),
                                   Scalar::float64(-2.5), Scalar::timedelta64(5)};
  EXPECT_EQ(collect_scalar_numbers(values), (std::vector<double>{3.0, 1.0, -2.5}));
}

// Columns of several kinds and sizes, for the serial/parallel comparison.
DataFrame wide_frame(std::uint64_t columns, std::uint64_t rows) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t c = 0; c < columns; ++c) {
    if (c % 3 == 0) {
      std::vector<double> v(rows);
      for (std::uint64_t i = 0; i < rows; ++i)
        v[i] = (i + c) % 11 == 0 ? kNaN : (i % 97 == 5 ? -0.0 : std::cos(static_cast<double>(i * (c + 1))) * 1e3);
      pairs.emplace_back("c" + std::to_string(c), floats(std::move(v)));
    } else if (c % 3 == 1) {
      std::vector<std::int64_t> v(rows);
      for (std::uint64_t i = 0; i < rows; ++i) v[i] = static_cast<std::int64_t>((i * 7919 + c) % 1013) - 500;
      pairs.emplace_back("c" + std::to_string(c), testing::ints(std::move(v)));
    } else {
      std::vector<Scalar> v;
      for (std::uint64_t i = 0; i < rows; ++i)
        v.push_back(i % 13 == 0 ? Scalar::null() : Scalar::int64(static_cast<std::int64_t>(i % 401)));
      pairs.emplace_back("c" + std::to_string(c), typed(DTypeKind::Int64Nullable, std::move(v)));
    }
  }
  return testing::frame_of(std::move(pairs));
}

void expect_same_bits(const DataFrame& a, const DataFrame& b) {
  ASSERT_EQ(testing::names_of(a), testing::names_of(b));
  EXPECT_EQ(testing::index_texts(a.index), testing::index_texts(b.index));
  for (std::uint64_t j = 0; j < frame_shape(a).second; ++j) {
    EXPECT_EQ(testing::kind_at(a, j), testing::kind_at(b, j));
    const std::vector<double> x = cells(a, j), y = cells(b, j);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(y[i])) << j << " " << i;
  }
}

TEST(DescribeNumeric, WorkersGiveTheSerialTable) {
  // 6 columns x 4096 rows: past the 16,384 cells from which columns fan out.
  const DataFrame f = wide_frame(6, 4096);
  const std::vector<double> percentiles{0.05, 0.3, 0.95};
  std::optional<DataFrame> serial_default, serial_given;
  {
    columnar::testing::WorkerCountGuard one(1);
    serial_default = describe_numeric_default(f);
    serial_given = describe_numeric_percentiles(f, percentiles);
  }
  columnar::testing::ParallelGuard four(4);
  expect_same_bits(*serial_default, describe_numeric_default(f));
  expect_same_bits(*serial_given, describe_numeric_percentiles(f, percentiles));
}

TEST(DescribeSelected, DtypeNamesChooseColumns) {
  const std::vector<std::string> all{"all"}, none{}, number{"number"};
  struct Case {
    std::vector<std::string> include, exclude;
    std::vector<std::string> chosen;
  };
  const DataFrame f = testing::frame_of({
      {"i", testing::ints({1})},
      {"f", floats({1.0})},
      {"b", columnar::column_from_bool_vec({1})},
      {"s", texts({"a"})},
      {"n", typed(DTypeKind::Int64Nullable, {Scalar::int64(1)})},
  });
  const std::vector<Case> cases{
      {{}, {}, {"i", "f"}},
      {{}, {"number"}, {}},
      {{"all"}, {}, {"i", "f", "b", "s", "n"}},
      {{"all"}, {"object", "int"}, {"f", "b", "n"}},
      {{"numeric", "boolean"}, {}, {"i", "f", "b"}},
      {{"str"}, {}, {"s"}},
      {{"float64", "string"}, {}, {"f", "s"}},
      {{"Int64", "float32"}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selected_column_names(f, c.include, c.exclude), c.chosen);
  }
}

TEST(DescribeSelected, PlainNumbersGiveTheNumericTable) {
  const DataFrame f = testing::frame_of({{"i", testing::ints({1, 2, 3, 4})}, {"f", floats({1.0, kNaN, 3.0, kNaN})}});
  const std::vector<std::string> all{"all"};
  const DataFrame d = describe_selected_columns(f, all, {});
  EXPECT_EQ(testing::index_texts(d.index), kDefaultRows);
  EXPECT_EQ(testing::names_of(d), (std::vector<std::string>{"i", "f"}));
  expect_cells(cells(d, 0), {4, 2.5, 1.2909944487358056, 1, 1.75, 2.5, 3.25, 4});

  const std::vector<std::string> number{"number"};
  const DataFrame empty = describe_selected_columns(f, {}, number);
  EXPECT_EQ(testing::index_texts(empty.index), kDefaultRows);
  EXPECT_EQ(frame_shape(empty).second, 0u);
}

TEST(DescribeSelected, SummaryOfEveryChosenColumn) {
  const DataFrame f = testing::frame_of({
      {"i", testing::ints({1, 2, 2, 1})},
      {"s", texts({"a", "b", "a", std::nullopt})},
      {"t", texts({"b", "a", "c", "d"})},
      {"gone", texts({std::nullopt, std::nullopt, std::nullopt, std::nullopt})},
      {"z", floats({-0.0, 0.0, 1.0, kNaN})},
      {"o", testing::objects({Scalar::int64(1), Scalar::float64(1.0), Scalar::int64(1), Scalar::null()})},
  });
  const std::vector<std::string> all{"all"};
  const DataFrame d = describe_selected_columns(f, all, {});
  EXPECT_EQ(testing::index_texts(d.index), (std::vector<std::string>{"count", "unique", "top", "freq"}));
  EXPECT_EQ(testing::names_of(d), (std::vector<std::string>{"i", "s", "t", "gone", "z", "o"}));
  const std::vector<std::vector<std::string>> want{
      {"4", "2", "1", "2"}, {"3", "2", "a", "2"}, {"4", "4", "b", "1"},
      {"0", "0", "NaN", "0"}, {"3", "2", "-0", "2"}, {"3", "2", "1", "2"},
  };
  for (std::uint64_t j = 0; j < want.size(); ++j) {
    EXPECT_EQ(testing::kind_at(d, j), DTypeKind::Utf8);
    EXPECT_EQ(summary_texts(d, j), want[j]) << j;
  }
  // The top of the float column is the first zero as it appeared, with its sign.
  const Scalar& top = columnar::column_values(*frame_column_at(d, 4))[2];
  ASSERT_TRUE(top.is(types::ScalarTag::Float64));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(top.as_f64()), kNegZero);
  const Scalar& count = columnar::column_values(*frame_column_at(d, 0))[0];
  EXPECT_TRUE(count.is(types::ScalarTag::Int64));
}

TEST(DescribeSelected, TypedStorageSummarisesAsItsScalars) {
  // The same values from typed buffers and as loose Scalars of an object column.
  struct Case {
    const char* what;
    Column typed_column;
    std::vector<Scalar> loose;
  };
  std::vector<double> floats_in{2.0, -0.0, kNaN, 0.0, 2.0, 0.0, 5.5};
  std::vector<Scalar> floats_loose;
  for (const double x : floats_in) floats_loose.push_back(Scalar::float64(x));
  const std::vector<Case> cases{
      {"text buffer", columnar::column_from_utf8_buffer({'a', 'b', 'b', 'a', 'b'}, {0, 1, 3, 3, 4, 5}),
       {Scalar::utf8("a"), Scalar::utf8("bb"), Scalar::utf8(""), Scalar::utf8("a"), Scalar::utf8("b")}},
      {"ints", testing::ints({3, 1, 1, 3, 2}),
       {Scalar::int64(3), Scalar::int64(1), Scalar::int64(1), Scalar::int64(3), Scalar::int64(2)}},
      {"floats", floats(floats_in), floats_loose},
      {"no values", floats({kNaN, kNaN}), {Scalar::float64(kNaN), Scalar::null()}},
  };
  const std::vector<std::string> all{"all"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DataFrame f = testing::frame_of({{"t", c.typed_column}, {"o", testing::objects(c.loose)}});
    const DataFrame d = describe_selected_columns(f, all, {});
    EXPECT_EQ(summary_texts(d, 0), summary_texts(d, 1));
    const Scalar& a = columnar::column_values(*frame_column_at(d, 0))[2];
    const Scalar& b = columnar::column_values(*frame_column_at(d, 1))[2];
    EXPECT_EQ(a.tag(), b.tag());
    if (a.is(types::ScalarTag::Float64)) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.as_f64()), std::bit_cast<std::uint64_t>(b.as_f64()));
    }
  }
}

TEST(DescribeSelected, NullableIntegersTakeTheSummary) {
  const DataFrame f = testing::frame_of({{"i", testing::ints({1, 2})},
                                         {"n", typed(DTypeKind::Int64Nullable, {Scalar::int64(5), Scalar::null()})}});
  const std::vector<std::string> all{"all"};
  const DataFrame d = describe_selected_columns(f, all, {});
  EXPECT_EQ(testing::index_texts(d.index), (std::vector<std::string>{"count", "unique", "top", "freq"}));
  EXPECT_EQ(summary_texts(d, 1), (std::vector<std::string>{"1", "1", "5", "1"}));
}

TEST(DescribeSelected, NamesakesAreEachDescribed) {
  const std::vector<std::string> all{"all"};
  const DataFrame numbers = testing::frame_of({{"v", testing::ints({1, 2})}, {"v", testing::ints({10, 30})}});
  for (const DataFrame& d : {describe_selected_columns(numbers, all, {}), describe_numeric_default(numbers)}) {
    ASSERT_EQ(testing::names_of(d), (std::vector<std::string>{"v", "v"}));
    EXPECT_EQ(cell(d, 0, 1), 1.5);
    EXPECT_EQ(cell(d, 1, 1), 20.0);
  }
  const DataFrame mixed =
      testing::frame_of({{"a", texts({"x", "x"})}, {"a", texts({"y", "z"})}, {"a", testing::ints({7, 7})}});
  const DataFrame d = describe_selected_columns(mixed, all, {});
  ASSERT_EQ(testing::names_of(d), (std::vector<std::string>{"a", "a", "a"}));
  EXPECT_EQ(summary_texts(d, 0), (std::vector<std::string>{"2", "1", "x", "2"}));
  EXPECT_EQ(summary_texts(d, 1), (std::vector<std::string>{"2", "2", "y", "1"}));
  EXPECT_EQ(summary_texts(d, 2), (std::vector<std::string>{"2", "1", "7", "2"}));
}

}  // namespace describe_test_local
}  // namespace qv::frame
