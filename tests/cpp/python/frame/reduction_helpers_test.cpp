// The reduction and statistics helpers the frame reduction bodies call.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "frame/model/frame_error.h"
#include "index/multi_index.h"
#include "python/convert/host_object_py.h"
#include "python/reductions/reduction_helpers.h"
#include "python_test_support.h"
#include "types/error.h"

namespace qv::py::test {

namespace {
namespace reduction_helpers_test_local {

using types::DType;
using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;
using Tag = ReductionKind::Tag;

index::MultiIndex two_level_rows() {
  return index::multiindex_from_arrays({{IndexLabel::utf8("a"), IndexLabel::utf8("b")},
                                        {IndexLabel::int64(1), IndexLabel::int64(2)}});
}

}  // namespace reduction_helpers_test_local
}  // namespace

using namespace reduction_helpers_test_local;

TEST(ReductionHelpers, CommonKindCombinesNumbersOnly) {
  const ReductionKind utc = ReductionKind::of_dtype(DType::datetime64("UTC"));
  const ReductionKind naive = ReductionKind::of_dtype(DType::datetime64());
  struct Case {
    std::vector<ReductionKind> kinds;
    std::optional<ReductionKind> want;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{ReductionKind::of(Tag::Int64), ReductionKind::of(Tag::Float64)}, ReductionKind::of(Tag::Float64)},
      {{ReductionKind::of(Tag::Float32), ReductionKind::of(Tag::Int64)}, ReductionKind::of(Tag::Float64)},
      {{ReductionKind::of(Tag::Float32), ReductionKind::of(Tag::Float32)}, ReductionKind::of(Tag::Float32)},
      {{ReductionKind::of(Tag::Int64), ReductionKind::of(Tag::Bool)}, std::nullopt},
      {{utc, utc, utc}, utc},
      {{utc, naive}, std::nullopt},
      {{ReductionKind::of(Tag::Timedelta64), ReductionKind::of(Tag::Float64)}, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto got = reduction_common_kind(cases[i].kinds);
    ASSERT_EQ(got.has_value(), cases[i].want.has_value()) << i;
    if (got) {
      EXPECT_TRUE(*got == *cases[i].want) << i;
    }
  }
  EXPECT_EQ(reduction_common_kind(std::vector{utc, utc})->dtype.tz(), std::optional<std::string>("UTC"));
}

TEST(ReductionHelpers, ColumnFromResultKind) {
  const columnar::Column f32 =
      column_from_result_kind(ReductionKind::of(Tag::Float32), {Scalar::float64(1.5), Scalar::int64(2)});
  EXPECT_EQ(f32.narrow_width(), types::NarrowWidth::Float32);
  EXPECT_EQ(f32.dtype().kind(), DTypeKind::Float64);
  const columnar::Column widened =
      column_from_result_kind(ReductionKind::of(Tag::Float64), {Scalar::int64(3), Scalar::null()});
  EXPECT_EQ(widened.dtype().kind(), DTypeKind::Float64);
  EXPECT_EQ(columnar::column_values(widened)[0].as_f64(), 3.0);
  const columnar::Column stamps = column_from_result_kind(ReductionKind::of_dtype(DType::datetime64("UTC")),
                                                          {Scalar::datetime64(5)});
  EXPECT_EQ(stamps.dtype(), DType::datetime64("UTC"));
  EXPECT_THROW(column_from_result_kind(ReductionKind::of(Tag::Int64), {Scalar::utf8("x")}), qv::Error);
}

TEST(ReductionHelpers, NumberOrderIsExact) {
  const __int128 two60 = static_cast<__int128>(1) << 60;
  const double f60 = std::ldexp(1.0, 60);
  const double nan = std::nan("");
  const __int128 max128 = ~(static_cast<__int128>(1) << 127);
  const __int128 min128 = static_cast<__int128>(1) << 127;
  struct Case {
    NumberValue a, b;
    std::partial_ordering want;
  };
  const Case cases[] = {
      // Both round to the same double, yet the integer is larger.
      {NumberValue::integer(two60 + 1), NumberValue::floating(f60), std::partial_ordering::greater},
      {NumberValue::floating(f60), NumberValue::integer(two60 + 1), std::partial_ordering::less},
      {NumberValue::integer(two60), NumberValue::floating(f60), std::partial_ordering::equivalent},
      {NumberValue::integer(3), NumberValue::floating(3.5), std::partial_ordering::less},
      {NumberValue::integer(3), NumberValue::floating(nan), std::partial_ordering::unordered},
      {NumberValue::floating(nan), NumberValue::integer(3), std::partial_ordering::unordered},
      {NumberValue::integer(-1), NumberValue::floating(-1.5), std::partial_ordering::greater},
      {NumberValue::integer(-2), NumberValue::floating(-1.5), std::partial_ordering::less},
      {NumberValue::boolean(true), NumberValue::floating(1.0), std::partial_ordering::equivalent},
      {NumberValue::boolean(false), NumberValue::integer(-1), std::partial_ordering::greater},
      {NumberValue::integer(max128), NumberValue::floating(std::ldexp(1.0, 127)), std::partial_ordering::less},
      {NumberValue::integer(min128), NumberValue::floating(-std::ldexp(1.0, 127)),
       std::partial_ordering::equivalent},
      {NumberValue::integer(min128), NumberValue::floating(-std::ldexp(1.0, 128)), std::partial_ordering::greater},
      {NumberValue::floating(1.0), NumberValue::floating(nan), std::partial_ordering::unordered},
      {NumberValue::floating(-0.0), NumberValue::floating(0.0), std::partial_ordering::equivalent},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(number_partial_cmp(cases[i].a, cases[i].b), cases[i].want) << i;
  }
}

TEST(ReductionHelpers, ColumnsThatPresentAsObject) {
  const std::vector<columnar::Column> columns = {
      columnar::column_from_scalars({Scalar::utf8("a")}),
      columnar::column_with_utf8_flag(columnar::column_from_scalars({Scalar::utf8("a")})),
      columnar::column_new(DTypeKind::Bool, {Scalar::boolean(true), Scalar::null()}),
      columnar::column_new(DTypeKind::Bool, {Scalar::boolean(true), Scalar::boolean(false)}),
      columnar::column_from_i64_vec({1, 2}),
      columnar::column_new(DTypeKind::Null, {Scalar::null()}),
  };
  const bool want[] = {true, false, true, false, false, true};
  for (std::uint64_t i = 0; i < columns.size(); ++i) EXPECT_EQ(column_presents_as_object(columns, i), want[i]) << i;
  EXPECT_THROW(column_presents_as_object(columns, 6), qv::Panic);
  const frame::DataFrame df = frame::testing::frame_of({{"a", columns[0]}});
  EXPECT_TRUE(column_presents_as_object(df, 0));
  EXPECT_THROW(column_presents_as_object(df, 1), qv::Panic);
}

TEST(ReductionHelpers, GatherAndRowReadsCheckPositions) {
  const std::vector<int> entries = {10, 20, 30};
  const std::vector<std::uint64_t> picks = {2, 0, 2};
  EXPECT_EQ(gather_at_positions<int>(picks, entries), (std::vector<int>{30, 10, 30}));
  const std::vector<std::uint64_t> bad = {3};
  EXPECT_THROW(gather_at_positions<int>(bad, entries), qv::Panic);
  const std::vector<std::string> texts = {"x", "y"};
  const std::vector<std::uint64_t> one = {1};
  EXPECT_EQ(gather_at_positions(one, texts).front(), "y");
  EXPECT_THROW(gather_at_positions(picks, texts), qv::Panic);

  const frame::DataFrame df = frame::testing::frame_of(
      {{"a", columnar::column_from_i64_vec({1, 2})}, {"b", columnar::column_from_f64_vec({0.5, 1.5})}});
  const std::vector<std::string> names = {"b", "a"};
  const auto row = row_values_of_named_columns(df, names, 1);
  EXPECT_EQ(row[0].as_f64(), 1.5);
  EXPECT_EQ(row[1].as_int64(), 2);
  EXPECT_THROW(row_values_of_named_columns(df, names, 2), qv::Panic);
  const std::vector<std::string> unknown = {"zz"};
  EXPECT_THROW(row_values_of_named_columns(df, unknown, 0), qv::Panic);
  const std::vector<columnar::Column> cols = {*frame::frame_column_at(df, 0)};
  EXPECT_EQ(row_values_of_columns(cols, 0)[0].as_int64(), 1);
  EXPECT_THROW(row_values_of_columns(cols, 5), qv::Panic);
}

TEST(ReductionHelpers, SeriesAndStoresFromParts) {
  const frame::Series s = series_from_reduction("sum", {IndexLabel::utf8("a"), IndexLabel::utf8("b")},
                                                {Scalar::int64(1), Scalar::int64(2)});
  EXPECT_EQ(s.name.text, "sum");
  EXPECT_EQ(s.values.dtype().kind(), DTypeKind::Int64);
  EXPECT_THROW(series_from_reduction("x", {IndexLabel::utf8("a")}, {Scalar::int64(1), Scalar::int64(2)}),
               frame::FrameError);

  const frame::DataFrame df = frame::testing::frame_of({{"a", columnar::column_from_i64_vec({1})},
                                                        {"b", columnar::column_from_i64_vec({2})},
                                                        {"c", columnar::column_from_i64_vec({3})}});
  const std::vector<std::string> names = {"x", "y", "z"};
  const frame::ColumnStore store = column_store_from_names(names, df, 1, 3);
  ASSERT_EQ(frame::column_store_len(store), 2u);  // the positions ran out before "z"
  EXPECT_EQ(frame::testing::first(*frame::column_lookup(store, "x")), 2);
  EXPECT_EQ(frame::testing::first(*frame::column_lookup(store, "y")), 3);
  EXPECT_EQ(frame::column_lookup(store, "z"), nullptr);
}

TEST(ReductionHelpers, DebugTextsAndExtremeLabels) {
  EXPECT_EQ(scalar_debug_text(Scalar::datetime64(1704067200000000000)), "Datetime64(1704067200000000000)");
  EXPECT_EQ(scalar_debug_text(Scalar::utf8("a\"b")), "Utf8(\"a\\\"b\")");
  EXPECT_EQ(scalar_debug_text(Scalar::null(types::NullKind::NaN)), "Null(NaN)");

  const index::MultiIndex rows = two_level_rows();
  EXPECT_EQ(idx_extreme_label_value(Scalar::int64(4), rows).as_int64(), 4);
  const Scalar tuple = idx_extreme_label_value(Scalar::utf8("1"), rows);
  ASSERT_TRUE(tuple.is(types::ScalarTag::Object));
  EXPECT_TRUE(py_object_of(tuple.as_object()).equal(eval("('b', 2)")));
  EXPECT_TRUE(py_object_of(idx_extreme_label_value(Scalar::utf8("+0"), rows).as_object()).equal(eval("('a', 1)")));
  EXPECT_TRUE(py_object_of(idx_extreme_label_value(Scalar::utf8("7"), rows).as_object()).equal(eval("()")));
  for (const char* text : {"+", "-1", "x", "", "99999999999999999999999"}) {
    EXPECT_EQ(error_of([&] { idx_extreme_label_value(Scalar::utf8(text), rows); }),
              std::string("ValueError: no column at position ") + text);
  }
}

TEST(ReductionHelpers, DescribeDtypeNamesAndValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"float", "float64"},  {"'number'", "number"}, {"np.int64", "int64"},       {"np.dtype('float64')", "float64"},
      {"'O'", "object"},     {"str", "object"},      {"'datetime64[ns]'", "datetime64[ns]"}, {"bool", "bool"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(describe_dtype_name(eval(expr)), want) << expr;
  EXPECT_EQ(error_of([] { describe_dtype_name(eval("'Int64'")); }), "TypeError: data type 'Int64' not understood");

  const columnar::Column stats = columnar::column_from_f64_vec({3.0, 1.5});
  const std::vector<std::string> names = {"count", "mean", "std"};
  const StatRowMap rows = {{"count", 0}, {"mean", 1}};
  const auto values = describe_stat_values(names, rows, stats);
  EXPECT_EQ(nb::cast<double>(values[0]), 3.0);
  EXPECT_EQ(nb::cast<double>(values[1]), 1.5);
  EXPECT_TRUE(std::isnan(nb::cast<double>(values[2])));
  const StatRowMap beyond = {{"count", 9}};
  EXPECT_THROW(describe_stat_values(names, beyond, stats), qv::Panic);
}

TEST(ReductionHelpers, RowQuantile) {
  const auto row = [] { return std::vector{Scalar::int64(4), Scalar::int64(1), Scalar::null(), Scalar::int64(3),
                                           Scalar::float64(2.0)}; };
  struct Case {
    const char* how;
    double q, want;
  };
  const Case cases[] = {{"linear", 0.5, 2.5},  {"lower", 0.5, 2.0},    {"higher", 0.5, 3.0},
                        {"midpoint", 0.5, 2.5}, {"nearest", 0.5, 3.0}, {"nearest", 0.0, 1.0},
                        {"linear", 1.0, 4.0},   {"linear", 0.25, 1.75}};
  for (const auto& c : cases) EXPECT_EQ(row_quantile(row(), c.q, c.how).as_f64(), c.want) << c.how << c.q;
  EXPECT_TRUE(row_quantile({Scalar::null()}, 0.5, "linear").is_missing());
  EXPECT_EQ(frame::testing::error_of([&] { row_quantile(row(), 1.5, "linear"); }),
            "compatibility gate rejected operation: quantile must be between 0 and 1, got 1.5");
  EXPECT_NE(frame::testing::error_of([&] { row_quantile(row(), 0.5, "cubic"); }).find("got cubic"),
            std::string::npos);
}

}  // namespace qv::py::test
