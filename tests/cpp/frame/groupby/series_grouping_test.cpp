// Groups of a key Series: first-appearance order, missing keys in no group, and every
// storage path agreeing with the general one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "series_groupby_test_support.h"

namespace qv::frame::testing {
namespace {
namespace series_grouping_test_local {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kDay = 86'400'000'000'000;

struct FactorizeCase {
  const char* what;
  Column key;
  const char* groups;
};

}  // namespace series_grouping_test_local
}  // namespace

TEST(SeriesGroupingFactorize, GroupsComeInFirstAppearanceOrderOnEveryPath) {
  using namespace series_grouping_test_local;
  const types::PeriodFreq month = types::PeriodFreq{types::PeriodFreqKind::Monthly};
  const FactorizeCase cases[] = {
      {"int64 direct", ints({3, 1, 3, 2}), "3:0,2|1:1|2:3"},
      {"int64 span exactly 16 per row", ints({0, 31}), "0:0|31:1"},
      {"int64 span one past the table", ints({0, 32}), "0:0|32:1"},
      {"int64 smallest value", ints({kMin, 7, kMin}), "-9223372036854775808:0,2|7:1"},
      {"int64 with missing rows", nullable_ints({5, std::nullopt, 5, 7, std::nullopt}), "5:0,2|7:3"},
      {"int64 missing, wide span", nullable_ints({std::nullopt, 0, 1'000'000'000'000, 0}), "0:1,3|1000000000000:2"},
      {"float zeros one group, NaN none", column_from_f64_vec({-0.0, 1.5, 0.0, kNaN}), "-0.0:0,2|1.5:1"},
      {"int 1 and float 1.0 apart", objects({Scalar::int64(1), Scalar::float64(1.0), Scalar::int64(1)}), "1:0,2|1.0:1"},
      {"text buffer", text_buffer({"b", "a", "b", ""}), "b:0,2|a:1|:3"},
      {"text scalars", text_scalars({"b", "a", "b"}), "b:0,2|a:1"},
      {"text with a missing row", columnar::column_new(types::DType(types::DTypeKind::Utf8),
                                                       {Scalar::utf8("x"), Scalar::null(), Scalar::utf8("x")}),
       "x:0,2"},
      {"categorical, -1 and an unused category", categorical({1, -1, 0, 1}, texts_as_scalars({"x", "y", "z"})),
       "y:0,3|x:2"},
      {"categorical, equal categories share", categorical({1, 0, 2}, texts_as_scalars({"a", "b", "a"})), "b:0|a:1,2"},
      {"datetime with NaT", columnar::column_new(types::DType::datetime64(),
                                                 {Scalar::datetime64(kDay), Scalar::datetime64(types::kNaT),
                                                  Scalar::datetime64(kDay)}),
       "1970-01-02 00:00:00:0,2"},
      {"period NaT", objects({Scalar::period(types::kNaT, month), Scalar::period(3, month)}), "1970-04:1"},
      {"all missing", column_from_f64_vec({kNaN, kNaN}), ""},
      {"empty", ints({}), ""},
  };
  for (const auto& c : cases) {
    const SeriesGrouping g = grouping_of(c.key);
    EXPECT_EQ(groups_text(factorize_series_key(g)), c.groups) << c.what;
  }
}

TEST(SeriesGroupingFactorize, TypedPathsAgreeWithTheGeneralPathOnRandomKeys) {
  using namespace series_grouping_test_local;
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    std::mt19937_64 rng(seed);
    const std::uint64_t n = 300 + seed * 41;
    std::vector<std::int64_t> small, wide, stamps;
    std::vector<std::optional<std::int64_t>> holes;
    for (std::uint64_t i = 0; i < n; ++i) {
      small.push_back(static_cast<std::int64_t>(rng() % 40) - 20);
      wide.push_back(rng() % 7 == 0 ? kMin : static_cast<std::int64_t>(rng() % 60) << 36);
      stamps.push_back(static_cast<std::int64_t>(rng() % 50) * kDay * 365);
      holes.push_back(rng() % 4 == 0 ? std::nullopt : std::optional<std::int64_t>(rng() % 30));
    }
    // The same values held as Scalars take the general path.
    const auto as_objects = [](const Column& c) {
      const auto v = columnar::column_values(c);
      return objects(std::vector<Scalar>(v.begin(), v.end()));
    };
    const Column keys[] = {ints(small), ints(wide), columnar::column_from_datetime_vec(stamps),
                           columnar::column_from_timedelta_vec_with_validity(stamps, columnar::validity_new_all_valid(n)),
                           nullable_ints(holes)};
    for (const Column& key : keys) {
      ASSERT_FALSE(columnar::column_i64_with_validity(as_objects(key)).has_value());
      ASSERT_FALSE(columnar::column_datetime_i64_slice(as_objects(key)).has_value());
      const std::string typed = groups_text(factorize_series_key(grouping_of(key)));
      EXPECT_EQ(typed, groups_text(factorize_series_key(grouping_of(as_objects(key))))) << seed;
      EXPECT_FALSE(typed.empty());
    }
  }
}

TEST(SeriesGroupingFactorize, PeriodsOfOneOrdinalAndTwoFrequenciesAreTwoGroups) {
  const types::PeriodFreq month{types::PeriodFreqKind::Monthly};
  const types::PeriodFreq day{types::PeriodFreqKind::Daily};
  const SeriesGrouping g = grouping_of(objects({Scalar::period(5, month), Scalar::period(5, day), Scalar::period(5, month)}));
  const SeriesGroupKeys keys = factorize_series_key(g);
  ASSERT_EQ(keys.group_count(), 2u);
  EXPECT_EQ(rows_text(keys.rows[0]), "0,2");
  EXPECT_EQ(rows_text(keys.rows[1]), "1");
  EXPECT_EQ(keys.labels[1].as_period().freq.kind, types::PeriodFreqKind::Daily);
}

