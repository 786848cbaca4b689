// Fixed-step frequency bins, the rule reader, per-row bin labels and the label readers.
#include "frame/groupby/frequency_bins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/groupby/frequency_labels.h"
#include "frame/groupby/groupby_test_support.h"
#include "types/calendar.h"
#include "types/index_label.h"
#include "types/period_freq.h"

namespace qv::frame {
namespace {
namespace frequency_bins_test_local {

using types::IndexLabel;
using Rows = std::vector<std::uint64_t>;
using testing::expect_binned;
using testing::ns_at;

IndexLabel dt(std::int64_t ns) { return IndexLabel::datetime64(ns); }
IndexLabel minute_of_2020(std::int64_t minute) { return dt(ns_at(2020, 1, 1, 0, minute)); }

struct FixedCase {
  const char* name;
  std::vector<IndexLabel> labels;
  const char* rule;
  std::optional<std::string_view> closed, label, origin;
  std::vector<std::string> bin_labels;
  std::vector<Rows> rows;
  std::vector<std::string> stamp_texts;  // empty: not checked
};

TEST(FrequencyBinsFixed, EdgesLabelsAndRowsFollowRuleOriginAndSides) {
  const auto none = std::nullopt;
  const std::vector<FixedCase> cases = {
      {"5min from midnight, left-closed",
       {minute_of_2020(1), minute_of_2020(4), minute_of_2020(6)},
       "5min", none, none, none,
       {"2020-01-01T00:00:00", "2020-01-01T00:05:00"}, {{0, 1}, {2}},
       {"2020-01-01T00:00:00", "2020-01-01T00:05:00"}},
      {"closed right: each row ends its bin, labelled left",
       {minute_of_2020(0), minute_of_2020(5)},
       "5min", "right", none, none,
       {"2019-12-31T23:55:00", "2020-01-01T00:00:00"}, {{0}, {1}},
       {"2020-01-01T00:00:00", "2020-01-01T00:05:00"}},
      {"closed and label right",
       {minute_of_2020(0), minute_of_2020(5)},
       "5min", "right", "right", none,
       {"2020-01-01T00:00:00", "2020-01-01T00:05:00"}, {{0}, {1}}, {}},
      {"origin end defaults both sides to right",
       {minute_of_2020(1), minute_of_2020(4), minute_of_2020(6)},
       "5min", none, none, "end",
       {"2020-01-01T00:01:00", "2020-01-01T00:06:00"}, {{0}, {1, 2}},
       {"2020-01-01T00:01:00", "2020-01-01T00:06:00"}},
      {"origin end, closed left",
       {minute_of_2020(1), minute_of_2020(4), minute_of_2020(6)},
       "5min", "left", none, "end",
       {"2020-01-01T00:06:00", "2020-01-01T00:11:00"}, {{0, 1}, {2}},
       {"2020-01-01T00:01:00", "2020-01-01T00:06:00"}},
      {"origin end_day counts back from the next midnight",
       {minute_of_2020(1), minute_of_2020(4), minute_of_2020(6)},
       "5min", none, none, "end_day",
       {"2020-01-01T00:05:00", "2020-01-01T00:10:00"}, {{0, 1}, {2}}, {}},
      {"origin start",
       {minute_of_2020(1), minute_of_2020(4), minute_of_2020(6)},
       "5min", none, none, "start",
       {"2020-01-01T00:01:00", "2020-01-01T00:06:00"}, {{0, 1}, {2}}, {}},
      {"origin as an instant text",
       {minute_of_2020(1), minute_of_2020(4), minute_of_2020(6)},
       "5min", none, none, "2019-06-01 00:03:00",
       {"2019-12-31T23:58:00", "2020-01-01T00:03:00"}, {{0}, {1, 2}}, {}},
      {"unknown origin keyword counts as start_day (keywords are case-sensitive)",
       {minute_of_2020(1), minute_of_2020(6)},
       "5min", none, none, "Epoch",
       {"2020-01-01T00:00:00", "2020-01-01T00:05:00"}, {{0}, {1}}, {}},
      {"D at midnight gives the date form, empty bins kept",
       {dt(ns_at(2020, 1, 1)), dt(ns_at(2020, 1, 3, 7))},
       "D", none, none, none,
       {"2020-01-01", "2020-01-02", "2020-01-03"}, {{0}, {}, {1}},
       {"2020-01-01", "2020-01-02", "2020-01-03"}},
      {"12h keeps the date-time form at midnight",
       {dt(ns_at(2020, 1, 1)), dt(ns_at(2020, 1, 1, 13))},
       "12h", none, none, none,
       {"2020-01-01T00:00:00", "2020-01-01T12:00:00"}, {{0}, {1}}, {}},
      {"1.5 s edges are written with .500",
       {dt(0), dt(ns_at(1970, 1, 1, 0, 0, 2))},
       "1500ms", none, none, "epoch",
       {"1970-01-01T00:00:00", "1970-01-01T00:00:01.500"}, {{0}, {1}}, {}},
      {"days before 1970 start at the floor midnight",
       {dt(ns_at(1969, 12, 31, 23)), dt(ns_at(1969, 12, 30, 1))},
       "D", none, none, none,
       {"1969-12-30", "1969-12-31"}, {{1}, {0}}, {}},
      {"minutes before the epoch floor too",
       {dt(-types::kNanosPerMinute)},
       "5min", none, none, "epoch",
       {"1969-12-31T23:55:00"}, {{0}}, {}},
      {"date and date-time texts, NaT and Null rows in no bin",
       {IndexLabel::utf8("2020-01-01 00:07:00"), IndexLabel::null(types::NullKind::NaT), dt(types::kNaT),
        IndexLabel::utf8("2020-01-01"), IndexLabel::null(), IndexLabel::int64(5)},
       "5min", none, none, none,
       {"2020-01-01T00:00:00", "2020-01-01T00:05:00"}, {{3}, {0}}, {}},
      {"upper-case H and T read as hours and minutes",
       {minute_of_2020(0), minute_of_2020(70)},
       "H", none, none, none,
       {"2020-01-01T00:00:00", "2020-01-01T01:00:00"}, {{0}, {1}}, {}},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FrequencyBinning got = frequency_binning(c.labels, c.rule, c.closed, c.label, c.origin);
    expect_binned(got, c.bin_labels, c.rows, c.stamp_texts.empty() ? nullptr : &c.stamp_texts);
  }
}

TEST(FrequencyBinsFixed, UnusableRulesAndInputsGiveTheEmptyResultWithTheirReason) {
  const std::vector<IndexLabel> minutes = {minute_of_2020(1), minute_of_2020(6)};
  const std::vector<IndexLabel> seconds_apart = {dt(0), dt(types::kNanosPerSecond)};
  const std::vector<IndexLabel> near_max = {dt(ns_at(2262, 4, 10))};
  const std::vector<IndexLabel> near_min = {dt(ns_at(1677, 9, 22))};
  const std::vector<IndexLabel> missing = {IndexLabel::null(types::NullKind::NaT), dt(types::kNaT),
                                           IndexLabel::utf8("soon"), IndexLabel::boolean(true)};
  struct Case {
    const char* rule;
    std::vector<IndexLabel> labels;
    std::optional<std::string_view> origin;
    FrequencyBinStatus status;
  };
  const std::vector<Case> cases = {
      {"2B", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"d", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"b", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"w", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"m", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"qs", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"W-SUN", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"Q-DEC", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"0D", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"5", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"-5min", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {" D", minutes, std::nullopt, FrequencyBinStatus::Binned},
      {"99999999999999999999min", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"9223372036854775807min", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"1317624576693539402W", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"768614336404564651A", minutes, std::nullopt, FrequencyBinStatus::UnknownRule},
      {"D", missing, std::nullopt, FrequencyBinStatus::NoValue},
      {"D", {}, std::nullopt, FrequencyBinStatus::NoValue},
      {"1ns", seconds_apart, std::nullopt, FrequencyBinStatus::OutOfRange},
      {"100000D", near_max, std::nullopt, FrequencyBinStatus::OutOfRange},
      {"100000D", near_min, "epoch", FrequencyBinStatus::OutOfRange},
      {"106751D", near_min, "end", FrequencyBinStatus::OutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const FrequencyBinning got = frequency_binning(c.labels, c.rule, std::nullopt, std::nullopt, c.origin);
    EXPECT_EQ(got.status, c.status);
    if (c.status == FrequencyBinStatus::Binned) continue;
    EXPECT_TRUE(got.bins.bin_labels.empty());
    EXPECT_TRUE(got.bins.bin_stamps.empty());
    EXPECT_TRUE(got.bins.rows_by_label.empty());
    const FrequencyBins plain = factorize_group_keys(c.labels, c.rule, std::nullopt, std::nullopt, c.origin);
    EXPECT_TRUE(plain.bin_labels.empty());
  }
}

TEST(FrequencyBinsRule, UnitsMatchAsWrittenThenLowerCased) {
  struct Case {
    const char* rule;
    std::optional<FrequencyUnitKind> kind;
    std::int64_t bin_size;
  };
  const std::vector<Case> cases = {
      {"MS", FrequencyUnitKind::MonthStart, 1},
      {"2QS", FrequencyUnitKind::MonthStart, 6},
      {"AS", FrequencyUnitKind::MonthStart, 12},
      {"ms", FrequencyUnitKind::Fixed, 1'000'000},
      {"Ms", FrequencyUnitKind::Fixed, 1'000'000},
      {"3M", FrequencyUnitKind::MonthEnd, 3},
      {"QE", FrequencyUnitKind::MonthEnd, 3},
      {"2Y", FrequencyUnitKind::MonthEnd, 24},
      {"B", FrequencyUnitKind::BusinessDay, 1},
      {"2W", FrequencyUnitKind::Weekly, 14},
      {" 5min ", FrequencyUnitKind::Fixed, 5 * types::kNanosPerMinute},
      {"15T", FrequencyUnitKind::Fixed, 15 * types::kNanosPerMinute},
      {"2S", FrequencyUnitKind::Fixed, 2 * types::kNanosPerSecond},
      {"L", FrequencyUnitKind::Fixed, 1'000'000},
      {"US", FrequencyUnitKind::Fixed, 1'000},
      {"7N", FrequencyUnitKind::Fixed, 7},
      {"9223372036854775807ns", FrequencyUnitKind::Fixed, INT64_MAX},
      {"106751D", FrequencyUnitKind::Fixed, 106751 * types::kNanosPerDay},
      {"106752D", std::nullopt, 0},
      {"D ", FrequencyUnitKind::Fixed, types::kNanosPerDay},
      {"min5", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const auto got = read_frequency_rule(c.rule);
    ASSERT_EQ(got.has_value(), c.kind.has_value());
    if (!got) continue;
    EXPECT_EQ(got->kind, *c.kind);
    EXPECT_EQ(got->bin_size, c.bin_size);
  }
}

TEST(FrequencyBinsPerRow, RowsGetTheirBinInstantOrTextAndUnusableRulesAreTold) {
  const std::vector<IndexLabel> labels = {minute_of_2020(1), IndexLabel::null(types::NullKind::NaT),
                                          minute_of_2020(6), IndexLabel::null()};
  const RowBinLabels fixed = bin_label_per_row(labels, "5min");
  EXPECT_EQ(fixed.status, FrequencyBinStatus::Binned);
  ASSERT_EQ(fixed.labels.size(), 4u);
  EXPECT_TRUE(fixed.labels[0] && types::label_eq(*fixed.labels[0], dt(ns_at(2020, 1, 1))));
  EXPECT_FALSE(fixed.labels[1]);
  EXPECT_TRUE(fixed.labels[2] && types::label_eq(*fixed.labels[2], dt(ns_at(2020, 1, 1, 0, 5))));
  EXPECT_FALSE(fixed.labels[3]);

  // A month-end label past the instant range stays a text.
  const std::vector<IndexLabel> months = {dt(ns_at(2020, 2, 10)), IndexLabel::utf8("3000-05")};
  const RowBinLabels ends = bin_label_per_row(months, "A");
  EXPECT_EQ(ends.status, FrequencyBinStatus::Binned);
  EXPECT_TRUE(ends.labels[0] && types::label_eq(*ends.labels[0], dt(ns_at(2020, 12, 31))));
  EXPECT_TRUE(ends.labels[1] && types::label_eq(*ends.labels[1], IndexLabel::utf8("3000-12-31")));

  struct Refused {
    const char* rule;
    std::vector<IndexLabel> labels;
    FrequencyBinStatus status;
  };
  const std::vector<Refused> refused = {
      {"2B", labels, FrequencyBinStatus::UnknownRule},
      {"d", labels, FrequencyBinStatus::UnknownRule},
      {"1ns", {dt(0), dt(types::kNanosPerSecond)}, FrequencyBinStatus::OutOfRange},
      {"D", {IndexLabel::null(types::NullKind::NaT), dt(types::kNaT)}, FrequencyBinStatus::NoValue},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.rule);
    const RowBinLabels got = bin_label_per_row(c.labels, c.rule);
    EXPECT_EQ(got.status, c.status);
    ASSERT_EQ(got.labels.size(), c.labels.size());
    for (const auto& l : got.labels) EXPECT_FALSE(l);
  }
}

TEST(FrequencyLabels, DateTimeTextsUseTheFewestFractionDigits) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {ns_at(2020, 3, 4, 5, 6, 7), "2020-03-04T05:06:07"},
      {ns_at(2020, 3, 4, 5, 6, 7, 500'000'000), "2020-03-04T05:06:07.500"},
      {ns_at(2020, 3, 4, 5, 6, 7, 1'500'000), "2020-03-04T05:06:07.001500"},
      {ns_at(2020, 3, 4, 5, 6, 7, 3), "2020-03-04T05:06:07.000000003"},
      {-1, "1969-12-31T23:59:59.999999999"},
  };
  for (const auto& [ns, text] : cases) {
    EXPECT_EQ(datetime_label_text(ns), text);
    EXPECT_EQ(label_to_timestamp_ns(IndexLabel::utf8(text)), ns) << text;
  }
  EXPECT_EQ(first_of_month_label_text(2020 * 12 + 4), "2020-05-01");
  EXPECT_EQ(first_of_month_label_text(-1), "-001-12-01");
}

TEST(FrequencyLabels, InstantsOfLabels) {
  const types::PeriodFreq monthly{types::PeriodFreqKind::Monthly, 0};
  struct Case {
    IndexLabel label;
    std::optional<std::int64_t> ns;
  };
  const std::vector<Case> cases = {
      {IndexLabel::utf8("2020-01-02T03:04:05"), ns_at(2020, 1, 2, 3, 4, 5)},
      {IndexLabel::utf8("2020-01-02 03:04:05.5"), ns_at(2020, 1, 2, 3, 4, 5, 500'000'000)},
      {IndexLabel::utf8("2020-1-2 3:04:05"), ns_at(2020, 1, 2, 3, 4, 5)},
      {IndexLabel::utf8("2020-01-02T03:04:05.1234567891"), ns_at(2020, 1, 2, 3, 4, 5, 123'456'789)},
      {IndexLabel::utf8("2020-01-02"), ns_at(2020, 1, 2)},
      {IndexLabel::utf8("2020-01-02T03:04"), ns_at(2020, 1, 2)},
      {IndexLabel::utf8("2020-01-02 and more"), ns_at(2020, 1, 2)},
      {IndexLabel::utf8("2020-01-02T03:04:05."), ns_at(2020, 1, 2)},
      {IndexLabel::utf8("1969-12-31T23:59:59"), -types::kNanosPerSecond},
      {IndexLabel::utf8("2020-02-30"), std::nullopt},
      {IndexLabel::utf8("2020-13-01"), std::nullopt},
      {IndexLabel::utf8("2020-01"), std::nullopt},
      {IndexLabel::utf8("3000-01-01"), std::nullopt},
      {IndexLabel::utf8("1677-09-21"), std::nullopt},
      {IndexLabel::utf8(" 2020-01-02"), std::nullopt},
      {IndexLabel::utf8(""), std::nullopt},
      {dt(-5), -5},
      {dt(types::kNaT), std::nullopt},
      {IndexLabel::period({(2020 - 1970) * 12 + 4, monthly}), ns_at(2020, 5, 1)},
      {IndexLabel::period({types::kNaT, monthly}), std::nullopt},
      {IndexLabel::period({INT64_MAX / 2, monthly}), std::nullopt},
      {IndexLabel::int64(5), std::nullopt},
      {IndexLabel::null(types::NullKind::NaT), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(types::index_label_debug_fmt(c.label));
    EXPECT_EQ(label_to_timestamp_ns(c.label), c.ns);
  }
}

TEST(FrequencyLabels, DatesMonthEndsRulesAndParsedTexts) {
  const types::PeriodFreq monthly{types::PeriodFreqKind::Monthly, 0};
  struct DateCase {
    IndexLabel label;
    std::optional<std::string> date;  // the date form
  };
  const std::vector<DateCase> dates = {
      {IndexLabel::utf8("2020-01-02T10:00:00"), "2020-01-02"},
      {IndexLabel::utf8("2020-01-02 junk"), "2020-01-02"},
      {IndexLabel::utf8("3000-01-31"), "3000-01-31"},
      {IndexLabel::utf8("+2020-01-02"), "2020-01-02"},
      {IndexLabel::utf8("2021-02-29"), std::nullopt},
      {dt(-1), "1969-12-31"},
      {dt(types::kNaT), std::nullopt},
      {IndexLabel::period({(2020 - 1970) * 12 + 4, monthly}), "2020-05-01"},
      {IndexLabel::float64(1.0), std::nullopt},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(types::index_label_debug_fmt(c.label));
    const auto got = label_to_date(c.label);
    ASSERT_EQ(got.has_value(), c.date.has_value());
    if (got) {
      EXPECT_EQ(date_label_text(got->year, got->month, got->day), *c.date);
    }
  }

  const std::vector<std::pair<std::int64_t, std::optional<std::string>>> month_ends = {
      {2020 * 12 + 1, "2020-02-29"}, {2019 * 12 + 1, "2019-02-28"},  {2100 * 12 + 1, "2100-02-28"},
      {2000 * 12 + 1, "2000-02-29"}, {0, "0000-01-31"},              {-1, "-001-12-31"},
      {std::int64_t{INT32_MAX} * 12 + 11, "2147483647-12-31"},      {std::int64_t{INT32_MAX} * 12 + 12, std::nullopt},
      {std::int64_t{INT32_MIN} * 12, "-2147483648-01-31"},          {std::int64_t{INT32_MIN} * 12 - 1, std::nullopt},
      {INT64_MIN, std::nullopt},
  };
  for (const auto& [ordinal, text] : month_ends) EXPECT_EQ(month_end_label_text(ordinal), text) << ordinal;

  struct SplitCase {
    const char* rule;
    std::optional<std::pair<std::int64_t, std::string>> parts;
  };
  const std::vector<SplitCase> splits = {
      {"5min", std::pair<std::int64_t, std::string>{5, "min"}},
      {"D", std::pair<std::int64_t, std::string>{1, "D"}},
      {" 15 s\t", std::pair<std::int64_t, std::string>{15, " s"}},
      {"007W", std::pair<std::int64_t, std::string>{7, "W"}},
      {"-5min", std::pair<std::int64_t, std::string>{1, "-5min"}},
      {"9223372036854775807ns", std::pair<std::int64_t, std::string>{INT64_MAX, "ns"}},
      {"9223372036854775808ns", std::nullopt},
      {"0D", std::nullopt},
      {"5", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const SplitCase& c : splits) {
    SCOPED_TRACE(c.rule);
    const auto got = split_frequency_rule(c.rule);
    ASSERT_EQ(got.has_value(), c.parts.has_value());
    if (!got) continue;
    EXPECT_EQ(got->count, c.parts->first);
    EXPECT_EQ(got->unit, c.parts->second);
  }

  EXPECT_TRUE(types::label_eq(parse_datetime_text_ns("2020-01-31"), dt(ns_at(2020, 1, 31))));
  EXPECT_TRUE(types::label_eq(parse_datetime_text_ns("2020-01-31T00:00:01.500"),
                              dt(ns_at(2020, 1, 31, 0, 0, 1, 500'000'000))));
  EXPECT_TRUE(types::label_eq(parse_datetime_text_ns("3000-01-31"), IndexLabel::utf8("3000-01-31")));
  EXPECT_TRUE(types::label_eq(parse_datetime_text_ns("x"), IndexLabel::utf8("x")));
}

}  // namespace frequency_bins_test_local
}  // namespace
}  // namespace qv::frame
