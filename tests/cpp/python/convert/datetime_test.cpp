#include <gtest/gtest.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "python/convert/datetime_values.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/calendar.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {

using Item = PyDatetimeItem;
using types::kNaT;

constexpr std::int64_t kDay = types::kNanosPerDay;

// In 128 bits: the first day of the range starts before the smallest instant.
std::int64_t civil_ns(std::int64_t y, std::uint32_t m, std::uint32_t d, std::int64_t tod_ns = 0) {
  return static_cast<std::int64_t>(static_cast<__int128>(types::days_from_civil(y, m, d)) * kDay + tod_ns);
}

// Values of a Datetime64 column as ns (NaT for missing) with its zone.
struct ColumnSeen {
  std::optional<std::string> zone;
  std::vector<std::int64_t> ns;
};
ColumnSeen seen(const columnar::Column& c) {
  ColumnSeen out;
  EXPECT_EQ(c.dtype().kind(), types::DTypeKind::Datetime64);
  out.zone = c.dtype().tz();
  for (const types::Scalar& s : columnar::column_values(c)) {
    out.ns.push_back(s.is(types::ScalarTag::Datetime64) ? s.as_datetime_ns() : kNaT);
  }
  return out;
}

nb::object timestamp_object(std::optional<std::string> zone, std::int64_t ns) {
  PyTimestamp ts;
  ts.zone = std::move(zone);
  ts.value = ns;
  return new_object(std::move(ts));
}

}  // namespace

TEST(DatetimeValues, ItemsBecomeOneColumnUnderTheZoneRules) {
  const std::vector<Item> missing_utc_naive = {Item::missing(), Item::aware("UTC", 5), Item::naive(7)};
  EXPECT_EQ(error_of([&] { py_datetimes_to_column(missing_utc_naive, false, false); }),
            "ValueError: Cannot mix tz-aware with tz-naive values, at position 2");
  ColumnSeen c = seen(py_datetimes_to_column(missing_utc_naive, false, true));
  EXPECT_EQ(c.zone, "UTC");
  EXPECT_EQ(c.ns, (std::vector<std::int64_t>{kNaT, 5, kNaT}));
  c = seen(py_datetimes_to_column(missing_utc_naive, true, false));  // utc: naive read as UTC
  EXPECT_EQ(c.ns, (std::vector<std::int64_t>{kNaT, 5, 7}));

  const std::vector<Item> naive_then_paris = {Item::naive(1), Item::aware("Europe/Paris", 2)};
  EXPECT_EQ(error_of([&] { py_datetimes_to_column(naive_then_paris, false, false); }),
            "ValueError: Tz-aware datetime.datetime cannot be converted to datetime64 unless utc=True, "
            "at position 1");

  const std::vector<Item> paris_then_utc = {Item::aware("Europe/Paris", 10), Item::aware("UTC", 20)};
  c = seen(py_datetimes_to_column(paris_then_utc, true, false));
  EXPECT_EQ(c.zone, "UTC");
  EXPECT_EQ(c.ns, (std::vector<std::int64_t>{10, 20}));
  EXPECT_NE(error_of([&] { py_datetimes_to_column(paris_then_utc, false, false); }), "");

  c = seen(py_datetimes_to_column(std::vector<Item>{Item::missing(), Item::missing()}, false, false));
  EXPECT_EQ(c.zone, std::nullopt);
  EXPECT_EQ(c.ns, (std::vector<std::int64_t>{kNaT, kNaT}));
}

TEST(DatetimeValues, PythonDatetimesBecomeItems) {
  Item naive = py_datetime_item(eval("datetime.datetime(2024, 3, 1, 12, 0, 0, 5)"));
  EXPECT_EQ(naive.kind, Item::Kind::Naive);
  EXPECT_EQ(naive.ns, civil_ns(2024, 3, 1, 12 * types::kNanosPerHour + 5000));
  Item aware = py_datetime_item(eval("datetime.datetime(2024, 3, 1, 12, tzinfo=datetime.timezone("
                                     "datetime.timedelta(hours=5, minutes=30)))"));
  EXPECT_EQ(aware.kind, Item::Kind::Aware);
  EXPECT_EQ(aware.zone, "UTC+05:30");
  EXPECT_EQ(aware.ns, civil_ns(2024, 3, 1, 12 * types::kNanosPerHour) - 330 * types::kNanosPerMinute);
  EXPECT_EQ(error_of([] { py_datetime_item(eval("datetime.datetime(2300, 1, 1)")); }),
            "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 2300-01-01 00:00:00");
  // Midnight of this day is out of range, but its later hours are not.
  EXPECT_EQ(py_datetime_item(eval("datetime.datetime(1677, 9, 21, 1)")).ns,
            civil_ns(1677, 9, 21, types::kNanosPerHour));
}

