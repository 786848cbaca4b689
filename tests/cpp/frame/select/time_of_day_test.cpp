#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/row_ops.h"
#include "frame/select/time_of_day.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "types/scalar_display.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace time_of_day_test_local {

using types::IndexLabel;

constexpr std::int64_t kHour = 3'600'000'000'000;
constexpr std::int64_t kMinute = 60'000'000'000;
// 2024-01-02 00:00 UTC.
constexpr std::int64_t kDay0 = 19724 * kNanosPerDay;

std::vector<std::int64_t> values_of(const Series& s) {
  std::vector<std::int64_t> out;
  for (const auto& v : columnar::column_values(s.values)) out.push_back(v.as_int64());
  return out;
}

// Labels at the given offsets from kDay0, values 0, 1, 2, ...
Series stamps(std::vector<std::int64_t> offsets) {
  std::vector<IndexLabel> labels;
  std::vector<std::int64_t> values;
  for (std::int64_t o : offsets) {
    labels.push_back(IndexLabel::datetime64(kDay0 + o));
    values.push_back(static_cast<std::int64_t>(values.size()));
  }
  return series_new_named("s", index::index_new(std::move(labels)), testing::ints(std::move(values)));
}

Series texts(std::vector<std::string> labels) {
  std::vector<IndexLabel> out;
  for (auto& t : labels) out.push_back(IndexLabel::utf8(std::move(t)));
  std::vector<std::int64_t> values(out.size());
  for (std::uint64_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int64_t>(i);
  return series_new_named("s", index::index_new(std::move(out)), testing::ints(std::move(values)));
}

}  // namespace time_of_day_test_local

namespace tdl = time_of_day_test_local;
using testing::rejection_of;
using types::IndexLabel;
using types::IntervalClosed;

