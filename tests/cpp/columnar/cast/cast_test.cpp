#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_views.h"
#include "dot_kernel/cpu_features.h"
#include "parallel_test_support.h"
#include "types/float_text.h"
#include "types/scalar.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::debug_values;
using qv::columnar::testing::on_both_kernel_paths;
using qv::columnar::testing::utf8_column;
using qv::columnar::testing::valid_bits;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;
using qv::types::TypesError;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
constexpr std::int64_t kDay = 86'400'000'000'000;
constexpr std::int64_t kHour = 3'600'000'000'000;
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
using qv::types::kNaT;
// 2024-01-02T00:00:00 in nanoseconds since the epoch.
constexpr std::int64_t kJan2 = 19724 * kDay;

Column with_flags(Column c, bool utf8_flag, std::optional<NarrowWidth> width) {
  ColumnParts p = std::move(c).into_parts();
  p.utf8_flag = utf8_flag;
  p.narrow_width = width;
  return Column(std::move(p));
}

struct CastCase {
  const char* name;
  std::function<Column()> source;
  DType target;
  const char* values;  // debug texts of the result's values
  const char* valid;   // validity bits of the result
};

TEST(ColumnCast, ValueTable) {
  const DType utf8(DTypeKind::Utf8), i64(DTypeKind::Int64), f64(DTypeKind::Float64);
  const std::vector<CastCase> cases = {
      {"float to int truncates toward zero", [] { return column_from_f64_vec({1.9, -1.9, 0.0}); }, i64,
       "Int64(1), Int64(-1), Int64(0)", "111"},
      {"float to int at the edges of int64",
       [] { return column_from_f64_vec({-9223372036854775808.0, 4503599627370497.0, 1e18}); }, i64,
       "Int64(-9223372036854775808), Int64(4503599627370497), Int64(1000000000000000000)", "111"},
      {"missing float becomes a missing int",
       [] { return column_from_scalars({Scalar::float64(1.0), Scalar::float64(kNaN)}); }, i64,
       "Int64(1), Null(Null)", "10"},
      {"int to float", [] { return column_from_i64_vec({-3, 9007199254740993}); }, f64,
       "Float64(-3.0), Float64(9007199254740992.0)", "11"},
      {"int to text, smallest value included", [] { return column_from_i64_vec({kMin64, 0, 42}); }, utf8,
       "Utf8(\"-9223372036854775808\"), Utf8(\"0\"), Utf8(\"42\")", "111"},
      {"bool to text", [] { return column_from_bool_vec({1, 0}); }, utf8, "Utf8(\"True\"), Utf8(\"False\")", "11"},
      {"bool with a missing row goes value by value",
       [] { return column_from_bool_vec_with_validity({1, 0}, validity_from_words({0b01}, 2)); }, utf8,
       "Utf8(\"True\"), Utf8(\"None\")", "11"},
      {"float to text", [] { return column_from_f64_vec_hinted({1.5, 1e16, 0.1, -0.0, kInf, kNaN}, false); }, utf8,
       "Utf8(\"1.5\"), Utf8(\"1e+16\"), Utf8(\"0.1\"), Utf8(\"-0.0\"), Utf8(\"inf\"), Utf8(\"nan\")", "111111"},
      {"text to int on the fast path", [] { return utf8_column({"1", "+2", "-3", "4.0", "1e2", "-0"}); }, i64,
       "Int64(1), Int64(2), Int64(-3), Int64(4), Int64(100), Int64(0)", "111111"},
      {"text to int at the int64 edges",
       [] { return utf8_column({"-9223372036854775808", "9223372036854775807", "0000000000000000012"}); }, i64,
       "Int64(-9223372036854775808), Int64(9223372036854775807), Int64(12)", "111"},
      {"text to float on the fast path", [] { return utf8_column({"1.5", "inf", "-Infinity", ".5", "2.", "1E3"}); },
       f64, "Float64(1.5), Float64(inf), Float64(-inf), Float64(0.5), Float64(2.0), Float64(1000.0)", "111111"},
      {"text nan goes value by value and is missing", [] { return utf8_column({"nan", "1"}); }, f64,
       "Float64(NaN), Float64(1.0)", "01"},
      {"text overflowing a double reads as infinity", [] { return utf8_column({"1e400", "-1e400"}); }, f64,
       "Float64(inf), Float64(-inf)", "11"},
      {"durations in whole days",
       [] { return column_new(DTypeKind::Timedelta64, {Scalar::timedelta64(kDay), Scalar::timedelta64(2 * kDay),
                                                       Scalar::timedelta64(-kDay), Scalar::timedelta64(kNaT)}); },
       utf8, "Utf8(\"1 days\"), Utf8(\"2 days\"), Utf8(\"-1 days\"), Utf8(\"NaT\")", "1111"},
      {"one partial day switches every row to the full text",
       [] { return column_new(DTypeKind::Timedelta64, {Scalar::timedelta64(kDay), Scalar::timedelta64(kHour),
                                                       Scalar::null()}); },
       utf8, "Utf8(\"1 days 00:00:00\"), Utf8(\"0 days 01:00:00\"), Utf8(\"NaT\")", "111"},
      {"date-times at midnight print dates",
       [] { return column_from_datetime_vec({kJan2, kJan2 + kDay, kNaT}); }, utf8,
       "Utf8(\"2024-01-02\"), Utf8(\"2024-01-03\"), Utf8(\"NaT\")", "111"},
      {"one millisecond value sets the precision of every row",
       [] { return column_from_datetime_vec({kJan2, kJan2 + 1'500'000'000}); }, utf8,
       "Utf8(\"2024-01-02 00:00:00.000\"), Utf8(\"2024-01-02 00:00:01.500\")", "11"},
      {"zoned date-times print local time and offset",
       [] {
         return column_new(DType::datetime64("Asia/Kolkata"),
                           {Scalar::datetime64(kJan2 + 3 * kHour + 245'250'000'000), Scalar::null()});
       },
       utf8, "Utf8(\"2024-01-02 08:34:05.250000+05:30\"), Utf8(\"NaT\")", "11"},
      {"text with a non-text value is rebuilt",
       [] { return column_new(DTypeKind::Utf8, {Scalar::utf8("a"), Scalar::int64(1), Scalar::null()}); }, utf8,
       "Utf8(\"a\"), Utf8(\"1\"), Utf8(\"None\")", "111"},
      {"text with a missing row goes value by value",
       [] { return column_new(DTypeKind::Utf8, {Scalar::utf8("a"), Scalar::null()}); }, utf8,
       "Utf8(\"a\"), Utf8(\"None\")", "11"},
      {"float to nullable float", [] { return column_from_scalars({Scalar::float64(2.5), Scalar::float64(kNaN)}); },
       DType(DTypeKind::Float64Nullable), "Float64(2.5), Float64(NaN)", "10"},
      {"int to nullable bool", [] { return column_from_i64_vec({0, 1}); }, DType(DTypeKind::BoolNullable),
       "Bool(false), Bool(true)", "11"},
      {"text to date-time", [] { return utf8_column({"2024-01-02"}); }, DType::datetime64(),
       "Datetime64(1704153600000000000)", "1"},
      {"a change of zone goes value by value",
       [] { return column_new(DType::datetime64("UTC"), {Scalar::datetime64(kJan2)}); },
       DType::datetime64("Europe/Paris"), "Datetime64(1704153600000000000)", "1"},
  };
  on_both_kernel_paths([&] {
    for (const CastCase& c : cases) {
      SCOPED_TRACE(c.name);
      const Column source = c.source();
      const Column result = column_astype(source, c.target);
      EXPECT_EQ(result.dtype(), c.target);
      EXPECT_EQ(debug_values(result), c.values);
      EXPECT_EQ(valid_bits(result), c.valid);
    }
  });
}

struct ErrorCase {
  const char* name;
  std::function<Column()> source;
  DType target;
  TypesError::Kind kind;
  const char* message;
};

TEST(ColumnCast, FirstBadValueEndsTheCast) {
  const DType i64(DTypeKind::Int64), f64(DTypeKind::Float64);
  const std::vector<ErrorCase> cases = {
      {"float out of int64 range", [] { return column_from_f64_vec({1.0, 1e19, kInf}); }, i64,
       TypesError::Kind::LossyFloatToInt, "cannot cast float 10000000000000000000 to int64 without loss"},
      {"2^63 itself", [] { return column_from_f64_vec({9223372036854775808.0}); }, i64,
       TypesError::Kind::LossyFloatToInt, "cannot cast float 9223372036854776000 to int64 without loss"},
      {"infinity", [] { return column_from_f64_vec({kInf}); }, i64, TypesError::Kind::LossyFloatToInt,
       "cannot cast float inf to int64 without loss"},
      {"fractional text to int", [] { return utf8_column({"1", "1.5"}); }, i64, TypesError::Kind::InvalidCast,
       "cannot cast scalar of dtype Utf8 to Int64"},
      {"text with a blank", [] { return utf8_column({" 1"}); }, i64, TypesError::Kind::InvalidCast,
       "cannot cast scalar of dtype Utf8 to Int64"},
      {"empty text", [] { return utf8_column({""}); }, i64, TypesError::Kind::InvalidCast,
       "cannot cast scalar of dtype Utf8 to Int64"},
      {"integer text above int64", [] { return utf8_column({"9223372036854775808"}); }, i64,
       TypesError::Kind::InvalidCast, "cannot cast scalar of dtype Utf8 to Int64"},
      {"text that is no number", [] { return utf8_column({"1.5", "abc"}); }, f64, TypesError::Kind::InvalidCast,
       "cannot cast scalar of dtype Utf8 to Float64"},
      {"int outside 0/1 to nullable bool", [] { return column_from_i64_vec({1, 2}); }, DType(DTypeKind::BoolNullable),
       TypesError::Kind::InvalidBoolInt, "expected 0/1 for bool cast from int64 but found 2"},
      {"float outside 0/1 to nullable bool", [] { return column_from_f64_vec({0.5}); },
       DType(DTypeKind::BoolNullable), TypesError::Kind::InvalidBoolFloat,
       "expected 0.0/1.0 for bool cast from float64 but found 0.5"},
      {"duration to nullable int",
       [] { return column_new(DTypeKind::Timedelta64, {Scalar::timedelta64(1)}); }, DType(DTypeKind::Int64Nullable),
       TypesError::Kind::InvalidCast, "cannot cast scalar of dtype Timedelta64 to Int64Nullable"},
      {"int to sparse", [] { return column_from_i64_vec({5}); }, DType(DTypeKind::Sparse),
       TypesError::Kind::InvalidCast, "cannot cast scalar of dtype Int64 to Sparse"},
      {"text to date-time", [] { return utf8_column({"x"}); }, DType::datetime64(), TypesError::Kind::InvalidCast,
       "cannot cast scalar of dtype Utf8 to Datetime64 { tz: None }"},
  };
  on_both_kernel_paths([&] {
    for (const ErrorCase& c : cases) {
      SCOPED_TRACE(c.name);
      const Column source = c.source();
      try {
        column_astype(source, c.target);
        ADD_FAILURE() << "cast succeeded";
      } catch (const TypesError& e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(column_error_tag(e), static_cast<std::uint8_t>(c.kind));
      }
    }
  });
}

TEST(ColumnCast, CopiesDropTheCastFlags) {
  const Column ints = with_flags(column_from_i64_vec({1, 2}), false, NarrowWidth::Int8);
  const Column same = column_astype(ints, DTypeKind::Int64);
  EXPECT_EQ(debug_values(same), "Int64(1), Int64(2)");
  EXPECT_FALSE(same.narrow_width());
  EXPECT_EQ(ints.narrow_width(), NarrowWidth::Int8);  // the source is untouched

  const Column text = with_flags(utf8_column({"a", "b"}), true, std::nullopt);
  const Column copy = column_astype(text, DTypeKind::Utf8);
  EXPECT_FALSE(copy.utf8_flag());
  EXPECT_EQ(debug_values(copy), "Utf8(\"a\"), Utf8(\"b\")");
  EXPECT_TRUE(column_utf8_view(copy).has_value());

  const Column utc = column_new(DType::datetime64("UTC"), {Scalar::datetime64(kJan2), Scalar::null()});
  const Column utc_copy = column_astype(utc, DType::datetime64("UTC"));
  EXPECT_EQ(utc_copy.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(debug_values(utc_copy), debug_values(utc));
  EXPECT_EQ(valid_bits(utc_copy), "10");
  const Column naive = column_astype(utc, DType::datetime64());
  EXPECT_EQ(naive.dtype(), DType::datetime64());
  EXPECT_EQ(debug_values(naive), "Datetime64(1704153600000000000), Datetime64(-9223372036854775808)");
  EXPECT_EQ(valid_bits(naive), "10");
}

TEST(ColumnCast, CategoricalKeepsTheValues) {
  const Column source = column_new(DTypeKind::Utf8, {Scalar::utf8("b"), Scalar::utf8("a"), Scalar::null()});
  const Column cat = column_astype(source, DTypeKind::Categorical);
  ASSERT_EQ(cat.dtype(), DType(DTypeKind::Categorical));
  ASSERT_NE(cat.categories(), nullptr);
  EXPECT_EQ(cat.categories()->categories.size(), 2u);
  EXPECT_EQ(valid_bits(cat), "110");
}

TEST(ColumnCast, Float32WidthPrintsTheShortFloat32Text) {
  const double stored = static_cast<double>(0.1f);  // 0.10000000149011612
  // Every row valid: the typed road.
  const Column typed = with_flags(column_from_f64_vec({stored, 1e40, kNaN}), false, NarrowWidth::Float32);
  const Column typed_text = column_astype(typed, DTypeKind::Utf8);
  EXPECT_EQ(debug_values(typed_text), "Utf8(\"0.1\"), Utf8(\"inf\"), Utf8(\"nan\")");
  EXPECT_FALSE(typed_text.narrow_width());
  // A missing row: the road through the values.
  const Column loose = with_flags(column_from_scalars({Scalar::float64(stored), Scalar::null(), Scalar::float64(2.5)}),
                                  false, NarrowWidth::Float32);
  EXPECT_EQ(debug_values(column_astype(loose, DTypeKind::Utf8)), "Utf8(\"0.1\"), Utf8(\"nan\"), Utf8(\"2.5\")");
  // Without the width the stored double prints in full.
  EXPECT_EQ(debug_values(column_astype(column_from_f64_vec({stored}), DTypeKind::Utf8)),
            "Utf8(\"0.10000000149011612\")");
}

// Values covering every float text form, deterministic.
std::vector<double> mixed_floats(std::size_t n) {
  std::vector<double> v(n);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    switch (i % 7) {
      case 0: v[i] = static_cast<double>(state >> 11) * 0x1.0p-53; break;
      case 1: v[i] = static_cast<double>(static_cast<std::int64_t>(state) >> 20); break;
      case 2: v[i] = std::ldexp(static_cast<double>(state >> 12), static_cast<int>(state % 200) - 100); break;
      case 3: v[i] = i % 3 ? kInf : -kInf; break;
      case 4: v[i] = kNaN; break;
      case 5: v[i] = -0.0; break;
      default: v[i] = 1e-7 * static_cast<double>(i); break;
    }
  }
  return v;
}

std::vector<std::string> texts_of(const Column& c) {
  const auto view = column_utf8_view(c);
  EXPECT_TRUE(view.has_value());
  std::vector<std::string> out;
  if (!view) return out;
  for (std::uint64_t i = 0; i < view->rows(); ++i)
    out.emplace_back(view->bytes.data() + view->offsets[i], view->offsets[i + 1] - view->offsets[i]);
  return out;
}

TEST(ColumnCast, LargeFloatToTextIsTheSameSerialAndParallel) {
  using qv::columnar::testing::WorkerCountGuard;
  const std::vector<double> values = mixed_floats(200'003);
  const Column source = column_from_f64_vec_hinted(values, false);
  std::vector<std::string> serial;
  {
    WorkerCountGuard one(1);
    serial = texts_of(column_astype(source, DTypeKind::Utf8));
  }
  ASSERT_EQ(serial.size(), values.size());
  for (std::size_t i = 0; i < values.size(); i += 9973) EXPECT_EQ(serial[i], qv::types::format_float(values[i]));
  for (const std::uint64_t workers : {2u, 3u, 8u, 13u}) {
    SCOPED_TRACE(workers);
    qv::columnar::testing::ParallelGuard many(workers);
    EXPECT_EQ(texts_of(column_astype(source, DTypeKind::Utf8)), serial);
  }
}

TEST(ColumnCast, FailedWorkerStartIsAPanic) {
  using qv::columnar::testing::ThreadStartGuard;
  using qv::columnar::testing::WorkerCountGuard;
  const Column source = column_from_f64_vec(std::vector<double>(250'000, 1.25));
  WorkerCountGuard four(4);
  ThreadStartGuard one_start(1);
  const std::string text = qv::columnar::testing::panic_text([&] { column_astype(source, DTypeKind::Utf8); });
  EXPECT_TRUE(qv::columnar::testing::starts_with(text, "failed to spawn thread")) << text;
}

}  // namespace