TEST(DatetimeValues, OneReaderOverManyZonesMatchesSingleReads) {
  nb::object values = eval(
      "[datetime.datetime(2024, 7, 1, 12, tzinfo=datetime.timezone.utc),"
      " datetime.datetime(2024, 7, 1, 12, tzinfo=__import__('zoneinfo').ZoneInfo('Europe/Paris')),"
      " datetime.datetime(2024, 1, 1, 12, tzinfo=__import__('zoneinfo').ZoneInfo('Europe/Paris')),"
      " datetime.datetime(2024, 7, 1, 12),"
      " datetime.datetime(2024, 7, 1, 12, tzinfo=datetime.timezone(datetime.timedelta(hours=-8))),"
      " datetime.datetime(2024, 7, 2, 12, tzinfo=datetime.timezone.utc)]");
  DatetimeItemReader reader;
  std::vector<std::string> zones;
  for (nb::handle v : values) {
    const Item a = reader.read(v);
    const Item b = py_datetime_item(v);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.zone, b.zone);
    EXPECT_EQ(a.ns, b.ns);
    zones.push_back(a.zone);
  }
  EXPECT_EQ(zones, (std::vector<std::string>{"UTC", "Europe/Paris", "Europe/Paris", "", "UTC-08:00", "UTC"}));
  // Summer and winter in Paris: the offset is read per value, not cached with the zone.
  EXPECT_EQ(reader.read(values[1]).ns, civil_ns(2024, 7, 1, 10 * types::kNanosPerHour));
  EXPECT_EQ(reader.read(values[2]).ns, civil_ns(2024, 1, 1, 11 * types::kNanosPerHour));
}

TEST(DatetimeValues, ParseErrorsMapByTheirFirstWords) {
  struct Case {
    const char* text;
    const char* cls;
  };
  const Case cases[] = {
      {"hour must be in 0..23: 25", "DateParseError"},
      {"Unknown datetime string format, unable to parse: abc", "DateParseError"},
      {"day is out of range for month: 2024-02-30", "DateParseError"},
      {"cannot convert input 1e30 with the unit 's'", "OutOfBoundsDatetime"},
      {"dtype bool cannot be converted to datetime64[ns]", "TypeError"},
      {"hour must be in", "ValueError"},
      {"something else", "ValueError"},
  };
  for (const auto& c : cases) {
    const frame::FrameError e = frame::FrameError::compatibility_rejected(c.text);
    EXPECT_EQ(error_of([&] { throw datetime_error_to_pyerr(e); }), std::string(c.cls) + ": " + c.text);
  }
  const frame::FrameError other = frame::FrameError::length_mismatch(1, 2);
  EXPECT_EQ(error_of([&] { throw datetime_error_to_pyerr(other); }),
            "ValueError: index length (1) does not match column length (2)");
}

TEST(DatetimeValues, TimestampParts) {
  using K = TimestampParts::Kind;
  EXPECT_EQ(py_timestamp_parts(eval("qv.NaT")).kind, K::NaT);
  EXPECT_EQ(py_timestamp_parts(eval("5")).kind, K::NotDatetimeLike);
  EXPECT_EQ(py_timestamp_parts(timestamp_object(std::nullopt, kNaT)).kind, K::NaT);
  TimestampParts p = py_timestamp_parts(timestamp_object("Asia/Tokyo", 42));
  EXPECT_EQ(p.kind, K::Value);
  EXPECT_EQ(p.zone, "Asia/Tokyo");
  EXPECT_EQ(p.ns, 42);
  p = py_timestamp_parts(eval("datetime.datetime(1970, 1, 2, tzinfo=datetime.timezone.utc)"));
  EXPECT_EQ(p.zone, "UTC");
  EXPECT_EQ(p.ns, kDay);
}

TEST(DatetimeValues, TimestampFromFields) {
  EXPECT_EQ(timestamp_from_fields(1970, 1, 1, 0, 0, 0, 1, 999), 1999);
  EXPECT_EQ(error_of([] { timestamp_from_fields(1970, 1, 1, 0, 0, 0, 0, 1000); }),
            "ValueError: nanosecond must be in 0..999");
  EXPECT_EQ(error_of([] { timestamp_from_fields(2020, 13, 1, 0, 0, 0, 0, 0); }),
            "ValueError: month must be in 1..12");
  EXPECT_EQ(error_of([] { timestamp_from_fields(2262, 4, 11, 23, 47, 16, 854775, 808); }),
            "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 2262-04-11 23:47:16.854775");
}

