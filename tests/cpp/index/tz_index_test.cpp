#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "label_helpers.h"
#include "index/tz_index.h"
#include "types/calendar.h"
#include "types/zone.h"

namespace qv::index::tz_index_test {
namespace {

using namespace test;
using types::AmbiguousPolicy;
using types::kNanosPerHour;
using types::kNanosPerMinute;
using types::NonexistentPolicy;
using types::TzError;
using NxKind = NonexistentPolicy::Kind;

std::int64_t at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::int64_t h = 0, std::int64_t mi = 0) {
  return types::days_from_civil(y, mo, d) * types::kNanosPerDay + h * kNanosPerHour + mi * kNanosPerMinute;
}

// 2024-03-31 02:30 does not exist in Paris; 2024-10-27 02:30 happens twice.
const std::int64_t kGap = at(2024, 3, 31, 2, 30);
const std::int64_t kFold = at(2024, 10, 27, 2, 30);

TEST(TzLocalizeTest, ParisGapAndFoldUnderEveryPolicy) {
  struct Case {
    const char* name;
    std::int64_t wall;
    AmbiguousPolicy ambiguous;
    NonexistentPolicy nonexistent;
    std::optional<std::int64_t> instant;  // none: TzError of `kind`
    TzError::Kind kind = TzError::Kind::Unknown;
  };
  const Case cases[] = {
      {"gap raise", kGap, AmbiguousPolicy::Raise, {NxKind::Raise}, std::nullopt, TzError::Kind::NonExistent},
      // 03:00 CEST is 01:00 UTC; 01:59:59.999999999 CET is one nanosecond before it.
      {"gap forward", kGap, AmbiguousPolicy::Raise, {NxKind::ShiftForward}, at(2024, 3, 31, 1)},
      {"gap backward", kGap, AmbiguousPolicy::Raise, {NxKind::ShiftBackward}, at(2024, 3, 31, 1) - 1},
      {"gap NaT", kGap, AmbiguousPolicy::Raise, {NxKind::NaT}, kNaT},
      {"gap shift 1h", kGap, AmbiguousPolicy::Raise, {NxKind::Shift, kNanosPerHour}, at(2024, 3, 31, 1, 30)},
      {"gap shift 1min", kGap, AmbiguousPolicy::Raise, {NxKind::Shift, kNanosPerMinute}, std::nullopt,
       TzError::Kind::NonExistent},
      {"fold raise", kFold, AmbiguousPolicy::Raise, {}, std::nullopt, TzError::Kind::Ambiguous},
      {"fold earliest", kFold, AmbiguousPolicy::Earliest, {}, at(2024, 10, 27, 0, 30)},
      {"fold latest", kFold, AmbiguousPolicy::Latest, {}, at(2024, 10, 27, 1, 30)},
      {"fold NaT", kFold, AmbiguousPolicy::NaT, {}, kNaT},
      // One value alone gives nothing to infer from.
      {"fold infer", kFold, AmbiguousPolicy::Infer, {}, std::nullopt, TzError::Kind::Ambiguous},
      {"plain infer", at(2024, 7, 1, 12), AmbiguousPolicy::Infer, {}, at(2024, 7, 1, 10)},
      {"NaT unknown zone", kNaT, AmbiguousPolicy::Raise, {}, kNaT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string zone = c.wall == kNaT ? "No/Such_Zone" : " Europe/Paris ";
    for (int form = 0; form < 2; ++form) {
      const auto run = [&] {
        if (form == 0) return types::tz_localize_nanos(zone, c.wall, c.ambiguous, c.nonexistent);
        const std::vector<std::int64_t> one{c.wall};
        return types::tz_localize_sequence(zone, one, c.ambiguous, c.nonexistent).at(0);
      };
      if (c.instant) {
        EXPECT_EQ(run(), *c.instant);
        continue;
      }
      try {
        run();
        ADD_FAILURE() << "no error";
      } catch (const TzError& e) {
        EXPECT_EQ(e.kind(), c.kind);
        // A shifted value that lands in the gap again is reported at its shifted time.
        const char* wall_text = c.wall != kGap                        ? "2024-10-27 02:30:00"
                                : c.nonexistent.kind == NxKind::Shift ? "2024-03-31 02:31:00"
                                                                      : "2024-03-31 02:30:00";
        EXPECT_NE(std::string(e.what()).find(wall_text), std::string::npos) << e.what();
      }
    }
  }
}

TEST(TzLocalizeTest, InferReadsTheOrderOfRepeatedTimes) {
  // Half-hourly through the autumn change: 02:00 and 02:30 come twice.
  const std::vector<std::int64_t> wall{at(2024, 10, 27, 1, 30), at(2024, 10, 27, 2),     at(2024, 10, 27, 2, 30),
                                       kNaT,                    at(2024, 10, 27, 2),     at(2024, 10, 27, 2, 30),
                                       at(2024, 10, 27, 3)};
  const std::vector<std::int64_t> utc = types::tz_localize_sequence("Europe/Paris", wall, AmbiguousPolicy::Infer, {});
  const std::vector<std::int64_t> expected{at(2024, 10, 26, 23, 30), at(2024, 10, 27, 0), at(2024, 10, 27, 0, 30),
                                           kNaT,                     at(2024, 10, 27, 1), at(2024, 10, 27, 1, 30),
                                           at(2024, 10, 27, 2)};
  EXPECT_EQ(utc, expected);

  // The clock never goes back (nothing to read), or goes back twice: refused, not NaT.
  const std::vector<std::int64_t> no_step{at(2024, 10, 27, 2), at(2024, 10, 27, 2, 30)};
  const std::vector<std::int64_t> two_steps{at(2024, 10, 27, 2, 30), at(2024, 10, 27, 2), at(2024, 10, 27, 2, 30),
                                            at(2024, 10, 27, 2)};
  for (const auto& seq : {no_step, two_steps}) {
    EXPECT_THROW(types::tz_localize_sequence("Europe/Paris", seq, AmbiguousPolicy::Infer, {}), TzError);
  }
  // Fixed offsets repeat nothing; skipped times still follow the nonexistent policy.
  const std::vector<std::int64_t> gap{kGap};
  EXPECT_EQ(types::tz_localize_sequence("Europe/Paris", gap, AmbiguousPolicy::Infer, {NxKind::NaT}).at(0), kNaT);
  EXPECT_EQ(types::tz_localize_sequence("+01:00", wall, AmbiguousPolicy::Infer, {}).at(1), at(2024, 10, 27, 1));
}

TEST(TzIndexTest, LocalizeNaiveIndex) {
  Index naive = *index_from_datetime_range(at(2024, 1, 1), kNanosPerHour, 3);
  naive.set_name(label_name_from_str("when"));
  naive.set_freq("h");

  const Index utc = index_tz_localize(naive, "UTC");
  EXPECT_EQ(utc.tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(utc.freq(), std::optional<std::string>("h"));
  EXPECT_EQ(utc.name()->text, "when");
  EXPECT_EQ(utc.labels().label_at(2).as_datetime_ns(), at(2024, 1, 1, 2));

  const Index paris = index_tz_localize(naive, "Europe/Paris");
  EXPECT_EQ(paris.tz(), std::optional<std::string>("Europe/Paris"));
  EXPECT_FALSE(paris.freq());
  EXPECT_EQ(paris.labels().label_at(0).as_datetime_ns(), at(2023, 12, 31, 23));

  const Index with_nat = index_tz_localize(index_new({DT(at(2024, 7, 1, 12)), N(NullKind::NaT)}), "Europe/Paris");
  EXPECT_EQ(with_nat.labels().label_at(0).as_datetime_ns(), at(2024, 7, 1, 10));
  EXPECT_EQ(with_nat.labels().label_at(1).as_datetime_ns(), kNaT);

  const Index same = index_tz_localize(naive, std::nullopt);
  EXPECT_EQ(same.id(), naive.id());
  EXPECT_FALSE(same.tz());
}

TEST(TzIndexTest, LocalizeFailures) {
  const auto expect_error = [](auto fn, IndexEngineError::Kind kind, const std::string& message) {
    try {
      fn();
      ADD_FAILURE() << "no error";
    } catch (const IndexEngineError& e) {
      EXPECT_EQ(e.kind(), kind);
      EXPECT_EQ(std::string(e.what()), message);
    }
  };
  // A label that is not a datetime is refused rather than turned into NaT.
  expect_error([] { index_tz_localize(index_new({DT(0), I(5)}), "UTC"); }, IndexEngineError::Kind::InvalidArgument,
               "invalid argument: a time zone ('UTC') describes datetime labels only");
  expect_error([] { index_tz_localize(index_new({}), "Mars/Base"); }, IndexEngineError::Kind::TimeZone, "'Mars/Base'");
  expect_error([] { index_tz_localize(index_new({DT(kGap), DT(0)}), "Europe/Paris"); },
               IndexEngineError::Kind::TimeZone, "2024-03-31 02:30:00");
  const Index zoned = index_tz_localize(index_new({DT(0)}), "UTC");
  expect_error([&] { index_tz_localize(zoned, "Europe/Paris"); }, IndexEngineError::Kind::TimeZoneMismatch,
               "Already tz-aware, use tz_convert to convert.");
  expect_error([] { index_tz_convert(index_new({DT(0)}), "UTC"); }, IndexEngineError::Kind::TimeZoneMismatch,
               "Cannot convert tz-naive timestamps, use tz_localize to localize");
  expect_error([] { require_datetime_labels(index_new({DT(0), N()})); }, IndexEngineError::Kind::InvalidArgument,
               "invalid argument: DatetimeIndex requires homogeneous DatetimeIndex labels");
  expect_error([] { require_datetime_labels(index_new({DT(0), I(1)})); }, IndexEngineError::Kind::InvalidArgument,
               "invalid argument: DatetimeIndex requires homogeneous DatetimeIndex labels");
  EXPECT_EQ(require_datetime_labels(index_new({DT(0), DT(kNaT)})).labels().len(), 2u);
  EXPECT_EQ(require_datetime_labels(*index_from_datetime_range(0, 1, 4)).labels().len(), 4u);
}

TEST(TzIndexTest, ConvertAndDropZone) {
  Index naive = index_new({DT(at(2024, 7, 1, 12)), DT(kNaT)});
  naive.set_name(label_name_from_str("t"));
  const Index paris = index_tz_localize(naive, "Europe/Paris");

  const Index tokyo = index_tz_convert(paris, "Asia/Tokyo");
  EXPECT_EQ(tokyo.tz(), std::optional<std::string>("Asia/Tokyo"));
  EXPECT_EQ(tokyo.labels().label_at(0).as_datetime_ns(), at(2024, 7, 1, 10));
  EXPECT_THROW(index_tz_convert(paris, "Asia/tokyo"), IndexEngineError);

  // No zone: the stored instants read as UTC wall time.
  const Index utc_wall = index_tz_convert(paris, std::nullopt);
  EXPECT_FALSE(utc_wall.tz());
  EXPECT_EQ(utc_wall.labels().label_at(0).as_datetime_ns(), at(2024, 7, 1, 10));

  // Localising to no zone gives back the local wall clock.
  const Index local = index_tz_localize(tokyo, std::nullopt);
  EXPECT_FALSE(local.tz());
  EXPECT_FALSE(local.freq());
  EXPECT_NE(local.id(), tokyo.id());
  EXPECT_EQ(local.name()->text, "t");
  EXPECT_EQ(local.labels().label_at(0).as_datetime_ns(), at(2024, 7, 1, 19));
  EXPECT_EQ(local.labels().label_at(1).as_datetime_ns(), kNaT);
}

}  // namespace
}  // namespace qv::index::tz_index_test
