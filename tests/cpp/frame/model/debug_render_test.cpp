#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "frame/model/debug_render.h"
#include "index/index_errors.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"
#include "types/types_error.h"
#include "types/zone.h"
#include "frame_test_support.h"

using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::IndexLabel;
using qv::types::IntervalClosed;
using qv::types::IntervalSubtype;
using qv::types::NullKind;
using qv::types::ObjectValue;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;
using qv::types::TypesError;
using qv::types::TzError;
using qv::types::kNaT;
using qv::index::IndexEngineError;
using qv::frame::testing::kInf;
using qv::frame::testing::kNaN;

TEST(DebugRender, Texts) {
  const std::pair<std::string, const char*> cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
      {"t\tr\rn\n", R"("t\tr\rn\n")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},   // printable non-ASCII kept
      {"\xc2\x85|\xe2\x80\x8b|\xef\xbb\xbf", R"("\u{85}|\u{200b}|\u{feff}")"},
      {"bad\xff", R"("bad\u{fffd}")"},
  };
  for (const auto& [text, rendered] : cases) EXPECT_EQ(qv::frame::debug_text(text), rendered) << text;
}

TEST(DebugRender, Floats) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},     {-0.0, "-0.0"},   {1.0, "1.0"},     {0.5, "0.5"},     {1234.5, "1234.5"},
      {1e16, "1e16"},   {1e15, "1000000000000000.0"},       {0.0001, "0.0001"}, {0.00001, "1e-5"},
      {2.5e-7, "2.5e-7"}, {kNaN, "NaN"}, {kInf, "inf"},     {-kInf, "-inf"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(qv::frame::f64_debug(x), text) << x;
  EXPECT_EQ(qv::frame::ordered_f64_debug(1.5), "OrderedF64(1.5)");
}

TEST(DebugRender, Scalars) {
  const std::pair<Scalar, const char*> cases[] = {
      {Scalar::null(), "Null(Null)"},
      {Scalar::null(NullKind::NaN), "Null(NaN)"},
      {Scalar::float64(kNaN), "Float64(NaN)"},
      {Scalar::boolean(true), "Bool(true)"},
      {Scalar::int64(-5), "Int64(-5)"},
      {Scalar::float64(1e16), "Float64(1e16)"},
      {Scalar::utf8("say \"x\"\t"), R"(Utf8("say \"x\"\t"))"},
      {Scalar::utf8(std::string("nul\0", 4)), R"(Utf8("nul\0"))"},
      {Scalar::datetime64(1577836800000000000), "Datetime64(1577836800000000000)"},
      {Scalar::timedelta64(kNaT), "Timedelta64(-9223372036854775808)"},
      {Scalar::period(600, {PeriodFreqKind::Monthly, 0}), "Period(Period { ordinal: 600, freq: Monthly })"},
      {Scalar::period(50, {PeriodFreqKind::Annual, 12}), "Period(Period { ordinal: 50, freq: Annual(12) })"},
      {Scalar::period(1, {PeriodFreqKind::Weekly, 6}), "Period(Period { ordinal: 1, freq: Weekly(6) })"},
      {Scalar::interval(0, 1, IntervalClosed::Right),
       "Interval(Interval { left: 0.0, right: 1.0, closed: Right, subtype: Float64 })"},
      {Scalar::interval(-2, 3, IntervalClosed::Neither, IntervalSubtype::Int64),
       "Interval(Interval { left: -2.0, right: 3.0, closed: Neither, subtype: Int64 })"},
      {Scalar::object(ObjectValue::list({Scalar::int64(1), Scalar::utf8("a")})), "Object([1, 'a'])"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(qv::frame::scalar_debug_text(value), text) << text;
}

TEST(DebugRender, Labels) {
  const std::pair<IndexLabel, const char*> cases[] = {
      {IndexLabel::int64(5), "Int64(5)"},
      {IndexLabel::utf8("a\"b"), R"(Utf8("a\"b"))"},
      {IndexLabel::float64(1.5), "Float64(OrderedF64(1.5))"},
      {IndexLabel::float64(kNaN), "Float64(OrderedF64(NaN))"},
      {IndexLabel::boolean(false), "Bool(false)"},
      {IndexLabel::null(NullKind::NaT), "Null(NaT)"},
      {IndexLabel::datetime64(-1), "Datetime64(-1)"},
      {IndexLabel::timedelta64(7), "Timedelta64(7)"},
      {IndexLabel::period({3, {PeriodFreqKind::Quarterly, 3}}), "Period(Period { ordinal: 3, freq: Quarterly(3) })"},
      {IndexLabel::interval({0.5, 1e16, IntervalClosed::Left, IntervalSubtype::Float64}),
       "Interval(Interval { left: 0.5, right: 1e16, closed: Left, subtype: Float64 })"},
      {IndexLabel::object(ObjectValue::list({})), "Object([])"},
  };
  for (const auto& [label, text] : cases) EXPECT_EQ(qv::frame::label_debug_text(label), text) << text;
}

