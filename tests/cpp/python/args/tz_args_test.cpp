#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "python/module/objects.h"
#include "python/args/tz_args.h"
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
  // Only lists and tuples are read; every value must name the one zone (None and NaT aside).
  struct Case {
    const char* expr;
    const char* want;  // "" for none
  };
  const Case sequences[] = {
      {"[None, datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc), qv.NaT]", "UTC"},
      {"(datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone(datetime.timedelta(hours=2))),)", "UTC+02:00"},
      {"type('L', (list,), {})([datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)])", "UTC"},
      {"[datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc), "
       "datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone(datetime.timedelta(hours=2)))]",
       ""},
      {"[datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc), datetime.datetime(2024, 1, 1)]", ""},
      {"[datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc), 5]", ""},
      {"[None, qv.NaT]", ""},
      {"[]", ""},
      {"np.array([None, datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)], dtype=object)", ""},
      {"__import__('collections').deque([datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)])", ""},
      {"np.array(['2024-01-01'], dtype='datetime64[ns]')", ""},
      {"'UTC'", ""},
      {"{datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc): 1}", ""},
      {"(d for d in [datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)])", ""},
  };
  for (const Case& c : sequences) EXPECT_EQ(infer_tz_of_values(eval(c.expr)).value_or(""), c.want) << c.expr;
  // A column that is not naive Datetime64 is left alone.
  frame::Series ints = frame::series_new_named("i", index::default_range_index(1),
                                               columnar::column_from_i64_vec({1}));
  EXPECT_EQ(series_tz_of_values(std::move(ints), stamps).values.dtype().kind(), types::DTypeKind::Int64);
}

}  // namespace qv::py::test

namespace qv::py::test {

TEST(TzArgs, ZoneObjectsNameThemselvesOrFallBackToTheirOffset) {
  nb::dict ns;
  nb::exec(
      "import datetime\n"
      "class Named(datetime.tzinfo):\n"
      "    def __init__(self, attrs, text, hours):\n"
      "        self.__dict__.update(attrs); self.text = text; self.hours = hours\n"
      "    def __str__(self):\n"
      "        if self.text is None: raise RuntimeError('no text')\n"
      "        return self.text\n"
      "    def utcoffset(self, dt):\n"
      "        if self.hours is None: raise RuntimeError('no offset')\n"
      "        return datetime.timedelta(hours=self.hours)\n"
      "class BadKey(Named):\n"
      "    @property\n"
      "    def key(self): raise KeyError('key')\n",
      ns);
  auto at = [&](nb::handle tz) {
    return eval("datetime.datetime(2024, 1, 15, 12)").attr("replace")(nb::arg("tzinfo") = tz);
  };
  auto named = [&](const char* attrs, const char* text, const char* hours) {
    return ns["Named"](eval(attrs), eval(text), eval(hours));
  };
  struct Case {
    const char* attrs;
    const char* text;
    const char* hours;
    const char* want;  // "" when none, else the zone or "!" + the error
  };
  const Case cases[] = {
      {"{'key': 'Europe/Paris'}", "'x'", "1", "Europe/Paris"},
      {"{'key': 5, 'zone': ' Asia/Tokyo '}", "'x'", "9", "Asia/Tokyo"},  // a key that is no str is passed over
      {"{'key': 'Nowhere/Zone', 'zone': 'bogus'}", "'+02:00'", "2", "UTC+02:00"},
      {"{}", "'not a zone'", "3", "UTC+03:00"},
      {"{}", "'not a zone'", "0", "UTC"},
      {"{}", "'not a zone'", "None", "!RuntimeError: no offset"},
      {"{}", "None", "3", "!RuntimeError: no text"},
      {"{'key': 'UTC'}", "None", "None", "UTC"},  // str() is not reached
  };
  for (const Case& c : cases) {
    nb::object dt = at(named(c.attrs, c.text, c.hours));
    if (c.want[0] == '!') {
      EXPECT_EQ(error_of([&] { tzinfo_zone_name(dt); }), c.want + 1) << c.attrs;
    } else {
      std::optional<std::string> got;
      const std::string err = error_of([&] { got = tzinfo_zone_name(dt); });
      EXPECT_EQ(err, "") << c.attrs;
      EXPECT_EQ(got.value_or(""), c.want) << c.attrs;
    }
  }
  // A key property that raises is passed over like a missing one.
  EXPECT_EQ(tzinfo_zone_name(at(ns["BadKey"](eval("{'zone': 'Europe/Berlin'}"), eval("'x'"), eval("1")))),
            "Europe/Berlin");

  // Zone objects given as `tz`: their text is the name.
  EXPECT_EQ(py_to_tz_name(eval("__import__('zoneinfo').ZoneInfo('America/New_York')")), "America/New_York");
  EXPECT_EQ(error_of([&] { py_to_tz_name(named("{}", "None", "1")); }), "RuntimeError: no text");

  // A file zone names no database zone: as a tzinfo its offset at the instant names it, as a
  // `tz` argument it is refused.
  // (dateutil is optional: the check is skipped without it.)
  nb::object paris_file = nb::none();
  try {
    paris_file = nb::module_::import_("dateutil.tz").attr("gettz")("Europe/Paris");
  } catch (nb::python_error&) {
  }
  if (!paris_file.is_none()) {
    EXPECT_EQ(tzinfo_zone_name(at(paris_file)), "UTC+01:00");
    EXPECT_NE(error_of([&] { py_to_tz_name(paris_file); }), "");
  }
}

TEST(TzArgs, DurationLikeObjects) {
  PyTimedelta td;
  td.value = -7;
  nb::object td_obj = new_object(std::move(td));
  EXPECT_EQ(extract_timedelta_ns(td_obj), -7);
  struct Case {
    const char* expr;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"qv.NaT", types::kNaT},
      {"np.timedelta64('NaT')", types::kNaT},
      {"np.timedelta64(3, 's')", 3'000'000'000},
      {"datetime.timedelta(microseconds=-1)", -1000},
      {"datetime.timedelta(days=106751, seconds=85636, microseconds=854775)", 9223372036854775000},
      {"5", std::nullopt},
      {"1.5", std::nullopt},
      {"'1s'", std::nullopt},
      {"None", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_timedelta_ns(eval(c.expr)), c.want) << c.expr;
  EXPECT_EQ(error_of([] { extract_timedelta_ns(eval("datetime.timedelta(days=200000)")); }),
            "OutOfBoundsTimedelta: Cannot cast 200000 days, 0:00:00 to unit='ns' without overflow.");
  // A coarse numpy unit out of nanosecond range is refused, not wrapped to a negative span.
  EXPECT_EQ(error_of([] { extract_timedelta_ns(eval("np.timedelta64(200000, 'D')")); }),
            "OutOfBoundsTimedelta: Cannot cast 200000 days, 0:00:00 to unit='ns' without overflow.");
}

}  // namespace qv::py::test
