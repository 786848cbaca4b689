#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/model/frame_error.h"
#include "frame/select/truncate.h"
#include "types/calendar.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace truncate_test_local {

using testing::rejection_of;
using types::IndexLabel;
using Key = std::optional<IndexLabel>;
using Labels = std::vector<IndexLabel>;

constexpr std::int64_t kHour = 3'600'000'000'000LL;
constexpr std::int64_t kDay = 24 * kHour;

IndexLabel i(std::int64_t v) { return IndexLabel::int64(v); }
IndexLabel f(double v) { return IndexLabel::float64(v); }
IndexLabel s(const char* t) { return IndexLabel::utf8(t); }
std::int64_t midnight(std::int64_t y, std::uint32_t m, std::uint32_t d) { return types::days_from_civil(y, m, d) * kDay; }
IndexLabel at(std::int64_t ns) { return IndexLabel::datetime64(ns); }

std::string kept(const Labels& labels, const Key& before, const Key& after) {
  try {
    const auto [start, stop] = truncate_bounds(labels, before, after);
    return std::to_string(start) + ".." + std::to_string(stop);
  } catch (const FrameError& e) {
    return e.text();
  }
}

TEST(TruncateBounds, Cases) {
  const Labels up{i(1), i(2), i(3), i(4)};
  const Labels down{i(4), i(3), i(2), i(1)};
  struct Case {
    const char* name;
    Labels labels;
    Key before;
    Key after;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"increasing", up, i(2), i(3), "1..3"},
      {"fractional before", up, f(2.5), i(3), "2..3"},
      {"no keys", up, std::nullopt, std::nullopt, "0..4"},
      {"only after", up, std::nullopt, i(2), "0..2"},
      {"keys outside", up, i(7), i(9), "4..4"},
      {"decreasing", down, i(2), i(3), "1..3"},
      {"decreasing only before", down, i(3), std::nullopt, "0..2"},
      {"decreasing only after", down, std::nullopt, i(3), "1..4"},
      {"reversed keys", up, i(3), i(1), "Truncate: 1 must be after 3"},
      {"reversed float keys", up, f(3.5), f(1.25), "Truncate: 1.25 must be after 3.5"},
      {"unsorted", {i(1), i(3), i(2)}, i(1), i(2), "truncate requires a sorted index"},
      {"unsorted without keys", {i(1), i(3), i(2)}, std::nullopt, std::nullopt, "truncate requires a sorted index"},
      {"empty", {}, i(1), i(2), "0..0"},
      {"empty, reversed keys", {}, i(2), i(1), "Truncate: 1 must be after 2"},
      {"repeated labels", {i(1), i(2), i(2), i(3)}, i(2), i(2), "1..3"},
  };
  for (const auto& c : cases) EXPECT_EQ(kept(c.labels, c.before, c.after), c.expected) << c.name;
}

TEST(TruncateBounds, TimestampTextKeys) {
  const std::int64_t d = midnight(2020, 3, 15);
  const Labels stamps{at(d - kDay), at(d), at(d + 10 * kHour), at(d + kDay)};
  // The text is the instant 2020-03-15 00:00, so the row at 10:00 lies after it.
  EXPECT_EQ(kept(stamps, s("2020-03-15"), s("2020-03-15")), "1..2");
  EXPECT_EQ(kept(stamps, s("2020-03-15 10:00:00"), std::nullopt), "2..4");
  EXPECT_EQ(kept(stamps, std::nullopt, s("2020-03-15 10:00")), "0..3");
  // Text that is no timestamp stays text, which orders by kind: before every timestamp.
  const IndexLabel odd = parse_datetime_key_strings(stamps, s("soon"));
  EXPECT_TRUE(odd.is(types::IndexLabelKind::Utf8));
  const auto [start, stop] = truncate_bounds(stamps, s("soon"), std::nullopt);
  EXPECT_EQ(start, 0U);
  EXPECT_EQ(stop, 4U);
  // Only timestamp lists read text keys.
  EXPECT_TRUE(parse_datetime_key_strings(Labels{i(1)}, s("2020-03-15")).is(types::IndexLabelKind::Utf8));
  EXPECT_TRUE(parse_datetime_key_strings(Labels{}, s("2020-03-15")).is(types::IndexLabelKind::Utf8));
  EXPECT_EQ(parse_datetime_key_strings(stamps, s("2020-03-15")).as_datetime_ns(), d);
}

