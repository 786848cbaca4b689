// Weekly, business-day, month-start and month-end frequency bins, and month ordinals.
#include "frame/groupby/calendar_bins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/groupby/frequency_bins.h"
#include "frame/groupby/frequency_labels.h"
#include "frame/groupby/groupby_test_support.h"
#include "types/calendar.h"
#include "types/index_label.h"
#include "types/period_freq.h"

namespace qv::frame {
namespace {
namespace calendar_bins_test_local {

using types::IndexLabel;
using Rows = std::vector<std::uint64_t>;
using testing::expect_binned;
using testing::ns_at;
using testing::rows_in_order;

IndexLabel day(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::int64_t h = 0) {
  return IndexLabel::datetime64(ns_at(y, mo, d, h));
}
IndexLabel text(const char* s) { return IndexLabel::utf8(s); }

struct BinCase {
  const char* name;
  std::vector<IndexLabel> labels;
  const char* rule;
  std::optional<std::string_view> closed, label;
  std::vector<std::string> bin_labels;
  std::vector<Rows> rows;
  std::vector<std::string> stamp_texts;
};

void check_cases(const std::vector<BinCase>& cases) {
  for (const BinCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FrequencyBinning got = frequency_binning(c.labels, c.rule, c.closed, c.label, std::nullopt);
    expect_binned(got, c.bin_labels, c.rows, &c.stamp_texts);
  }
}

TEST(CalendarBins, WeeksEndOnSunday) {
  const auto none = std::nullopt;
  check_cases({
      {"a Monday and its Sunday share one bin",
       {day(2020, 1, 6), day(2020, 1, 12, 23)}, "W", none, none,
       {"2020-01-12"}, {{0, 1}}, {"2020-01-12"}},
      {"label left names the Sunday before; closed left moves the stamp",
       {day(2020, 1, 6), day(2020, 1, 12)}, "W", "left", "left",
       {"2020-01-05"}, {{0, 1}}, {"2020-01-05"}},
      {"2W over four weeks: the first week alone, then pairs",
       {day(2020, 1, 1), day(2020, 1, 8), day(2020, 1, 15), day(2020, 1, 22)}, "2W", none, none,
       {"2020-01-05", "2020-01-19", "2020-02-02"}, {{0}, {1, 2}, {3}},
       {"2020-01-05", "2020-01-19", "2020-02-02"}},
      {"an empty week is still a bin",
       {day(2020, 1, 1), day(2020, 1, 15)}, "W", none, none,
       {"2020-01-05", "2020-01-12", "2020-01-19"}, {{0}, {}, {1}},
       {"2020-01-05", "2020-01-12", "2020-01-19"}},
      {"the late hours of a Sunday before 1970 stay in its week",
       {day(1969, 12, 28, 23), day(1969, 12, 29, 1)}, "W", none, none,
       {"1969-12-28", "1970-01-04"}, {{0}, {1}}, {"1969-12-28", "1970-01-04"}},
      {"date texts and missing rows",
       {text("2020-01-08"), text("2020-01-13T12:00:00"), IndexLabel::null(types::NullKind::NaT), text("2020-01")},
       "W", none, none, {"2020-01-12", "2020-01-19"}, {{0}, {1}}, {"2020-01-12", "2020-01-19"}},
      {"a week past the instant range has a label but no stamp",
       {text("3000-01-01")}, "W", none, none, {"3000-01-05"}, {{0}}, {}},
  });
}

TEST(CalendarBins, BusinessDaysPutWeekendsOnFriday) {
  const auto none = std::nullopt;
  check_cases({
      {"Friday, Saturday and Sunday: one Friday bin",
       {day(2020, 1, 3), day(2020, 1, 4), day(2020, 1, 5, 12)}, "B", none, none,
       {"2020-01-03"}, {{0, 1, 2}}, {"2020-01-03"}},
      {"a whole week: five bins, Friday holds three rows",
       {day(2020, 1, 6), day(2020, 1, 7), day(2020, 1, 8), day(2020, 1, 9), day(2020, 1, 10), day(2020, 1, 11),
        day(2020, 1, 12)},
       "1B", none, none,
       {"2020-01-06", "2020-01-07", "2020-01-08", "2020-01-09", "2020-01-10"}, {{0}, {1}, {2}, {3}, {4, 5, 6}},
       {"2020-01-06", "2020-01-07", "2020-01-08", "2020-01-09", "2020-01-10"}},
      {"rows out of order across a weekend, and before 1970",
       {text("1970-01-05"), day(1969, 12, 31, 23), IndexLabel::int64(3), text("1970-01-03")}, "B", none, none,
       {"1969-12-31", "1970-01-01", "1970-01-02", "1970-01-05"}, {{1}, {}, {3}, {0}},
       {"1969-12-31", "1970-01-01", "1970-01-02", "1970-01-05"}},
  });
}

TEST(CalendarBins, MonthStartsAndEnds) {
  const auto none = std::nullopt;
  check_cases({
      {"QS: quarter starts", {day(2020, 2, 10), day(2020, 5, 1)}, "QS", none, none,
       {"2020-01-01", "2020-04-01"}, {{0}, {1}}, {"2020-01-01", "2020-04-01"}},
      {"QE: quarter ends", {day(2020, 2, 10), day(2020, 5, 1)}, "QE", none, none,
       {"2020-03-31", "2020-06-30"}, {{0}, {1}}, {"2020-03-31", "2020-06-30"}},
      {"QE label left: the end before", {day(2020, 2, 10), day(2020, 5, 1)}, "QE", none, "left",
       {"2019-12-31", "2020-03-31"}, {{0}, {1}}, {"2020-03-31", "2020-06-30"}},
      {"QE closed left moves only the stamp", {day(2020, 2, 10), day(2020, 5, 1)}, "Q", "left", none,
       {"2020-03-31", "2020-06-30"}, {{0}, {1}}, {"2019-12-31", "2020-03-31"}},
      {"A over 2019 and 2021: the empty 2020 bin is labelled", {day(2019, 6, 1), day(2021, 3, 1)}, "A", none, none,
       {"2019-12-31", "2020-12-31", "2021-12-31"}, {{0}, {}, {1}},
       {"2019-12-31", "2020-12-31", "2021-12-31"}},
      {"2M from the first month", {text("2020-01-15"), day(2020, 2, 1), day(2020, 3, 31, 23), text("2020-04")},
       "2M", none, none, {"2020-01-31", "2020-03-31", "2020-05-31"}, {{0}, {1, 2}, {3}},
       {"2020-01-31", "2020-03-31", "2020-05-31"}},
      {"2MS from the first month", {day(2020, 3, 1), day(2020, 1, 31), day(2020, 2, 29)}, "2MS", none, none,
       {"2020-01-01", "2020-03-01"}, {{1, 2}, {0}}, {"2020-01-01", "2020-03-01"}},
      {"YS and AS: year starts", {day(2019, 12, 31, 23), day(2020, 1, 1)}, "AS", none, none,
       {"2019-01-01", "2020-01-01"}, {{0}, {1}}, {"2019-01-01", "2020-01-01"}},
      {"instants before 1970 take the floor day", {IndexLabel::datetime64(-1)}, "MS", none, none,
       {"1969-12-01"}, {{0}}, {"1969-12-01"}},
      {"month 13 and a bare year have no month", {text("2020-13"), text("2020"), text("2020-12")}, "M", none, none,
       {"2020-12-31"}, {{2}}, {"2020-12-31"}},
      {"periods bin by their start",
       {IndexLabel::period({(2020 - 1970) * 12 + 4, {types::PeriodFreqKind::Monthly, 0}}), text("2022-06")}, "YE",
       none, none, {"2020-12-31", "2021-12-31", "2022-12-31"}, {{0}, {}, {1}},
       {"2020-12-31", "2021-12-31", "2022-12-31"}},
      {"a month end past the instant range has a label but no stamp", {text("2262-06")}, "Y", none, none,
       {"2262-12-31"}, {{0}}, {}},
  });
}

TEST(CalendarBins, MonthEndBinsPastThirtyTwoBitYearsAreLeftOut) {
  const std::vector<IndexLabel> labels = {text("2147483647-12"), text("2147483648-01")};
  const FrequencyBinning got = frequency_binning(labels, "M", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(got.status, FrequencyBinStatus::Binned);
  EXPECT_EQ(got.bins.bin_labels, std::vector<std::string>{"2147483647-12-31"});
  EXPECT_EQ(rows_in_order(got.bins), std::vector<Rows>{{0}});
  EXPECT_TRUE(got.bins.bin_stamps.empty());

  // One huge bin whose left label lies before any 64-bit month: no label, no crash.
  const FrequencyBinning left =
      frequency_binning(std::vector<IndexLabel>{day(2020, 1, 1)}, "768614336404564650A", std::nullopt, "left",
                        std::nullopt);
  EXPECT_EQ(left.status, FrequencyBinStatus::Binned);
  EXPECT_TRUE(left.bins.bin_labels.empty());
  EXPECT_TRUE(left.bins.rows_by_label.empty());
}

TEST(CalendarBins, TooManyBinsOrNoValueGiveTheEmptyResult) {
  struct Case {
    const char* rule;
    std::vector<IndexLabel> labels;
    FrequencyBinStatus status;
  };
  const std::vector<Case> cases = {
      {"B", {text("0001-01-01"), text("200000-01-01")}, FrequencyBinStatus::OutOfRange},
      {"W", {text("-262000-01-01"), text("262000-01-01")}, FrequencyBinStatus::OutOfRange},
      {"MS", {text("1-01"), text("+200000000-01")}, FrequencyBinStatus::OutOfRange},
      {"M", {text("1-01"), text("100000000-01")}, FrequencyBinStatus::OutOfRange},
      {"A", {text("1-01"), text("99999999999-01")}, FrequencyBinStatus::OutOfRange},
      {"W", {text("2020-13-01"), IndexLabel::null()}, FrequencyBinStatus::NoValue},
      {"B", {text("2020"), IndexLabel::datetime64(types::kNaT)}, FrequencyBinStatus::NoValue},
      {"MS", {text("2020-13"), text("2020-0")}, FrequencyBinStatus::NoValue},
      {"QE", {text("2020"), IndexLabel::float64(2020.0)}, FrequencyBinStatus::NoValue},
      {"9223372036854775807W", {day(2020, 1, 1)}, FrequencyBinStatus::UnknownRule},
      {"3074457345618258603QS", {day(2020, 1, 1)}, FrequencyBinStatus::UnknownRule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const FrequencyBinning got = frequency_binning(c.labels, c.rule, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(got.status, c.status);
    EXPECT_TRUE(got.bins.bin_labels.empty());
    EXPECT_TRUE(got.bins.rows_by_label.empty());
  }
}

TEST(CalendarBins, MonthOrdinalsOfLabels) {
  constexpr std::int64_t may_2020 = 2020 * 12 + 4;
  struct Case {
    IndexLabel label;
    std::optional<std::int64_t> month;
  };
  const std::vector<Case> cases = {
      {text("2020-05"), may_2020},
      {text("2020-05-17T10:00:00"), may_2020},
      {text("2020-05-99 junk"), may_2020},
      {text("+2020-+05"), may_2020},
      {text("0-1"), 0},
      {text("2020-13"), std::nullopt},
      {text("2020-00"), std::nullopt},
      {text("2020"), std::nullopt},
      {text("-2020-05"), std::nullopt},
      {text("2020--5"), std::nullopt},
      {text("2020-+"), std::nullopt},
      {text("x-05"), std::nullopt},
      {text("99999999999999999999-01"), std::nullopt},
      {text("768614336404564651-01"), std::nullopt},
      {IndexLabel::datetime64(-1), 1969 * 12 + 11},
      {IndexLabel::datetime64(types::kNaT), std::nullopt},
      {IndexLabel::period({(2020 - 1970) * 12 + 4, {types::PeriodFreqKind::Monthly, 0}}), may_2020},
      {IndexLabel::period({types::kNaT, {types::PeriodFreqKind::Monthly, 0}}), std::nullopt},
      {IndexLabel::int64(202005), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(types::index_label_debug_fmt(c.label));
    EXPECT_EQ(label_to_month_ordinal(c.label), c.month);
  }
}

}  // namespace calendar_bins_test_local
}  // namespace
}  // namespace qv::frame
