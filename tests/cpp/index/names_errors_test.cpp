#include <gtest/gtest.h>

#include <string>

#include "index/index_errors.h"
#include "index/label_name.h"
#include "label_helpers.h"
#include "types/zone.h"

namespace qv::index::test::names_errors_test {
namespace {

TEST(LabelName, NonTextLabelsReadBack) {
  const LabelName five = label_name_from_label(I(5));
  EXPECT_EQ(five.text, "5");
  ASSERT_TRUE(five.label.has_value());
  EXPECT_EQ(types::index_label_debug_fmt(name_to_label(five)), "Int64(5)");

  const LabelName nan = label_name_from_label(N(NullKind::NaN));
  EXPECT_EQ(nan.text, "NaN");
  EXPECT_EQ(types::index_label_debug_fmt(name_to_label(nan)), "Null(NaN)");

  // A text changed after creation reads back as that text.
  LabelName renamed = five;
  renamed.text = "x";
  EXPECT_EQ(types::index_label_debug_fmt(name_to_label(renamed)), "Utf8(\"x\")");

  EXPECT_EQ(types::index_label_debug_fmt(name_to_label(label_name_from_str("plain"))), "Utf8(\"plain\")");
  EXPECT_EQ(label_name_into_text(label_name_from_label(F(2.5))), "2.5");
}

TEST(LabelName, Equality) {
  const auto from_text = label_name_from_str("a");
  EXPECT_FALSE(label_name_from_label(S("a")).label.has_value());
  EXPECT_TRUE(label_name_eq(label_name_from_label(S("a")), from_text));
  EXPECT_TRUE(label_name_eq(label_name_from_string(std::string("a")), from_text));
  // Text "1.0" from a float label differs from the plain text "1.0".
  EXPECT_FALSE(label_name_eq(label_name_from_label(F(1.0)), label_name_from_str("1.0")));
  // Int 1 and float 1.0 are equal labels but their texts differ.
  EXPECT_FALSE(label_name_eq(label_name_from_label(I(1)), label_name_from_label(F(1.0))));
  EXPECT_TRUE(label_name_eq(label_name_from_label(I(1)), label_name_clone(label_name_from_label(I(1)))));
  // Same text, equal labels of different kinds: still equal.
  LabelName a{"7", I(7)};
  LabelName b{"7", F(7.0)};
  EXPECT_TRUE(label_name_eq(a, b));
  EXPECT_TRUE(label_name_eq(label_name_clone_forward(a), a));
}

struct ErrorCase {
  IndexEngineError error;
  IndexEngineError::Kind kind;
  ErrorCategory category;
  std::string text;
  std::string debug;
};

TEST(IndexEngineError, TextsCategoriesAndDebugForms) {
  const std::vector<ErrorCase> cases = {
      {IndexEngineError::invalid_alignment_vectors(), IndexEngineError::Kind::InvalidAlignmentVectors,
       ErrorCategory::ValueError, "alignment vectors must have equal lengths", "InvalidAlignmentVectors"},
      {IndexEngineError::out_of_bounds(5, 3), IndexEngineError::Kind::OutOfBounds, ErrorCategory::IndexError,
       "position 5 out of bounds for length 3", "OutOfBounds { position: 5, length: 3 }"},
      {IndexEngineError::length_mismatch(4, 3, "row MultiIndex height vs index length"),
       IndexEngineError::Kind::LengthMismatch, ErrorCategory::ValueError,
       "length mismatch: expected 4, got 3 (row MultiIndex height vs index length)",
       "LengthMismatch { expected: 4, actual: 3, context: \"row MultiIndex height vs index length\" }"},
      {IndexEngineError::invalid_argument("RangeIndex step must be non-zero"), IndexEngineError::Kind::InvalidArgument,
       ErrorCategory::ValueError, "invalid argument: RangeIndex step must be non-zero",
       "InvalidArgument(\"RangeIndex step must be non-zero\")"},
      {IndexEngineError::label_not_found(F(2.0)), IndexEngineError::Kind::LabelNotFound, ErrorCategory::ValueError,
       "2.0", "LabelNotFound(Float64(OrderedF64(2.0)))"},
      {IndexEngineError::label_not_found(S("b")), IndexEngineError::Kind::LabelNotFound, ErrorCategory::ValueError,
       "b", "LabelNotFound(Utf8(\"b\"))"},
      {IndexEngineError::key_error("missing"), IndexEngineError::Kind::KeyError, ErrorCategory::ValueError,
       "missing", "KeyError(\"missing\")"},
      {IndexEngineError::time_zone(types::TzError::unknown("Mars/Base")), IndexEngineError::Kind::TimeZone,
       ErrorCategory::KeyError, "'Mars/Base'", "TimeZone(Unknown(\"Mars/Base\"))"},
      {IndexEngineError::time_zone_mismatch("cannot join tz-naive with tz-aware"),
       IndexEngineError::Kind::TimeZoneMismatch, ErrorCategory::TypeError, "cannot join tz-naive with tz-aware",
       "TimeZoneMismatch(\"cannot join tz-naive with tz-aware\")"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.category(), c.category);
    EXPECT_EQ(std::string(c.error.what()), c.text);
    std::string sink;
    index_engine_error_display(c.error, sink);
    EXPECT_EQ(sink, c.text);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
  const IndexEngineError oob = IndexEngineError::out_of_bounds(5, 3);
  EXPECT_EQ(oob.position(), 5u);
  EXPECT_EQ(oob.length(), 3u);
  const IndexEngineError tz = IndexEngineError::time_zone(types::TzError::unknown("Mars/Base"));
  EXPECT_EQ(tz.tz_error().text(), "Mars/Base");
  EXPECT_EQ(types::index_label_debug_fmt(IndexEngineError::label_not_found(I(3)).label()), "Int64(3)");
}

TEST(IndexEngineError, RangeParameterTextsAndSizeCheck) {
  using K = RangeParameterError::Kind;
  EXPECT_STREQ(RangeParameterError(K::TooFewParameters).what(), "must specify at least two of start, end, periods");
  EXPECT_STREQ(RangeParameterError(K::TooManyParameters).what(),
               "must specify no more than two of start, end, periods");
  EXPECT_STREQ(RangeParameterError(K::ZeroFreq).what(), "freq must be non-zero");

  EXPECT_NO_THROW(check_index_output_size(1000, 40));
  for (const auto& [count, size] : {std::pair<std::uint64_t, std::uint64_t>{UINT64_MAX, 8}, {1ULL << 60, 1}}) {
    try {
      check_index_output_size(count, size);
      ADD_FAILURE() << "no error for " << count;
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
      EXPECT_EQ(e.message().rfind("cannot allocate memory", 0), 0u) << e.message();
    }
  }
}

}  // namespace
}  // namespace qv::index::test::names_errors_test