TEST(TimeOfDay, ParsesClockTexts) {
  const std::int64_t h = tdl::kHour;
  const std::int64_t m = tdl::kMinute;
  struct Case {
    const char* text;
    std::optional<std::int64_t> ns;
  };
  const Case cases[] = {
      {"09:30", 9 * h + 30 * m},
      {"9:30:15", 9 * h + 30 * m + 15'000'000'000},
      {"12:00 AM", 0},
      {"12:15pm", 12 * h + 15 * m},
      {"1:00 PM", 13 * h},
      {"23:59:59", 23 * h + 59 * m + 59'000'000'000},
      {"24:00", std::nullopt},
      {"13:00 PM", std::nullopt},
      {"0:00 AM", std::nullopt},
      {"09:60", std::nullopt},
      {"09", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"noon", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_time_of_day(c.text), c.ns) << c.text;
}

TEST(TimeOfDay, LabelsYieldTheirTimeOfDay) {
  const TimeOfDayRange at_930{9 * tdl::kHour + 30 * tdl::kMinute, 9 * tdl::kHour + 30 * tdl::kMinute,
                              IntervalClosed::Both};
  EXPECT_TRUE(time_of_day_in_range(IndexLabel::utf8("2024-01-02T09:30:00"), at_930));
  EXPECT_TRUE(time_of_day_in_range(IndexLabel::utf8("2024-01-02 09:30:00"), at_930));
  EXPECT_FALSE(time_of_day_in_range(IndexLabel::utf8("09:30"), at_930));
  EXPECT_FALSE(time_of_day_in_range(IndexLabel::datetime64(std::numeric_limits<std::int64_t>::min()), at_930));
  EXPECT_FALSE(time_of_day_in_range(IndexLabel::int64(0), at_930));
  // 1969-12-31 23:00 is 23:00.
  const TimeOfDayRange at_23{23 * tdl::kHour, 23 * tdl::kHour, IntervalClosed::Both};
  EXPECT_TRUE(time_of_day_in_range(IndexLabel::datetime64(-tdl::kHour), at_23));
}

TEST(TimeOfDay, AtTimeKeepsExactMatches) {
  const Series s = tdl::stamps({9 * tdl::kHour + 30 * tdl::kMinute, 9 * tdl::kHour + 30 * tdl::kMinute + 500'000'000,
                                kNanosPerDay + 9 * tdl::kHour + 30 * tdl::kMinute});
  EXPECT_EQ(tdl::values_of(series_at_time(s, "09:30")), (std::vector<std::int64_t>{0, 2}));
  EXPECT_EQ(rejection_of([&] { series_at_time(s, "9h30"); }), "at_time: Cannot convert arg 9h30 to a time");
  const Series ints_only = series_new_named("s", index::default_range_index(2), testing::ints({1, 2}));
  EXPECT_EQ(rejection_of([&] { series_at_time(ints_only, "09:30"); }), "at_time: index must be a DatetimeIndex");
  const Series empty = series_new_named("s", index::default_range_index(0), testing::ints({}));
  EXPECT_EQ(rejection_of([&] { series_at_time(empty, "09:30"); }), "at_time: index must be a DatetimeIndex");

  const DataFrame frame = testing::frame_of({{"a", testing::ints({5, 6, 7})}});
  const DataFrame dated = frame_set_row_index(frame, s.index);
  EXPECT_EQ(testing::column_values(frame_at_time(dated, "9:30 AM"), 0), (std::vector<std::int64_t>{5, 7}));
}

TEST(TimeOfDay, BetweenTimeAcrossMidnightAndSides) {
  const std::int64_t h = tdl::kHour;
  const Series s = tdl::stamps({22 * h, 23 * h, kNanosPerDay + 1 * h, kNanosPerDay + 2 * h,
                                kNanosPerDay + 12 * h});
  struct Case {
    const char* start;
    const char* end;
    IntervalClosed closed;
    std::vector<std::int64_t> kept;
  };
  const Case cases[] = {
      {"22:00", "02:00", IntervalClosed::Both, {0, 1, 2, 3}},
      {"22:00", "02:00", IntervalClosed::Neither, {1, 2}},
      {"22:00", "02:00", IntervalClosed::Left, {0, 1, 2}},
      {"22:00", "02:00", IntervalClosed::Right, {1, 2, 3}},
      {"12:00", "12:00", IntervalClosed::Both, {4}},
      {"12:00", "12:00", IntervalClosed::Neither, {}},
      {"01:00", "13:00", IntervalClosed::Both, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tdl::values_of(series_between_time(s, c.start, c.end, c.closed)), c.kept) << c.start << c.end;
  }
  EXPECT_EQ(rejection_of([&] { series_between_time(s, "x", "y", IntervalClosed::Both); }),
            "between_time: Cannot convert arg x to a time");
}

TEST(TimeOfDay, ZonedIndexComparesWallTimes) {
  // 08:00 UTC is 09:00 in Paris in winter; 07:00 UTC is 09:00 in summer.
  const std::int64_t july = 181 * kNanosPerDay;
  Series s = tdl::stamps({8 * tdl::kHour, july + 7 * tdl::kHour, 9 * tdl::kHour});
  s.index = index::index_with_tz(s.index, std::string_view("Europe/Paris"));
  EXPECT_EQ(tdl::values_of(series_at_time(s, "09:00")), (std::vector<std::int64_t>{0, 1}));
}

TEST(TimeOfDay, TextLabelsAndFrequencyOfTheResult) {
  const Series t = tdl::texts({"2024-01-02 09:30:00", "10:00", "2024-01-03T09:30"});
  EXPECT_EQ(tdl::values_of(series_at_time(t, "09:30")), (std::vector<std::int64_t>{0, 2}));
  EXPECT_EQ(rejection_of([&] { series_at_time(tdl::texts({"09:30", "x"}), "09:30"); }),
            "at_time: index must be a DatetimeIndex");

  // Every third label of an 8-hourly index: the result steps by 24h.
  std::vector<std::int64_t> offsets;
  for (int k = 0; k < 7; ++k) offsets.push_back(k * 8 * tdl::kHour);
  Series s = tdl::stamps(offsets);
  s.index = index::index_with_freq(s.index, std::string("8h"));
  const Series out = series_at_time(s, "00:00");
  EXPECT_EQ(tdl::values_of(out), (std::vector<std::int64_t>{0, 3, 6}));
  EXPECT_EQ(out.index.freq(), std::optional<std::string>("24h"));
}

TEST(FirstLast, FixedOffsetsKeepLeadingAndTrailingRows) {
  const std::int64_t d = kNanosPerDay;
  const Series s = tdl::stamps({0, d, 2 * d, 3 * d, 5 * d});
  EXPECT_EQ(tdl::values_of(first_offset(s, "3D")), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(tdl::values_of(first_offset(s, "1h")), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(tdl::values_of(last_offset(s, "3D")), (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(tdl::values_of(last_offset(s, "1h")), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(tdl::values_of(first_offset(s, "100D")).size(), 5u);
  const Series empty = series_new_named("s", index::default_range_index(0), testing::ints({}));
  EXPECT_EQ(index::index_len(first_offset(empty, "3D").index), 0u);
  EXPECT_EQ(index::index_len(last_offset(empty, "3D").index), 0u);
  const Series ranged = series_new_named("s", index::default_range_index(2), testing::ints({1, 2}));
  EXPECT_EQ(rejection_of([&] { first_offset(ranged, "3D"); }), "first/last offset requires string (date) index");
  EXPECT_EQ(rejection_of([&] { first_offset(s, "bogus"); }), "Invalid frequency: bogus");
}

}  // namespace
}  // namespace qv::frame
