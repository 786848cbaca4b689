#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "frame/model/to_numeric.h"
#include "index/index_build.h"

namespace qv::frame {
namespace {

using types::DTypeKind;
using types::NarrowWidth;
using types::Scalar;
using types::ScalarTag;

Series object_series(std::vector<Scalar> values) {
  const auto n = static_cast<std::int64_t>(values.size());
  return series_new_named("s", index::default_range_index(n), columnar::column_object_from_scalars(std::move(values)));
}
Series typed_series(std::vector<Scalar> values) {
  const auto n = static_cast<std::int64_t>(values.size());
  return series_new_named("s", index::default_range_index(n), columnar::column_from_scalars(std::move(values)));
}
Series texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return object_series(std::move(s));
}
std::string rejected_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const FrameError& e) {
    return e.text();
  }
  return "no error";
}

TEST(ToNumeric, IntegerTextsStayIntegers) {
  Series r = series_to_numeric(texts({"12", "+12", "-12", " 7 "}), NumericErrorMode::Raise);
  EXPECT_EQ(r.values.dtype().kind(), DTypeKind::Int64);
  auto v = columnar::column_values(r.values);
  EXPECT_EQ(v[0].as_int64(), 12);
  EXPECT_EQ(v[1].as_int64(), 12);
  EXPECT_EQ(v[2].as_int64(), -12);
  EXPECT_EQ(v[3].as_int64(), 7);
}

TEST(ToNumeric, FloatsWidenEveryValue) {
  struct Case {
    std::vector<std::string> in;
    std::vector<double> expected;  // NaN compared as NaN
  };
  const double inf = INFINITY;
  const std::vector<Case> cases = {
      {{"1", "1e3"}, {1.0, 1000.0}},
      {{"1.5", "2"}, {1.5, 2.0}},
      {{"", "3"}, {NAN, 3.0}},
      {{"INF", "-Infinity"}, {inf, -inf}},
      {{"9223372036854775808"}, {9.223372036854776e18}},
  };
  for (const Case& c : cases) {
    Series r = series_to_numeric(texts(c.in), NumericErrorMode::Raise);
    ASSERT_EQ(r.values.dtype().kind(), DTypeKind::Float64) << c.in[0];
    auto v = columnar::column_values(r.values);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      if (std::isnan(c.expected[i])) {
        EXPECT_TRUE(v[i].is_missing()) << c.in[i];
      } else {
        EXPECT_EQ(v[i].as_f64(), c.expected[i]) << c.in[i] << fmt::format(" {:.17g}", v[i].as_f64());
      }
    }
  }
}

TEST(ToNumeric, FailuresByMode) {
  for (const std::string bad : {"   ", " inf", "nan", "+", "abc"}) {
    EXPECT_EQ(rejected_text([&] { series_to_numeric(texts({"1", bad}), NumericErrorMode::Raise); }),
              "Unable to parse string \"" + bad + "\" at position 1");
    Series coerced = series_to_numeric(texts({"1", bad}), NumericErrorMode::Coerce);
    EXPECT_EQ(coerced.values.dtype().kind(), DTypeKind::Float64);
    EXPECT_TRUE(columnar::column_values(coerced.values)[1].is_missing());
  }
  Series with_date = object_series({Scalar::utf8("5"), Scalar::datetime64(0)});
  EXPECT_EQ(rejected_text([&] { series_to_numeric(with_date, NumericErrorMode::Raise); }),
            "Unable to parse Datetime64(0) as a number at position 1");
  Series ignored = series_to_numeric(with_date, NumericErrorMode::Ignore);
  auto v = columnar::column_values(ignored.values);
  EXPECT_TRUE(v[0].is(ScalarTag::Utf8));
  EXPECT_TRUE(v[1].is(ScalarTag::Datetime64));
}