TEST(DatetimeValues, TimestampReplace) {
  PyTimestamp paris;
  paris.zone = "Europe/Paris";
  paris.value = civil_ns(2024, 1, 15, 11 * types::kNanosPerHour) + 123;  // 12:00 wall time in Paris
  TimestampFieldOverrides hour9;
  hour9.hour = 9;
  nb::dict kwargs;
  kwargs["tzinfo"] = nb::str("Asia/Tokyo");
  kwargs["fold"] = nb::int_(1);
  PyTimestamp r = timestamp_replace(paris, hour9, kwargs);
  EXPECT_EQ(r.zone, "Asia/Tokyo");
  // 09:00 wall time in Tokyo (UTC+9) keeps the nanoseconds below the microsecond.
  EXPECT_EQ(r.value, civil_ns(2024, 1, 15) + 123);

  r = timestamp_replace(paris, TimestampFieldOverrides{}, nb::handle());
  EXPECT_EQ(r.zone, "Europe/Paris");
  EXPECT_EQ(r.value, paris.value);

  nb::dict tz_none;
  tz_none["tzinfo"] = nb::none();
  r = timestamp_replace(paris, TimestampFieldOverrides{}, tz_none);
  EXPECT_EQ(r.zone, std::nullopt);
  EXPECT_EQ(r.value, civil_ns(2024, 1, 15, 12 * types::kNanosPerHour) + 123);

  nb::dict bad;
  bad["tz"] = nb::str("UTC");
  TimestampFieldOverrides month13;
  month13.month = 13;
  // The keyword is reported before any field is tested.
  EXPECT_EQ(error_of([&] { timestamp_replace(paris, month13, bad); }),
            "TypeError: replace() got an unexpected keyword argument 'tz'");
  EXPECT_EQ(error_of([&] { timestamp_replace(paris, month13, nb::handle()); }),
            "ValueError: month must be in 1..12");
  TimestampFieldOverrides ns_bad;
  ns_bad.nanosecond = -1;
  EXPECT_EQ(error_of([&] { timestamp_replace(paris, ns_bad, nb::handle()); }),
            "ValueError: nanosecond must be in 0..999");

  PyTimestamp nat;
  nat.value = kNaT;
  EXPECT_EQ(timestamp_replace(nat, hour9, nb::handle()).value, kNaT);
}

TEST(DatetimeValues, PeriodFromText) {
  const types::PeriodValue q = period_from_text("2020Q1", "Q-MAR");
  const types::PeriodValue q_dec = period_from_text("2020Q1", std::nullopt);
  EXPECT_EQ(q.ordinal, q_dec.ordinal);
  EXPECT_EQ(q.freq.kind, types::PeriodFreqKind::Quarterly);
  EXPECT_EQ(q.freq.anchor, 3);

  const types::PeriodValue m = period_from_text("2020", "M");
  EXPECT_EQ(m.freq.kind, types::PeriodFreqKind::Monthly);
  EXPECT_EQ(m.ordinal, 50 * 12);

  EXPECT_EQ(error_of([] { period_from_text("2020-01-01", "QE-DEC"); }),
            "ValueError: asfreq: unsupported frequency 'QE-DEC'");
  EXPECT_EQ(error_of([] { period_from_text("2020-01-01T10:30:00", "QE-DEC"); }),
            "ValueError: unsupported frequency 'QE-DEC'");
  // Not a period text, but a datetime text: the period of the frequency holding it.
  const types::PeriodValue h = period_from_text("2020-01-01T10:30:00", "h");
  EXPECT_EQ(h.freq.kind, types::PeriodFreqKind::Hourly);
  EXPECT_EQ(h.ordinal, types::days_from_civil(2020, 1, 1) * 24 + 10);
  EXPECT_EQ(error_of([] { period_from_text("not a period", std::nullopt); }).rfind("ValueError: ", 0), 0u);
}