TEST(PartialDateKey, Periods) {
  const std::int64_t mar1 = midnight(2020, 3, 1);
  struct Case {
    const char* text;
    std::int64_t first;
    std::int64_t last;
  };
  const std::vector<Case> cases{
      {"2020", midnight(2020, 1, 1), midnight(2021, 1, 1) - 1},
      {"2020-03", mar1, midnight(2020, 4, 1) - 1},
      {" 2020-3 ", mar1, midnight(2020, 4, 1) - 1},
      {"2020-12", midnight(2020, 12, 1), midnight(2021, 1, 1) - 1},
      {"2020-02-29", midnight(2020, 2, 29), midnight(2020, 3, 1) - 1},
      {"2020-03-01 10", mar1 + 10 * kHour, mar1 + 11 * kHour - 1},
      {"2020-03-01T10:30", mar1 + 10 * kHour + 1'800'000'000'000LL, mar1 + 10 * kHour + 1'860'000'000'000LL - 1},
      {"2020-03-01 00:00:05", mar1 + 5'000'000'000LL, mar1 + 6'000'000'000LL - 1},
      {"2020-03-01 00:00:05.25", mar1 + 5'250'000'000LL, mar1 + 5'260'000'000LL - 1},
      {"1969-12", midnight(1969, 12, 1), -1},
  };
  for (const auto& c : cases) {
    const auto [first, last] = parse_partial_date_key(c.text);
    EXPECT_EQ(first, c.first) << c.text;
    EXPECT_EQ(last, c.last) << c.text;
  }
  for (const char* bad : {"", "20", "2020-13", "2019-02-29", "2020-03-01 24", "2020/03", "2020-03-01 10:5",
                          "2020-03-01 10:00:00.", "2020-03-01 10:00:00.1234567890", "March"}) {
    EXPECT_THROW(parse_partial_date_key(bad), qv::Error) << bad;
  }
  // Outside the nanosecond range: an error, never a wrapped instant.
  EXPECT_EQ(rejection_of([] { parse_partial_date_key("2262"); }), "datetime64 value is out of range");
  EXPECT_EQ(rejection_of([] { parse_partial_date_key("1677"); }), "datetime64 value is out of range");
  EXPECT_NO_THROW(parse_partial_date_key("2262-04-10"));
  EXPECT_NO_THROW(parse_partial_date_key("1677-09-22"));
}

TEST(DatetimePartialKeyLookup, ExactPositionsAndMisses) {
  using Kind = PartialKeyLookup::Kind;
  const std::int64_t d = midnight(2020, 3, 15);
  const Labels days{at(d - kDay), at(d), at(d + kDay)};
  PartialKeyLookup r = datetime_partial_key_lookup(days, "2020-03-15");
  ASSERT_EQ(r.kind, Kind::Exact);
  EXPECT_EQ(r.exact.as_datetime_ns(), d);

  const Labels hours{at(d - kDay), at(d + 10 * kHour), at(d + 11 * kHour), at(d + kDay)};
  r = datetime_partial_key_lookup(hours, "2020-03-15");
  ASSERT_EQ(r.kind, Kind::Positions);
  EXPECT_EQ(r.positions, (std::vector<std::uint64_t>{1, 2}));
  // As precise as the hourly index: exact.
  EXPECT_EQ(datetime_partial_key_lookup(hours, "2020-03-15 10").kind, Kind::Exact);

  // Resolution is read with a non-negative remainder: pre-1970 midnights are daily.
  const Labels old{at(midnight(1960, 1, 1)), at(midnight(1960, 1, 2))};
  EXPECT_EQ(datetime_partial_key_lookup(old, "1960-01-02").kind, Kind::Exact);
  EXPECT_EQ(datetime_partial_key_lookup(old, "1960").positions, (std::vector<std::uint64_t>{0, 1}));

  EXPECT_EQ(rejection_of([&] { datetime_partial_key_lookup(days, "2019"); }), "'2019'");
  EXPECT_EQ(rejection_of([&] { datetime_partial_key_lookup(days, "2021"); }), "'2021'");
  const Labels unsorted{at(d), at(d - kDay)};
  r = datetime_partial_key_lookup(unsorted, "2019");
  EXPECT_EQ(r.kind, Kind::Positions);
  EXPECT_TRUE(r.positions.empty());

  EXPECT_EQ(datetime_partial_key_lookup(Labels{i(1)}, "2020").kind, Kind::NotApplicable);
  EXPECT_EQ(datetime_partial_key_lookup(days, "not a date").kind, Kind::NotApplicable);
}

}  // namespace truncate_test_local
}  // namespace
}  // namespace qv::frame