TEST(ToNumeric, BoolsAndNullsAndNullableInput) {
  Series r = series_to_numeric(object_series({Scalar::boolean(true), Scalar::int64(4)}), NumericErrorMode::Raise);
  EXPECT_EQ(r.values.dtype().kind(), DTypeKind::Int64);
  EXPECT_EQ(columnar::column_values(r.values)[0].as_int64(), 1);
  Series with_null = series_to_numeric(object_series({Scalar::null(), Scalar::int64(4)}), NumericErrorMode::Raise);
  EXPECT_EQ(with_null.values.dtype().kind(), DTypeKind::Float64);
  Series nullable = series_new_named(
      "s", index::default_range_index(2),
      columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null()}));
  EXPECT_EQ(series_to_numeric(nullable, NumericErrorMode::Raise).values.dtype().kind(), DTypeKind::Int64Nullable);
}

std::optional<NarrowWidth> downcast_width(const Series& s, std::string_view how) {
  return series_downcast(s, how).values.narrow_width();
}

TEST(Downcast, PicksSmallestFittingWidth) {
  struct Case {
    std::vector<Scalar> values;
    std::string how;
    std::optional<NarrowWidth> expected;
  };
  const std::vector<Case> cases = {
      {{Scalar::int64(1), Scalar::int64(200)}, "integer", NarrowWidth::Int16},
      {{Scalar::int64(1), Scalar::int64(200)}, "signed", NarrowWidth::Int16},
      {{Scalar::int64(1), Scalar::int64(200)}, "unsigned", NarrowWidth::UInt8},
      {{Scalar::int64(-1), Scalar::int64(5)}, "unsigned", std::nullopt},
      {{Scalar::int64(70000), Scalar::int64(-5)}, "integer", NarrowWidth::Int32},
      {{Scalar::int64(3000000000)}, "integer", std::nullopt},
      {{Scalar::int64(5000000000)}, "unsigned", NarrowWidth::UInt64},
      {{Scalar::int64(16777217)}, "float", std::nullopt},
      {{Scalar::float64(0.1)}, "float", NarrowWidth::Float32},
      {{Scalar::float64(1.0), Scalar::float64(NAN)}, "integer", std::nullopt},
      {{Scalar::float64(1.0), Scalar::float64(NAN)}, "float", NarrowWidth::Float32},
      {{Scalar::float64(2.0), Scalar::float64(3.0)}, "integer", NarrowWidth::Int8},
      {{Scalar::float64(2.5)}, "integer", std::nullopt},
      {{Scalar::float64(INFINITY)}, "float", std::nullopt},
      {{Scalar::float64(1e300)}, "float", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(downcast_width(typed_series(c.values), c.how), c.expected)
        << c.how << " " << columnar::column_values(typed_series(c.values).values).size();
  }
}

TEST(Downcast, NullableAndNarrowSources) {
  Series nullable = series_new_named(
      "s", index::default_range_index(3),
      columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null(), Scalar::int64(300)}));
  Series narrowed = series_downcast(nullable, "integer");
  EXPECT_EQ(narrowed.values.narrow_width(), NarrowWidth::Int16);
  EXPECT_EQ(narrowed.values.dtype().kind(), DTypeKind::Int64Nullable);
  EXPECT_FALSE(series_downcast(nullable, "float").values.narrow_width().has_value());

  Series int8 = series_downcast(typed_series({Scalar::int64(1), Scalar::int64(2)}), "integer");
  ASSERT_EQ(int8.values.narrow_width(), NarrowWidth::Int8);
  EXPECT_EQ(downcast_width(int8, "integer"), NarrowWidth::Int8);
  // uint64 is never tried from a narrow tag, and nothing wider than int8 is.
  EXPECT_EQ(downcast_width(int8, "unsigned"), NarrowWidth::UInt8);

  EXPECT_EQ(rejected_text([&] { series_downcast(int8, "int"); }), "invalid downcasting method provided");
  Series empty = typed_series({});
  EXPECT_NO_THROW(series_downcast(empty, "integer"));
}

}  // namespace
}  // namespace qv::frame
