#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "types/calendar.h"
#include "types/scalar.h"
#include "types/zone.h"

namespace zone_test {

using namespace qv::types;

namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

std::int64_t at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::int64_t h = 0, std::int64_t mi = 0,
                std::int64_t s = 0, std::int64_t frac = 0) {
  return days_from_civil(y, mo, d) * kNanosPerDay + h * kNanosPerHour + mi * kNanosPerMinute +
         s * kNanosPerSecond + frac;
}

enum : std::uint8_t { kRaise = 0, kEarliest = 1, kLatest = 2, kAmbiguousNaT = 3 };
enum : std::uint8_t { kNxRaise = 0, kShiftForward = 1, kShiftBackward = 2, kNxNaT = 3, kShift = 4 };

TEST(ZoneOffsets, NamedAndFixedZones) {
  struct Case {
    const char* zone;
    std::int64_t instant;
    std::int32_t offset;
    const char* display;
  };
  const Case cases[] = {
      {"Europe/Paris", at(2024, 1, 15, 12), 3600, "CET"},
      {"Europe/Paris", at(2024, 7, 1), 7200, "CEST"},
      {"Europe/Paris", at(2024, 3, 31, 0, 59, 59, 999'999'999), 3600, "CET"},  // just before the change
      {"Europe/Paris", at(2024, 3, 31, 1), 7200, "CEST"},
      {"America/New_York", at(2024, 7, 1), -4 * 3600, "EDT"},
      {"America/New_York", at(1960, 1, 1), -5 * 3600, "EST"},
      {"Asia/Kolkata", at(2024, 1, 1), 19800, "IST"},
      {"Australia/Sydney", at(2024, 1, 1), 11 * 3600, "AEDT"},
      {"America/Sao_Paulo", at(2024, 1, 1), -3 * 3600, "-03"},  // the database has a numeric name
      {" Europe/Paris ", at(2024, 7, 1), 7200, "CEST"},
      {"UTC", at(2024, 7, 1), 0, "UTC"},
      {"Z", at(2024, 7, 1), 0, "UTC"},
      {"+05:30", at(2024, 7, 1), 19800, "UTC+05:30"},
      {"UTC-03:00", at(2024, 7, 1), -10800, "UTC-03:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    EXPECT_EQ(zone_offset_at(parse_zone_text(c.zone), c.instant), c.offset);
    EXPECT_EQ(zone_offset_for_text(c.zone, c.instant), c.offset);
    EXPECT_EQ(zone_display_text(c.zone, c.instant), c.display);
    EXPECT_EQ(utc_to_wall_clock(c.zone, c.instant), c.instant + c.offset * kNanosPerSecond);
  }
  // Instants at the ends of the range still have an offset.
  const ZoneSpec paris = parse_zone_text("Europe/Paris");
  EXPECT_EQ(zone_offset_at(paris, std::numeric_limits<std::int64_t>::min() + 1), 561);  // local mean time
  EXPECT_NO_THROW(zone_offset_at(paris, kI64Max));
}

TEST(ZoneOffsets, WallClockEdges) {
  EXPECT_EQ(utc_to_wall_clock("No/Such_Zone", kNaT), kNaT);  // NaT never reads the zone
  EXPECT_EQ(utc_to_wall_clock("+05:00", kI64Max), kI64Max);  // saturates
  EXPECT_THROW(utc_to_wall_clock("No/Such_Zone", 0), TzError);
  EXPECT_THROW(zone_offset_for_text("Europe/paris", 0), TzError);
  EXPECT_THROW(zone_display_text("../../etc/passwd", 0), TzError);
  // A hand-built ZoneSpec naming no zone fails like an unknown text instead of reaching the library.
  EXPECT_THROW(zone_offset_at(ZoneSpec::named("../../etc/passwd"), 0), TzError);
}

TEST(ZoneErrors, MessagesAndCategories) {
  const TzError unknown = TzError::unknown("Mars/Olympus");
  EXPECT_STREQ(unknown.what(), "'Mars/Olympus'");
  EXPECT_EQ(unknown.category(), qv::ErrorCategory::KeyError);
  EXPECT_EQ(unknown.text(), "Mars/Olympus");

  const TzError gap = TzError::non_existent("2024-03-31 02:30:00");
  EXPECT_STREQ(gap.what(), "2024-03-31 02:30:00");
  EXPECT_EQ(gap.category(), qv::ErrorCategory::ValueError);
  EXPECT_EQ(gap.kind(), TzError::Kind::NonExistent);

  const TzError twice = TzError::ambiguous("2024-10-27 02:30:00");
  EXPECT_STREQ(twice.what(),
               "Cannot infer dst time from 2024-10-27 02:30:00, try using the 'ambiguous' argument");
  EXPECT_EQ(twice.category(), qv::ErrorCategory::ValueError);
  EXPECT_EQ(twice.kind(), TzError::Kind::Ambiguous);
}

// Europe/Paris 2024: 02:00 → 03:00 on March 31, 03:00 → 02:00 on October 27.
class ParisChanges : public ::testing::Test {
 protected:
  const std::int64_t gap_wall = at(2024, 3, 31, 2, 30);
  const std::int64_t fold_wall = at(2024, 10, 27, 2, 30);
};

TEST_F(ParisChanges, SkippedWallTime) {
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", gap_wall, kRaise, kShiftForward, 0), at(2024, 3, 31, 1));
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", gap_wall, kRaise, kShiftBackward, 0), at(2024, 3, 31, 1) - 1);
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", gap_wall, kRaise, kNxNaT, 0), kNaT);
  // Shifted by an hour to 03:30 local, i.e. 01:30 UTC.
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", gap_wall, kRaise, kShift, kNanosPerHour), at(2024, 3, 31, 1, 30));
  // A shift that stays in the gap fails on the second try.
  EXPECT_THROW(tz_localize_nanos("Europe/Paris", gap_wall, kRaise, kShift, kNanosPerMinute), TzError);
  try {
    tz_localize_nanos("Europe/Paris", gap_wall + 5'000'000, kRaise, kNxRaise, 0);
    FAIL() << "no error";
  } catch (const TzError& e) {
    EXPECT_EQ(e.kind(), TzError::Kind::NonExistent);
    EXPECT_STREQ(e.what(), "2024-03-31 02:30:00.005");
  }
  // The first and last wall instants of the gap.
  EXPECT_THROW(tz_localize_raise("Europe/Paris", at(2024, 3, 31, 2)), TzError);
  EXPECT_EQ(tz_localize_raise("Europe/Paris", at(2024, 3, 31, 2) - 1), at(2024, 3, 31, 1) - 1);
  EXPECT_EQ(tz_localize_raise("Europe/Paris", at(2024, 3, 31, 3)), at(2024, 3, 31, 1));
}

TEST_F(ParisChanges, RepeatedWallTime) {
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", fold_wall, kEarliest, kNxRaise, 0), at(2024, 10, 27, 0, 30));
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", fold_wall, kLatest, kNxRaise, 0), at(2024, 10, 27, 1, 30));
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", fold_wall, kAmbiguousNaT, kNxRaise, 0), kNaT);
  try {
    tz_localize_raise("Europe/Paris", fold_wall + 1'000);
    FAIL() << "no error";
  } catch (const TzError& e) {
    EXPECT_EQ(e.kind(), TzError::Kind::Ambiguous);
    EXPECT_STREQ(e.what(),
                 "Cannot infer dst time from 2024-10-27 02:30:00.000001, try using the 'ambiguous' argument");
  }
  // Option codes outside the known ones are refused, never read as NaT.
  EXPECT_THROW(tz_localize_nanos("Europe/Paris", fold_wall, 7, kNxRaise, 0), qv::Error);
  EXPECT_THROW(tz_localize_nanos("Europe/Paris", gap_wall, kRaise, 9, 0), qv::Error);
}

TEST(TzLocalize, OrdinaryTimesAndEdges) {
  EXPECT_EQ(tz_localize_raise("Europe/Paris", at(2024, 7, 1, 12)), at(2024, 7, 1, 10));
  EXPECT_EQ(tz_localize_raise(" America/New_York", at(2024, 1, 1)), at(2024, 1, 1, 5));
  EXPECT_EQ(tz_localize_raise("UTC+05:30", at(2024, 1, 1)), at(2023, 12, 31, 18, 30));
  EXPECT_EQ(tz_localize_raise("UTC", 123), 123);
  // Southern hemisphere: the gap is in October.
  EXPECT_EQ(tz_localize_nanos("Australia/Sydney", at(2024, 10, 6, 2, 30), kRaise, kShiftForward, 0),
            at(2024, 10, 5, 16));
  // NaT passes through before the zone is read.
  EXPECT_EQ(tz_localize_raise("No/Such_Zone", kNaT), kNaT);
  EXPECT_THROW(tz_localize_raise("No/Such_Zone", 0), TzError);
  EXPECT_THROW(tz_localize_raise("../../etc/passwd", 0), TzError);
  // The instant would leave the 64-bit range.
  try {
    tz_localize_raise("-05:00", kI64Max);
    FAIL() << "no error";
  } catch (const TzError& e) {
    EXPECT_EQ(e.kind(), TzError::Kind::NonExistent);
    EXPECT_STREQ(e.what(), "2262-04-11 23:47:16.854775807");
  }
}

// Past the last transition listed in the zone files (2037), the offsets come from the
// files' footer rules; the library alone would keep standard time for ever.
TEST(ZoneFooterRule, OffsetsAfterLastTransition) {
  struct Case {
    const char* zone;
    std::int64_t instant;
    std::int32_t offset;
    const char* display;
  };
  const Case cases[] = {
      {"Europe/Paris", at(2050, 7, 1), 7200, "CEST"},
      {"Europe/Paris", at(2050, 1, 15), 3600, "CET"},
      {"Europe/Paris", at(2038, 3, 28, 0, 59, 59, 999'999'999), 3600, "CET"},  // the first change the rule makes
      {"Europe/Paris", at(2038, 3, 28, 1), 7200, "CEST"},
      {"Europe/Paris", kI64Max, 7200, "CEST"},  // 2262-04-11
      {"Australia/Sydney", at(2060, 1, 15), 11 * 3600, "AEDT"},
      {"Australia/Sydney", at(2060, 7, 15), 10 * 3600, "AEST"},
      {"Asia/Tokyo", at(2100, 7, 1), 9 * 3600, "JST"},
      {"Asia/Tokyo", at(2100, 1, 1), 9 * 3600, "JST"},
      {"America/New_York", at(2050, 7, 1), -4 * 3600, "EDT"},
      {"Europe/Dublin", at(2050, 1, 15), 0, "GMT"},  // winter is the zone's "DST" there
      {"Europe/Dublin", at(2050, 7, 1), 3600, "IST"},
      {"America/Nuuk", at(2050, 3, 27, 0, 59, 59), -2 * 3600, "-02"},  // changes at -1:00 local
      {"America/Nuuk", at(2050, 3, 27, 1), -1 * 3600, "-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.instant));
    EXPECT_EQ(zone_offset_at(parse_zone_text(c.zone), c.instant), c.offset);
    EXPECT_EQ(zone_display_text(c.zone, c.instant), c.display);
    if (c.instant != kI64Max) {
      EXPECT_EQ(utc_to_wall_clock(c.zone, c.instant), c.instant + c.offset * kNanosPerSecond);
    }
  }
}

// Europe/Paris 2050: 02:00 → 03:00 on March 27, 03:00 → 02:00 on October 30.
TEST(ZoneFooterRule, ParisChanges2050) {
  const std::int64_t gap_wall = at(2050, 3, 27, 2, 30);
  const std::int64_t fold_wall = at(2050, 10, 30, 2, 30);
  try {
    tz_localize_raise("Europe/Paris", gap_wall);
    FAIL() << "no error";
  } catch (const TzError& e) {
    EXPECT_EQ(e.kind(), TzError::Kind::NonExistent);
    EXPECT_STREQ(e.what(), "2050-03-27 02:30:00");
  }
  EXPECT_THROW(tz_localize_raise("Europe/Paris", at(2050, 3, 27, 2)), TzError);
  EXPECT_EQ(tz_localize_raise("Europe/Paris", at(2050, 3, 27, 2) - 1), at(2050, 3, 27, 1) - 1);
  EXPECT_EQ(tz_localize_raise("Europe/Paris", at(2050, 3, 27, 3)), at(2050, 3, 27, 1));
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", gap_wall, kRaise, kShiftForward, 0), at(2050, 3, 27, 1));
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", gap_wall, kRaise, kShiftBackward, 0), at(2050, 3, 27, 1) - 1);

  try {
    tz_localize_raise("Europe/Paris", fold_wall);
    FAIL() << "no error";
  } catch (const TzError& e) {
    EXPECT_EQ(e.kind(), TzError::Kind::Ambiguous);
  }
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", fold_wall, kEarliest, kNxRaise, 0), at(2050, 10, 30, 0, 30));
  EXPECT_EQ(tz_localize_nanos("Europe/Paris", fold_wall, kLatest, kNxRaise, 0), at(2050, 10, 30, 1, 30));
  EXPECT_EQ(tz_localize_raise("Europe/Paris", at(2050, 10, 30, 3)), at(2050, 10, 30, 2));
  EXPECT_EQ(tz_localize_raise("Europe/Paris", at(2050, 10, 30, 2) - 1), at(2050, 10, 30) - 1);

  // Ordinary summer and winter times.
  EXPECT_EQ(tz_localize_raise("Europe/Paris", at(2050, 7, 1, 12)), at(2050, 7, 1, 10));
  EXPECT_EQ(tz_localize_raise("Europe/Paris", at(2050, 1, 15, 12)), at(2050, 1, 15, 11));
}

TEST(ZoneFooterRule, SouthernAndFixedZonesLocalise) {
  // Sydney 2060: 02:00 → 03:00 on October 3, 03:00 → 02:00 on April 4.
  EXPECT_EQ(tz_localize_raise("Australia/Sydney", at(2060, 1, 15, 12)), at(2060, 1, 15, 1));
  EXPECT_EQ(tz_localize_raise("Australia/Sydney", at(2060, 7, 15, 12)), at(2060, 7, 15, 2));
  EXPECT_THROW(tz_localize_raise("Australia/Sydney", at(2060, 10, 3, 2, 30)), TzError);
  EXPECT_EQ(tz_localize_nanos("Australia/Sydney", at(2060, 10, 3, 2, 30), kRaise, kShiftForward, 0),
            at(2060, 10, 2, 16));
  EXPECT_THROW(tz_localize_raise("Australia/Sydney", at(2060, 4, 4, 2, 30)), TzError);
  EXPECT_EQ(tz_localize_nanos("Australia/Sydney", at(2060, 4, 4, 2, 30), kEarliest, kNxRaise, 0),
            at(2060, 4, 3, 15, 30));
  EXPECT_EQ(tz_localize_nanos("Australia/Sydney", at(2060, 4, 4, 2, 30), kLatest, kNxRaise, 0),
            at(2060, 4, 3, 16, 30));
  // No DST: every wall time is unique.
  EXPECT_EQ(tz_localize_raise("Asia/Tokyo", at(2100, 3, 28, 2, 30)), at(2100, 3, 27, 17, 30));
  EXPECT_EQ(tz_localize_raise("Asia/Tokyo", at(2100, 10, 31, 2, 30)), at(2100, 10, 30, 17, 30));
}

// Localising the wall time of an instant gives the instant back (one of the two readings
// when the wall time repeats), across the seam where the rule takes over and after it.
TEST(ZoneFooterRule, WallTimesRoundTrip) {
  const char* zones[] = {"Europe/Paris", "Australia/Sydney", "America/New_York", "Europe/Dublin",
                         "America/Santiago", "Australia/Lord_Howe"};
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    int failures = 0;
    for (std::int64_t t = at(2037, 6, 1); t < at(2040, 6, 1) && failures < 5; t += 97 * kNanosPerMinute) {
      const std::int64_t wall = utc_to_wall_clock(zone, t);
      const std::int64_t early = tz_localize_nanos(zone, wall, kEarliest, kNxRaise, 0);
      const std::int64_t late = tz_localize_nanos(zone, wall, kLatest, kNxRaise, 0);
      if (early != t && late != t) {
        ADD_FAILURE() << "instant " << t << " read back as " << early << " / " << late;
        ++failures;
      }
    }
  }
}

// The sequence path reuses each offset run it has read; every value must come out as
// the one-value path reads it, in sorted and in scattered order, across zones with odd
// histories (a skipped day, negative daylight time, half-hour rules) and the footer years.
TEST(TzLocalize, SequenceMatchesOneByOne) {
  const char* zones[] = {"Europe/Paris",  "America/New_York", "Pacific/Apia",     "Europe/Dublin",
                         "Australia/Lord_Howe", "Asia/Kathmandu", "Africa/Casablanca", "Asia/Manila",
                         "America/St_Johns",    "Antarctica/Troll", "Pacific/Kiritimati", "Europe/Moscow"};
  std::vector<std::int64_t> wall;
  // Every 5h 7min 11s from 1880 to 2060, then the same values from the other end.
  const std::int64_t step = ((5 * 60 + 7) * 60 + 11) * kNanosPerSecond;
  for (std::int64_t w = at(1880, 1, 1); w < at(2060, 1, 1); w += step) wall.push_back(w);
  const std::size_t n = wall.size();
  for (std::size_t i = 0; i < n; ++i) wall.push_back(wall[(i * 7919) % n]);
  wall.push_back(kNaT);
  const NonexistentPolicy nx_nat{NonexistentPolicy::Kind::NaT, 0};
  for (const char* zone : zones) {
    const std::vector<std::int64_t> got = tz_localize_sequence(zone, wall, AmbiguousPolicy::Earliest, nx_nat);
    ASSERT_EQ(got.size(), wall.size());
    int failures = 0;
    for (std::size_t i = 0; i < wall.size() && failures < 5; ++i) {
      const std::int64_t one = tz_localize_nanos(zone, wall[i], kEarliest, kNxNaT, 0);
      if (got[i] != one) {
        ADD_FAILURE() << zone << " wall " << wall[i] << ": sequence " << got[i] << ", one value " << one;
        ++failures;
      }
    }
  }
}

TEST(TzLocalize, ConcurrentLookups) {
  constexpr int kThreads = 8;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  const char* zones[] = {"Europe/Paris", "America/New_York", "Asia/Tokyo", "Europe/London"};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (int i = 0; i < 200; ++i) {
          const char* zone = zones[(t + i) % 4];
          const std::int64_t wall = at(2000 + i % 40, 1 + i % 12, 15, 12);
          const std::int64_t instant = tz_localize_raise(zone, wall);
          if (utc_to_wall_clock(zone, instant) != wall) failures.fetch_add(1);
        }
      } catch (...) {
        failures.fetch_add(1000);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace

}  // namespace zone_test
