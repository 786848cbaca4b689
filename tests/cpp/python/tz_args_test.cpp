#include <gtest/gtest.h>

#include "columnar/column_build.h"
#include "frame/series.h"
#include "index/index_build.h"
#include "python/objects.h"
#include "python/tz_args.h"
#include "python_test_support.h"
#include "types/calendar.h"

namespace qv::py::test {

TEST(TzArgs, ZoneTextsBecomeCanonicalNames) {
  struct Case {
    const char* expr;
    const char* want;  // "" when refused
  };
  const Case cases[] = {
      {"' Europe/Paris '", "Europe/Paris"},
      {"'europe/paris'", ""},
      {"'Z'", "UTC"},
      {"'UTC'", "UTC"},
      {"'+00:00'", "UTC"},
      {"'UTC-00:00'", "UTC"},
      {"'+05:30'", "UTC+05:30"},
      {"'UTC+05:30'", "UTC+05:30"},
      {"'+23:59'", "UTC+23:59"},
      {"'+24:00'", ""},
      {"'+05:60'", ""},
      {"'utc'", ""},
      {"datetime.timezone.utc", "UTC"},
      {"datetime.timezone(datetime.timedelta(hours=-8))", "UTC-08:00"},
  };
  for (const auto& c : cases) {
    nb::object tz = eval(c.expr);
    if (*c.want) {
      EXPECT_EQ(py_to_tz_name(tz), c.want) << c.expr;
    } else {
      // Raised as the time-zone error family's Python exception, naming the trimmed text.
      const std::string err = error_of([&] { py_to_tz_name(tz); });
      EXPECT_NE(err, "") << c.expr;
      EXPECT_NE(err.find(nb::str(tz).c_str()), std::string::npos) << err;
    }
  }
}

TEST(TzArgs, ZoneOfADatetimeFallsBackToItsOffset) {
  nb::dict ns;
  nb::exec(
      "import datetime\n"
      "class Odd(datetime.tzinfo):\n"
      "    def __init__(self, d): self.d = d\n"
      "    def utcoffset(self, dt): return self.d\n"
      "    def __str__(self): return 'no zone here'\n",
      ns);
  auto dt_with = [&](const char* offset) {
    nb::object tz = ns["Odd"](eval(offset));
    return eval("datetime.datetime(2024, 1, 5, 12)").attr("replace")(nb::arg("tzinfo") = tz);
  };
  EXPECT_EQ(tzinfo_zone_name(dt_with("datetime.timedelta(seconds=-0.5)")), "UTC");
  EXPECT_EQ(tzinfo_zone_name(dt_with("datetime.timedelta(hours=5, minutes=30, seconds=45)")),
            "UTC+05:30");
  EXPECT_EQ(tzinfo_zone_name(dt_with("datetime.timedelta(hours=-3, seconds=-10)")), "UTC-03:00");
  EXPECT_EQ(tzinfo_zone_name(dt_with("None")), std::nullopt);
  EXPECT_EQ(tzinfo_zone_name(eval("datetime.datetime(2024, 1, 5)")), std::nullopt);
  EXPECT_EQ(tzinfo_zone_name(eval("datetime.datetime(2024, 1, 5, tzinfo=datetime.timezone("
                                  "datetime.timedelta(hours=-8)))")),
            "UTC-08:00");
}

TEST(TzArgs, LocalisationPolicies) {
  using A = types::AmbiguousPolicy;
  using K = types::NonexistentPolicy::Kind;
  EXPECT_EQ(tz_localize_options(eval("'raise'"), nb::none()).ambiguous, A::Raise);
  EXPECT_EQ(tz_localize_options(eval("'RAISE'"), nb::none()).ambiguous, A::Raise);
  EXPECT_EQ(tz_localize_options(eval("'infer'"), nb::none()).ambiguous, A::Infer);
  EXPECT_EQ(tz_localize_options(eval("True"), nb::none()).ambiguous, A::Earliest);
  EXPECT_EQ(tz_localize_options(eval("False"), nb::none()).ambiguous, A::Latest);
  auto per = tz_localize_options(eval("[True, False]"), nb::none()).ambiguous_per_value;
  ASSERT_TRUE(per.has_value());
  EXPECT_EQ(*per, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(error_of([] { tz_localize_options(eval("1"), nb::none()); }),
            "TypeError: 'int' object is not iterable");
  EXPECT_EQ(error_of([] { tz_localize_options(eval("np.bool_(True)"), nb::none()); }).rfind("TypeError", 0), 0u);

  per = tz_localize_options(eval("np.array([False, True, True])"), nb::none()).ambiguous_per_value;
  ASSERT_TRUE(per.has_value());
  EXPECT_EQ(*per, (std::vector<std::uint8_t>{0, 1, 1}));
  EXPECT_EQ(error_of([] { tz_localize_options(eval("[True, 1]"), nb::none()); }),
            "TypeError: 'int' object cannot be converted to 'PyBool'");
  EXPECT_EQ(tz_localize_options(eval("'NaT'"), nb::none()).ambiguous, A::NaT);

  auto one_ns_back = tz_localize_options(nb::none(), eval("np.timedelta64(-1, 'ns')")).nonexistent;
  EXPECT_EQ(one_ns_back.kind, K::Shift);
  EXPECT_EQ(one_ns_back.delta_ns, -1);
  EXPECT_EQ(error_of([] { tz_localize_options(nb::none(), eval("qv.NaT")); }).rfind("ValueError: ", 0), 0u);
  auto shift = tz_localize_options(nb::none(), eval("datetime.timedelta(minutes=-30)")).nonexistent;
  EXPECT_EQ(shift.kind, K::Shift);
  EXPECT_EQ(shift.delta_ns, -1800LL * 1000000000LL);
  EXPECT_EQ(tz_localize_options(nb::none(), eval("'shift_forward'")).nonexistent.kind, K::ShiftForward);
  EXPECT_EQ(tz_localize_options(nb::none(), eval("'NaT'")).nonexistent.kind, K::NaT);
  EXPECT_EQ(tz_localize_options(nb::none(), nb::none()).nonexistent.kind, K::Raise);
  const std::string bad = "ValueError: The nonexistent argument must be one of 'raise', 'NaT', "
                          "'shift_forward', 'shift_backward' or a timedelta object";
  EXPECT_EQ(error_of([] { tz_localize_options(nb::none(), eval("'Raise'")); }), bad);
  // ambiguous is read first, so its error wins.
  EXPECT_EQ(error_of([] { tz_localize_options(eval("1"), eval("'Raise'")); }),
            "TypeError: 'int' object is not iterable");
}

TEST(TzArgs, SeriesTakesTheZoneOfItsValues) {
  auto naive_series = [] {
    return frame::series_new_named("s", index::default_range_index(2),
                                   columnar::column_from_datetime_vec({0, types::kNanosPerDay}));
  };
  nb::object aware = eval("[None, datetime.datetime(1970, 1, 2, tzinfo=datetime.timezone("
                          "datetime.timedelta(hours=1)))]");
  frame::Series s = series_tz_of_values(naive_series(), aware);
  EXPECT_EQ(s.values.dtype().tz(), "UTC+01:00");
  EXPECT_EQ(s.name.text, "s");
  EXPECT_EQ(columnar::column_values(s.values)[1].as_datetime_ns(), types::kNanosPerDay);

  EXPECT_EQ(series_tz_of_values(naive_series(), eval("[datetime.datetime(1970, 1, 1)]")).values.dtype().tz(),
            std::nullopt);
  EXPECT_EQ(series_tz_of_values(naive_series(), nb::handle()).values.dtype().tz(), std::nullopt);

  // Timestamp objects carry their zone; a NaT Timestamp is skipped.
  PyTimestamp nat;
  nat.value = types::kNaT;
  nat.zone = "UTC";
  PyTimestamp tokyo;
  tokyo.zone = "Asia/Tokyo";
  nb::list stamps;
  stamps.append(new_object(std::move(nat)));
  stamps.append(new_object(std::move(tokyo)));
  EXPECT_EQ(infer_tz_of_values(stamps), "Asia/Tokyo");
  // A column that is not naive Datetime64 is left alone.
  frame::Series ints = frame::series_new_named("i", index::default_range_index(1),
                                               columnar::column_from_i64_vec({1}));
  EXPECT_EQ(series_tz_of_values(std::move(ints), stamps).values.dtype().kind(), types::DTypeKind::Int64);
}

}  // namespace qv::py::test
