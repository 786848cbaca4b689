#include <gtest/gtest.h>

#include "python/tz_args.h"
#include "python_test_support.h"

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
      EXPECT_THROW(py_to_tz_name(tz), std::exception) << c.expr;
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

}  // namespace qv::py::test
