#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/series.h"
#include "frame/select/range_tests.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace range_tests_test_local {

using testing::ints;
using testing::kNaN;
using testing::rejection_of;
using types::DTypeKind;
using types::Scalar;
using Flags = std::vector<std::uint8_t>;

Flags bytes_of(const Column& c) {
  const auto s = columnar::column_bool_slice(c);
  EXPECT_TRUE(s.has_value());
  return s ? Flags(s->begin(), s->end()) : Flags{};
}

Series series_of(Column values) {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return series_new_named_str("s", index::default_range_index(n), std::move(values));
}

columnar::ValidityMask mask_of(const std::vector<bool>& valid) {
  columnar::WordVec words(columnar::word_count_for(valid.size()), 0);
  for (std::uint64_t i = 0; i < valid.size(); ++i) {
    if (valid[i]) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  return columnar::validity_from_words(std::move(words), valid.size());
}

std::vector<Scalar> scalars_of(const std::vector<std::int64_t>& v) {
  std::vector<Scalar> out;
  for (auto x : v) out.push_back(Scalar::int64(x));
  return out;
}

// Values 0..4 against the bounds 1 and 3 on every path: the ends follow the mode.
TEST(SeriesBetween, InclusiveModesOnEveryPath) {
  struct Mode {
    const char* text;
    Flags flags;
  };
  const std::vector<Mode> modes = {
      {"both", {0, 1, 1, 1, 0}},
      {"neither", {0, 0, 1, 0, 0}},
      {"left", {0, 1, 1, 0, 0}},
      {"right", {0, 0, 1, 1, 0}},
  };
  const std::vector<std::int64_t> v = {0, 1, 2, 3, 4};
  const std::vector<std::pair<std::string, Series>> inputs = {
      {"int64", series_of(ints(v))},
      {"float64", series_of(columnar::column_from_f64_vec({0, 1, 2, 3, 4}))},
      {"float64 with validity", series_of(columnar::column_from_f64_vec_with_validity({0, 1, 2, 3, 4}, mask_of({1, 1, 1, 1, 1})))},
      {"objects", series_of(testing::objects(scalars_of(v)))},
      {"datetime", series_of(columnar::column_from_datetime_vec(v))},
  };
  for (const auto& [name, s] : inputs) {
    const bool time = s.values.dtype().is(DTypeKind::Datetime64);
    const Scalar lo = time ? Scalar::datetime64(1) : Scalar::int64(1);
    const Scalar hi = time ? Scalar::datetime64(3) : Scalar::float64(3.0);
    for (const Mode& m : modes) {
      EXPECT_EQ(bytes_of(series_between(s, lo, hi, m.text).values), m.flags) << name << " " << m.text;
      EXPECT_EQ(bytes_of(series_between(s, hi, lo, m.text).values), Flags(5, 0)) << name << " reversed";
    }
  }
}

TEST(SeriesBetween, RefusesOtherInclusiveTexts) {
  const Series s = series_of(ints({1}));
  for (const char* text : {"Both", "", "any"}) {
    EXPECT_EQ(rejection_of([&] { series_between(s, Scalar::int64(0), Scalar::int64(2), text); }),
              std::string("between: inclusive must be one of 'both', 'neither', 'left', or 'right', got ") + text);
  }
}

TEST(SeriesBetween, IncomparableValues) {
  const Series texts = series_of(columnar::column_from_scalars({Scalar::utf8("a"), Scalar::utf8("c")}));
  EXPECT_EQ(rejection_of([&] { series_between(texts, Scalar::int64(0), Scalar::int64(2), "both"); }),
            "between: cannot compare Utf8 value with Int64 bound");
  // Texts against texts: byte order.
  EXPECT_EQ(bytes_of(series_between(texts, Scalar::utf8("b"), Scalar::utf8("d"), "both").values), (Flags{0, 1}));
}

// Integers above 2^53 are compared as integers, not as the floats they round to.
TEST(SeriesBetween, LargeIntegersExact) {
  const std::int64_t big = std::int64_t{1} << 53;
  const Series plain = series_of(ints({big, big + 1, big + 2}));
  EXPECT_EQ(bytes_of(series_between(plain, Scalar::int64(big + 1), Scalar::int64(big + 1), "both").values),
            (Flags{0, 1, 0}));
  EXPECT_EQ(bytes_of(series_between(plain, Scalar::int64(big), Scalar::int64(big + 2), "neither").values),
            (Flags{0, 1, 0}));
  const Series masked = series_of(columnar::column_from_scalars({Scalar::int64(big), Scalar::null(), Scalar::int64(big + 1)}));
  EXPECT_EQ(bytes_of(series_between(masked, Scalar::int64(big + 1), Scalar::int64(INT64_MAX), "both").values),
            (Flags{0, 0, 1}));
  const Series objects = series_of(testing::objects({Scalar::int64(big), Scalar::int64(big + 1)}));
  EXPECT_EQ(bytes_of(series_between(objects, Scalar::int64(big + 1), Scalar::int64(big + 1), "both").values),
            (Flags{0, 1}));
}

TEST(SeriesBetween, MissingRows) {
  // NaN is never inside; an int column with fractional bounds compares as floats.
  const Series floats = series_of(columnar::column_from_f64_vec({1.0, kNaN, 2.0}));
  EXPECT_EQ(bytes_of(series_between(floats, Scalar::int64(0), Scalar::int64(5), "both").values), (Flags{1, 0, 1}));
  EXPECT_EQ(bytes_of(series_between(series_of(ints({1, 2, 3})), Scalar::float64(1.5), Scalar::int64(3), "both").values),
            (Flags{0, 1, 1}));
  // Missing instants go through the general path and are False.
  const Series stamps = series_of(columnar::column_from_scalars({Scalar::datetime64(5), Scalar::datetime64(types::kNaT)}));
  EXPECT_EQ(bytes_of(series_between(stamps, Scalar::datetime64(0), Scalar::datetime64(9), "both").values),
            (Flags{1, 0}));
  // A nullable input keeps its missing rows missing in a "boolean" result.
  const Series nullable = series_of(columnar::column_new(types::DType(DTypeKind::Float64Nullable),
                                                         {Scalar::float64(1.0), Scalar::null(), Scalar::float64(9.0)}));
  const Series out = series_between(nullable, Scalar::int64(0), Scalar::int64(5), "both");
  EXPECT_TRUE(out.values.dtype().is(DTypeKind::BoolNullable));
  std::vector<std::string> shown;
  for (const Scalar& v : columnar::column_values(out.values)) shown.push_back(types::scalar_debug(v));
  EXPECT_EQ(shown, (std::vector<std::string>{"Bool(true)", "Null(Null)", "Bool(false)"}));
}

TEST(ClearMissingRows, BitmapAndRuns) {
  std::vector<bool> valid(130, true);
  for (std::uint64_t i = 64; i < 128; ++i) valid[i] = false;  // one whole word
  valid[3] = false;
  valid[129] = false;
  Flags flags(130, 1);
  clear_missing_rows(mask_of(valid), flags);
  for (std::uint64_t i = 0; i < 130; ++i) EXPECT_EQ(flags[i], valid[i] ? 1 : 0) << i;

  auto runs = std::make_shared<const columnar::NullRunList>(columnar::NullRunList{{1, 2}, {5, 1}});
  Flags more(6, 1);
  clear_missing_rows(columnar::validity_with_runs(runs, 6), more);
  EXPECT_EQ(more, (Flags{1, 0, 0, 1, 1, 0}));
}

TEST(BetweenValueStep, BoundsOneAndThree) {
  const Scalar one = Scalar::int64(1);
  const Scalar three = Scalar::int64(3);
  EXPECT_TRUE(between_value_step(three, one, three, BetweenInclusive::Both));
  EXPECT_TRUE(between_value_step(three, one, three, BetweenInclusive::Right));
  EXPECT_FALSE(between_value_step(three, one, three, BetweenInclusive::Left));
  EXPECT_FALSE(between_value_step(three, one, three, BetweenInclusive::Neither));
  EXPECT_FALSE(between_value_step(Scalar::null(), one, three, BetweenInclusive::Both));
}

}  // namespace range_tests_test_local
}  // namespace
}  // namespace qv::frame
