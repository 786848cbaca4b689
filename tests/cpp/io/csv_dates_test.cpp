#include <gtest/gtest.h>

#include <cmath>

#include "columnar/storage/column.h"
#include "io/csv_dates.h"
#include "io/csv_datetime_convert.h"
#include "io/io_error.h"
#include "types/dtype.h"

namespace qv::io {
namespace {
namespace csv_dates_test_local {

using types::NullKind;
using types::Scalar;
using types::ScalarTag;

constexpr std::int64_t kDay = 86'400'000'000'000;

std::int64_t ns_of(std::int64_t y, std::int64_t m, std::int64_t d, std::int64_t secs = 0) {
  return days_from_civil(y, m, d) * kDay + secs * 1'000'000'000;
}

TEST(CsvDates, FixedIsoParserTable) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  const std::vector<Case> cases = {
      {"1970-01-01", 0},
      {"2020-02-29", ns_of(2020, 2, 29)},
      {" 2020-01-01 ", ns_of(2020, 1, 1)},
      {"2020-01-01 10:30:05", ns_of(2020, 1, 1, 10 * 3600 + 30 * 60 + 5)},
      {"1969-12-31 23:59:59", -1'000'000'000},
      {"2262-04-11", ns_of(2262, 4, 11)},
      {"2021-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"2000-02-29", ns_of(2000, 2, 29)},
      {"1500-01-01", std::nullopt},  // outside the nanosecond range
      {"2263-01-01", std::nullopt},
      {"2020-01-01T00:00:00", std::nullopt},
      {"2020-01-01 00:00:00.5", std::nullopt},
      {"2020-1-01", std::nullopt},
      {"2020-13-01", std::nullopt},
      {"2020-01-01 24:00:00", std::nullopt},
      {"2020-01-01 23:60:00", std::nullopt},
      {"0000-01-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_iso_datetime_ns(c.text), c.expected) << c.text;
}

TEST(CsvDates, CalendarHelpers) {
  EXPECT_TRUE(is_valid_ymd(2024, 2, 29));
  EXPECT_FALSE(is_valid_ymd(2023, 2, 29));
  EXPECT_FALSE(is_valid_ymd(2100, 2, 29));
  EXPECT_TRUE(is_valid_ymd(2400, 2, 29));
  EXPECT_FALSE(is_valid_ymd(2024, 4, 31));
  EXPECT_FALSE(is_valid_ymd(10000, 1, 1));
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
}

TEST(CsvDates, ScalarsToDatetimesFastAndGeneral) {
  // Fast path: ISO texts and missing values.
  auto fast =
      scalars_to_datetimes({Scalar::utf8("2020-01-31"), Scalar::null(NullKind::NaN), Scalar::utf8("2020-02-29")});
  ASSERT_TRUE(fast);
  EXPECT_EQ((*fast)[0].as_datetime_ns(), ns_of(2020, 1, 31));
  EXPECT_EQ((*fast)[1].as_datetime_ns(), types::kNaT);

  // The general conversion takes the "T" form and fractions the fixed parser refuses.
  auto general = scalars_to_datetimes({Scalar::utf8("2020-01-01T10:00:00.5"), Scalar::datetime64(5)});
  ASSERT_TRUE(general);
  EXPECT_EQ((*general)[0].as_datetime_ns(), ns_of(2020, 1, 1, 36000) + 500'000'000);
  EXPECT_EQ((*general)[1].as_datetime_ns(), 5);

  // All missing goes through the general conversion and gives NaT.
  auto missing = scalars_to_datetimes({Scalar::null(NullKind::NaN)});
  ASSERT_TRUE(missing);
  EXPECT_EQ((*missing)[0].as_datetime_ns(), types::kNaT);

  // A present text read as NaT would lose a value: the column stays as it is.
  EXPECT_FALSE(scalars_to_datetimes({Scalar::utf8("2020-01-01"), Scalar::utf8("NaT")}));

  // Anything else is an error of kind Frame.
  for (const auto& bad : {std::vector<Scalar>{Scalar::utf8("2021-02-29")}, std::vector<Scalar>{Scalar::utf8("x")},
                          std::vector<Scalar>{Scalar::int64(3)}, std::vector<Scalar>{Scalar::utf8("1500-01-01")},
                          std::vector<Scalar>{Scalar::utf8("2020-01-01+01:00")}}) {
    try {
      scalars_to_datetimes(bad);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.kind(), IoError::Kind::Frame);
    }
  }
  try {
    scalars_to_datetimes({Scalar::utf8("2020-01-01"), Scalar::utf8("x")});
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown datetime string format, unable to parse: x, at position 1"),
              std::string::npos)
        << e.what();
  }
}

TEST(CsvDates, DatetimeColumnBuilder) {
  auto col = datetime_column_from_scalars(
      {Scalar::utf8("2020-01-01 10:30"), Scalar::null(NullKind::NaN), Scalar::datetime64(7), Scalar::float64(NAN)});
  ASSERT_TRUE(col);
  EXPECT_TRUE(col->dtype().is(types::DTypeKind::Datetime64));
  EXPECT_EQ(columnar::column_scalar_at(*col, 0)->as_datetime_ns(), ns_of(2020, 1, 1, 37800));
  EXPECT_TRUE(columnar::column_scalar_at(*col, 1)->is_missing());
  EXPECT_EQ(columnar::column_scalar_at(*col, 2)->as_datetime_ns(), 7);
  EXPECT_TRUE(columnar::column_scalar_at(*col, 3)->is_missing());
  EXPECT_FALSE(datetime_column_from_scalars({Scalar::utf8("soon")}));
  EXPECT_FALSE(datetime_column_from_scalars({Scalar::boolean(true)}));

  CsvReadOptions o;
  EXPECT_FALSE(parse_dates_column(o, "d", {Scalar::utf8("2020-01-01")}));
  o.parse_dates = std::vector<std::string>{"d"};
  EXPECT_TRUE(parse_dates_column(o, "d", {Scalar::utf8("2020-01-01")}));
  EXPECT_FALSE(parse_dates_column(o, "e", {Scalar::utf8("2020-01-01")}));
}

TEST(CsvDates, FlagsAndPresenceChecks) {
  const std::vector<std::string> names = {"a", "d", "c"};
  CsvReadOptions o;
  EXPECT_EQ(date_column_flags(names, o), (std::vector<bool>{false, false, false}));
  o.parse_dates = std::vector<std::string>{"d"};
  EXPECT_EQ(date_column_flags(names, o), (std::vector<bool>{false, true, false}));
  o.parse_date_groups = std::vector<std::vector<std::string>>{};
  EXPECT_EQ(date_column_flags(names, o), (std::vector<bool>{false, false, false}));

  try {
    check_parse_dates_present(names, {"z", "a", "y", "z"});
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::ParseDatesMissing);
    EXPECT_STREQ(e.what(), "parse_dates contains missing columns: [\"z\", \"y\", \"z\"]");
  }
  try {
    check_date_groups_present(names, {{"z", "a"}, {"y", "z"}});
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "parse_dates contains missing columns: [\"y\", \"z\"]");
  }
}

CsvColumnCells text_cells(std::vector<Scalar> values) {
  CsvColumnCells c;
  for (const Scalar& v : values) c.raw.push_back(v.is(ScalarTag::Utf8) ? v.as_utf8() : "");
  c.values = std::move(values);
  return c;
}

TEST(CsvDates, DateTimeGroupJoinsAtTheFirstMember) {
  std::vector<std::string> names = {"id", "date", "time"};
  std::vector<CsvColumnCells> columns = {
      text_cells({Scalar::int64(1), Scalar::int64(2)}),
      text_cells({Scalar::utf8("2020-01-01"), Scalar::utf8("2020-01-02")}),
      text_cells({Scalar::utf8("10:30:00"), Scalar::null(NullKind::NaN)}),
  };
  std::vector<bool> flags(3, false);
  CsvReadOptions o;
  o.parse_date_groups = std::vector<std::vector<std::string>>{{"time", "date"}, {}};
  combine_date_groups(names, columns, flags, o);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "time_date"}));
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(flags.size(), 2u);
  // Joined in column order whatever the group order.
  EXPECT_EQ(columns[1].values[0].as_datetime_ns(), ns_of(2020, 1, 1, 37800));
  EXPECT_EQ(columns[1].values[1].as_datetime_ns(), types::kNaT);
  EXPECT_EQ(columns[1].raw[0], "2020-01-01 10:30:00");
}