TEST(SeriesGroupingFactorize, UnknownKeyIsTheMissingEntryPanic) {
  const SeriesGrouping g = grouping_of(ints({1, 2}));
  const SeriesGroupKeys keys = factorize_series_key(g);
  EXPECT_EQ(panic_of([&] { keys.rows_of(types::scalar_key(Scalar::int64(3))); }), "no entry found for key");
}

TEST(SeriesGroupingBuilder, RefusesKeysOfAnotherLengthAndReusesOnlyAFittingCell) {
  Series values = series_of(ints({1, 2, 3}));
  Series short_key = series_of(ints({1, 2}));
  EXPECT_EQ(error_of([&] { series_grouping(values, short_key); }), "index length (3) does not match column length (2)");

  const SeriesGrouping first = grouping_of(ints({4, 4, 5}));
  ASSERT_TRUE(series_grouping_ids(first).has_value());
  // Same length: the filled cell is shared.
  const SeriesGrouping same = grouping_of(ints({4, 4, 5}), first.ids_cell);
  EXPECT_EQ(same.ids_cell, first.ids_cell);
  // Another length: a fresh, empty cell.
  const SeriesGrouping longer = grouping_of(ints({4, 4, 5, 6}), first.ids_cell);
  EXPECT_NE(longer.ids_cell, first.ids_cell);
  EXPECT_EQ(longer.ids_cell->get(), nullptr);
  // A cell that holds "no ids" has no length to disagree with.
  const auto none = no_ids_cell();
  EXPECT_EQ(grouping_of(ints({1, 2, 3, 4}), none).ids_cell, none);
}

TEST(SeriesGroupingLabels, LabelFromScalarKeepsTheValueAndSpellsMissingOnes) {
  const types::PeriodFreq day{types::PeriodFreqKind::Daily};
  const types::IndexLabel nan = label_from_scalar(Scalar::null(types::NullKind::NaN));
  ASSERT_TRUE(nan.is(types::IndexLabelKind::Utf8));
  EXPECT_EQ(nan.as_utf8(), "Null(NaN)");
  EXPECT_EQ(label_from_scalar(Scalar::null(types::NullKind::NaT)).as_utf8(), "Null(NaT)");
  const types::IndexLabel zero = label_from_scalar(Scalar::float64(-0.0));
  ASSERT_TRUE(zero.is(types::IndexLabelKind::Float64));
  EXPECT_TRUE(std::signbit(zero.as_f64()));
  const types::IndexLabel period = label_from_scalar(Scalar::period(9, day));
  EXPECT_EQ(period.as_period().ordinal, 9);
  EXPECT_EQ(period.as_period().freq.kind, types::PeriodFreqKind::Daily);
  EXPECT_TRUE(label_from_scalar(Scalar::timedelta64(5)).is(types::IndexLabelKind::Timedelta64));
  EXPECT_TRUE(label_from_scalar(Scalar::boolean(true)).is(types::IndexLabelKind::Bool));
}

TEST(SeriesGroupingLabels, GroupLabelsFromIdsReadTheKeyStorage) {
  using namespace series_grouping_test_local;
  const std::vector<std::uint64_t> ids{0, 1, 0, 2};
  struct Case {
    const char* what;
    Column key;
    const char* labels;  // "none" when the storage is not read here
  };
  const Case cases[] = {
      {"int64", ints({7, 3, 7, 9}), "7,3,9"},
      {"text buffer", text_buffer({"b", "a", "b", "c"}), "b,a,c"},
      {"text scalars", text_scalars({"b", "a", "b", "c"}), "b,a,c"},
      {"categorical", categorical({2, 0, 2, 1}, texts_as_scalars({"x", "y", "z"})), "z,x,y"},
      {"categorical with -1", categorical({2, 0, 2, -1}, texts_as_scalars({"x", "y", "z"})), "none"},
      {"datetime", columnar::column_from_datetime_vec({kDay, 0, kDay, 2 * kDay}),
       "1970-01-02 00:00:00,1970-01-01 00:00:00,1970-01-03 00:00:00"},
      {"float", column_from_f64_vec({1.0, 2.0, 1.0, 3.0}), "none"},
  };
  for (const auto& c : cases) {
    const Series key = series_of(c.key);
    const auto labels = group_labels_from_ids(key, ids, 4, 3);
    std::string text = "none";
    if (labels) {
      std::vector<std::string> parts;
      for (const auto& l : *labels) parts.push_back(types::label_to_string(l));
      text = joined(parts);
    }
    EXPECT_EQ(text, c.labels) << c.what;
  }
}

TEST(SeriesGroupingLabels, HoldsTimedeltasSkipsMissingValuesOnly) {
  using namespace series_grouping_test_local;
  struct Case {
    const char* what;
    std::vector<Scalar> values;
    bool expected;
  };
  const Case cases[] = {
      {"NaT, a day, None", {Scalar::timedelta64(types::kNaT), Scalar::timedelta64(kDay), Scalar::null()}, true},
      {"a day then an integer", {Scalar::timedelta64(kDay), Scalar::int64(5)}, false},
      {"an integer first", {Scalar::int64(5), Scalar::timedelta64(kDay)}, false},
      {"only missing", {Scalar::null(), Scalar::float64(kNaN)}, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(series_holds_timedeltas(series_of(objects(c.values))), c.expected) << c.what;
}

}  // namespace qv::frame::testing