TEST(DatetimeValues, ToleranceElements) {
  EXPECT_EQ(tolerance_element_f64(eval("datetime.timedelta(seconds=2)")), 2e9);
  EXPECT_EQ(tolerance_element_f64(eval("'1s'")), 1e9);
  EXPECT_EQ(tolerance_element_f64(eval("2.5")), 2.5);
  EXPECT_EQ(tolerance_element_f64(eval("3")), 3.0);
  EXPECT_EQ(error_of([] { tolerance_element_f64(eval("'soon'")); }).rfind("ValueError: ", 0), 0u);
  EXPECT_EQ(error_of([] { tolerance_element_f64(eval("object()")); }).rfind("TypeError: ", 0), 0u);
  EXPECT_EQ(error_of([] { tolerance_element_f64(eval("datetime.timedelta(days=200000)")); }),
            "OutOfBoundsTimedelta: Cannot cast 200000 days, 0:00:00 to unit='ns' without overflow.");
}

TEST(DatetimeLabels, AppendKeepsZonedValuesAsObjects) {
  // Anything with a non-None `tz` stays a Python object.
  nb::object first = eval("[datetime.datetime(2024, 1, 1)]");
  nb::list others;
  nb::list more;
  more.append(eval("__import__('types').SimpleNamespace(tz='UTC')"));
  more.append(eval("datetime.datetime(2024, 1, 2)"));
  others.append(more);
  index::Index idx = datetimelike_append_labels(first, others);
  ASSERT_EQ(index::index_len(idx), 3u);
  EXPECT_TRUE(idx.labels().label_at(0).is(types::IndexLabelKind::Datetime64));
  EXPECT_TRUE(idx.labels().label_at(1).is(types::IndexLabelKind::Object));
  EXPECT_TRUE(idx.labels().label_at(2).is(types::IndexLabelKind::Datetime64));

  nb::list not_iterable;
  not_iterable.append(nb::int_(3));
  EXPECT_EQ(error_of([&] { datetimelike_append_labels(first, not_iterable); }),
            "TypeError: 'int' object is not iterable");
}

TEST(DatetimeLabels, TimedeltaComponents) {
  const std::vector<std::int64_t> values = {0, kNaT, -1, kDay + 3 * types::kNanosPerHour + 4005006};
  frame::DataFrame f = timedelta_components_frame(values);
  const auto names = frame::frame_column_names(f);
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names[0], "days");
  EXPECT_EQ(names[6], "nanoseconds");
  const std::int64_t want[4][7] = {{0, 0, 0, 0, 0, 0, 0},
                                   {0, 0, 0, 0, 0, 0, 0},
                                   {-1, 23, 59, 59, 999, 999, 999},
                                   {1, 3, 0, 0, 4, 5, 6}};
  for (std::uint64_t j = 0; j < 7; ++j) {
    const auto cells = columnar::column_values(*frame::frame_column_at(f, j));
    ASSERT_EQ(cells.size(), 4u);
    for (std::size_t r = 0; r < 4; ++r) {
      if (r == 1) {
        EXPECT_TRUE(cells[r].is_missing()) << names[j];
        continue;
      }
      const double got = cells[r].is(types::ScalarTag::Int64) ? static_cast<double>(cells[r].as_int64())
                                                                : cells[r].as_f64();
      EXPECT_EQ(got, static_cast<double>(want[r][j])) << names[j] << " row " << r;
    }
  }
}

TEST(DatetimeLabels, DatetimeIndexFromSeriesKeepsTheZone) {
  std::vector<types::Scalar> values = {types::Scalar::datetime64(kDay), types::Scalar::utf8("x")};
  frame::Series s = frame::series_new_named("s", index::default_range_index(2),
                                            columnar::column_from_scalars(std::move(values)));
  index::Index idx = datetime_index_from_series(s);
  ASSERT_EQ(index::index_len(idx), 2u);
  EXPECT_EQ(idx.labels().label_at(0).as_datetime_ns(), kDay);
  EXPECT_EQ(index::index_tz(idx), std::nullopt);

  frame::Series zoned = frame::series_new_named(
      "z", index::default_range_index(1),
      columnar::column_with_dtype(columnar::column_from_datetime_vec({kDay}), types::DType::datetime64("UTC")));
  EXPECT_EQ(index::index_tz(datetime_index_from_series(zoned)), "UTC");
}

TEST(DatetimeLabels, PeriodIndexCopiesAndObjects) {
  index::PeriodIndex pi;
  pi.periods = {types::PeriodValue{600, {types::PeriodFreqKind::Monthly, 0}}};
  pi.freq = pi.periods[0].freq;
  index::PeriodIndex named = period_index_named_text(pi, "when");
  ASSERT_TRUE(named.name.has_value());
  EXPECT_EQ(named.name->text, "when");
  EXPECT_EQ(named.periods.size(), 1u);
  nb::object obj = new_period_index_from_value(std::move(named));
  EXPECT_EQ(std::string(nb::str(nb::handle(Py_TYPE(obj.ptr())).attr("__name__")).c_str()), "PeriodIndex");
}

}  // namespace qv::py::test