TEST(CsvDates, NamedGroupsAndTheirErrors) {
  std::vector<std::string> names = {"d", "t", "x"};
  std::vector<CsvColumnCells> columns = {
      text_cells({Scalar::utf8("2020-01-01")}),
      text_cells({Scalar::utf8("not a time")}),
      text_cells({Scalar::utf8("y")}),
  };
  std::vector<bool> flags(3, false);
  CsvReadOptions o;
  o.parse_date_named_groups =
      std::vector<std::pair<std::string, std::vector<std::string>>>{{"when", {"d", "x"}}, {"when", {"t"}}};
  try {
    combine_named_date_groups(names, columns, flags, o);
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "duplicate column name 'when'");
  }
  o.parse_date_named_groups = std::vector<std::pair<std::string, std::vector<std::string>>>{{"when", {"d", "q"}}};
  EXPECT_THROW(combine_named_date_groups(names, columns, flags, o), IoError);
  EXPECT_EQ(names.size(), 3u);

  // A group whose joined text does not read as a date fails the read.
  o.parse_date_named_groups = std::vector<std::pair<std::string, std::vector<std::string>>>{{"when", {"d", "t"}}};
  try {
    combine_named_date_groups(names, columns, flags, o);
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Frame);
  }

  // A member named twice is one column.
  std::vector<std::string> names2 = {"d", "x"};
  std::vector<CsvColumnCells> columns2 = {text_cells({Scalar::utf8("2020-01-01")}), text_cells({Scalar::utf8("y")})};
  std::vector<bool> flags2(2, false);
  o.parse_date_named_groups = std::vector<std::pair<std::string, std::vector<std::string>>>{{"when", {"d", "d"}}};
  combine_named_date_groups(names2, columns2, flags2, o);
  EXPECT_EQ(names2, (std::vector<std::string>{"when", "x"}));
  EXPECT_EQ(columns2[1].values[0].as_utf8(), "y");
}

TEST(CsvDates, UnflaggedColumnConversionKeepsLossyColumns) {
  std::vector<std::string> names = {"d"};
  std::vector<CsvColumnCells> columns = {text_cells({Scalar::utf8("2020-01-01"), Scalar::utf8("NaT")})};
  CsvReadOptions o;
  o.parse_dates = std::vector<std::string>{"d"};
  CsvTextSets sets;
  sets.column_na.resize(1);
  convert_date_columns(names, columns, {false}, o, sets);
  EXPECT_EQ(columns[0].values[0].as_utf8(), "2020-01-01");
  o.parse_dates = std::vector<std::string>{"e"};
  EXPECT_THROW(convert_date_columns(names, columns, {false}, o, sets), IoError);
}

}  // namespace csv_dates_test_local
}  // namespace
}  // namespace qv::io