TEST(DebugRender, EngineErrors) {
  const std::pair<IndexEngineError, const char*> index_cases[] = {
      {IndexEngineError::invalid_alignment_vectors(), "InvalidAlignmentVectors"},
      {IndexEngineError::out_of_bounds(5, 3), "OutOfBounds { position: 5, length: 3 }"},
      {IndexEngineError::length_mismatch(2, 4, "row \"MultiIndex\""),
       R"(LengthMismatch { expected: 2, actual: 4, context: "row \"MultiIndex\"" })"},
      {IndexEngineError::invalid_argument(std::string("bad\0arg", 7)), R"(InvalidArgument("bad\0arg"))"},
      {IndexEngineError::label_not_found(IndexLabel::utf8("k")), R"(LabelNotFound(Utf8("k")))"},
      {IndexEngineError::label_not_found(IndexLabel::float64(2.5)), "LabelNotFound(Float64(OrderedF64(2.5)))"},
      {IndexEngineError::key_error("'x'"), R"(KeyError("'x'"))"},
      {IndexEngineError::time_zone(TzError::unknown("Mars/Base")), R"(TimeZone(Unknown("Mars/Base")))"},
      {IndexEngineError::time_zone(TzError::ambiguous("2021-11-07 01:30:00")),
       R"(TimeZone(Ambiguous("2021-11-07 01:30:00")))"},
      {IndexEngineError::time_zone_mismatch("tz differ"), R"(TimeZoneMismatch("tz differ"))"},
  };
  for (const auto& [error, text] : index_cases) EXPECT_EQ(qv::frame::index_error_debug(error), text) << text;

  EXPECT_EQ(qv::frame::tz_error_debug(TzError::non_existent("2021-03-14 02:30:00")),
            R"(NonExistent("2021-03-14 02:30:00"))");

  const std::pair<TypesError, const char*> types_cases[] = {
      {TypesError::invalid_cast(DType(DTypeKind::Utf8), DType(DTypeKind::Int64)), "InvalidCast { from: Utf8, to: Int64 }"},
      {TypesError::lossy_float_to_int(1.5), "LossyFloatToInt { value: 1.5 }"},
      {TypesError::value_is_missing(NullKind::NaT), "ValueIsMissing { kind: NaT }"},
      {TypesError::interval_range_parameter_count(), "IntervalRangeParameterCount"},
      {TypesError::non_numeric_value("a\x01", DType(DTypeKind::Float64)),
       R"(NonNumericValue { value: "a\u{1}", dtype: Float64 })"},
      {TypesError::value_not_parseable("x\"y", "int64"), R"(ValueNotParseable { value: "x\"y", target: "int64" })"},
  };
  for (const auto& [error, text] : types_cases) EXPECT_EQ(qv::frame::types_error_debug(error), text) << text;
}