namespace qv::py::test {

TEST(DatetimeValues, CoerceTurnsEveryRefusedValueIntoNaT) {
  const std::vector<Item> items = {Item::naive(1), Item::aware("Europe/Paris", 2), Item::missing(), Item::naive(4)};
  ColumnSeen c = seen(py_datetimes_to_column(items, false, true));
  EXPECT_EQ(c.zone, std::nullopt);
  EXPECT_EQ(c.ns, (std::vector<std::int64_t>{1, kNaT, kNaT, 4}));
  // A naive first value leaves no zone for any aware value to match, even an empty zone text.
  const std::vector<Item> naive_then_empty = {Item::naive(1), Item::aware("", 2)};
  EXPECT_EQ(error_of([&] { py_datetimes_to_column(naive_then_empty, false, false); }),
            "ValueError: Tz-aware datetime.datetime cannot be converted to datetime64 unless utc=True, "
            "at position 1");
  // The zone is compared byte for byte: a fixed offset is not its equivalent zone.
  const std::vector<Item> utc_and_zero = {Item::aware("UTC", 1), Item::aware("UTC+01:00", 2)};
  EXPECT_EQ(error_of([&] { py_datetimes_to_column(utc_and_zero, false, false); }),
            "ValueError: Tz-aware datetime.datetime cannot be converted to datetime64 unless utc=True, "
            "at position 1");
}

TEST(DatetimeValues, ReplaceIntoAWallTimeTheZoneSkips) {
  PyTimestamp paris;
  paris.zone = "Europe/Paris";
  paris.value = civil_ns(2024, 3, 31, 0);  // 01:00 wall time
  TimestampFieldOverrides gap;
  gap.hour = 2;
  gap.minute = 30;
  // 02:30 does not exist that night in Paris; the default policies refuse it.
  EXPECT_NE(error_of([&] { timestamp_replace(paris, gap, nb::handle()); }), "");
  TimestampFieldOverrides after;
  after.hour = 3;
  EXPECT_EQ(timestamp_replace(paris, after, nb::handle()).value, civil_ns(2024, 3, 31, types::kNanosPerHour));
  // Before 1970 the kept nanosecond is the non-negative remainder.
  PyTimestamp early;
  early.value = -1;  // 1969-12-31 23:59:59.999999999
  TimestampFieldOverrides year;
  year.year = 1960;
  EXPECT_EQ(timestamp_replace(early, year, nb::handle()).value, civil_ns(1960, 12, 31, kDay - 1));
}

TEST(DatetimeLabels, ComponentsWithoutNaTAreInt64Columns) {
  const std::vector<std::int64_t> values = {-1, 3 * kDay + 59 * types::kNanosPerMinute};
  frame::DataFrame f = timedelta_components_frame(values);
  const std::int64_t want[2][7] = {{-1, 23, 59, 59, 999, 999, 999}, {3, 0, 59, 0, 0, 0, 0}};
  for (std::uint64_t j = 0; j < 7; ++j) {
    const columnar::Column& col = *frame::frame_column_at(f, j);
    EXPECT_EQ(col.dtype().kind(), types::DTypeKind::Int64) << j;
    const auto cells = columnar::column_values(col);
    for (std::size_t r = 0; r < 2; ++r) EXPECT_EQ(cells[r].as_int64(), want[r][j]) << j << " row " << r;
  }
}

TEST(DatetimeLabels, DatetimeIndexFromATypedColumnKeepsMissingRowsAsNaT) {
  columnar::ValidityMask validity = columnar::validity_from_words({0b101}, 3);
  frame::Series s = frame::series_new_named(
      "s", index::default_range_index(3),
      columnar::column_from_datetime_vec_with_validity({kDay, 12345, -kDay}, std::move(validity)));
  index::Index idx = datetime_index_from_series(s);
  ASSERT_EQ(index::index_len(idx), 3u);
  EXPECT_EQ(idx.labels().label_at(0).as_datetime_ns(), kDay);
  EXPECT_TRUE(types::label_is_missing(idx.labels().label_at(1)));
  EXPECT_EQ(idx.labels().label_at(2).as_datetime_ns(), -kDay);
}

}  // namespace qv::py::test
