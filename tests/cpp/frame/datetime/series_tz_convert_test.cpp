#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/datetime/series_tz_convert.h"
#include "frame_test_support.h"
#include "types/calendar.h"
#include "types/zone.h"

namespace qv::frame {
namespace {
namespace series_tz_convert_test_local {

using namespace testing;

TEST(SeriesTzConvertZoneText, ReadsOffsetsNamesAndRefusesTheRest) {
  EXPECT_EQ(read_zone_text("UTC"), "UTC");
  EXPECT_EQ(read_zone_text("Z"), "UTC");
  EXPECT_EQ(read_zone_text("+00:00"), "UTC");
  EXPECT_EQ(read_zone_text("-03:30"), "UTC-03:30");
  EXPECT_EQ(read_zone_text("+23:59"), "UTC+23:59");
  EXPECT_EQ(read_zone_text("Europe/Berlin"), "Europe/Berlin");
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"", "timezone cannot be empty"},
           {"+24:00", "invalid timezone offset '+24:00'"},
           {"-05:60", "invalid timezone offset '-05:60'"},
           {"+5:30", "invalid timezone offset '+5:30'"},
           {"+05:30:00", "invalid timezone offset '+05:30:00'"},
       }) {
    EXPECT_EQ(rejection_of([&] { read_zone_text(c.text); }), c.error) << c.text;
  }
  EXPECT_THROW(read_zone_text("Nowhere/City"), types::TzError);
}

TEST(SeriesTzConvert, OtherValuesAreReadAsInstants) {
  const std::int64_t day = types::days_from_civil(2024, 1, 2) * types::kNanosPerDay;
  const Series source = series_of(objects({types::Scalar::utf8("2024-01-02T01:00:00+01:00"),
                                           types::Scalar::datetime64(day), types::Scalar::int64(5),
                                           types::Scalar::utf8("not a time"), types::Scalar::null()}));
  const Series out = series_tz_convert(source, std::optional<std::string_view>("Asia/Tokyo"));
  EXPECT_EQ(out.values.dtype(), types::DType::datetime64(std::string("Asia/Tokyo")));
  const auto cells = columnar::column_values(out.values);
  ASSERT_EQ(cells.size(), 5U);
  EXPECT_EQ(cells[0].as_datetime_ns(), day);
  EXPECT_EQ(cells[1].as_datetime_ns(), day);
  for (std::size_t i = 2; i < 5; ++i) EXPECT_TRUE(cells[i].is_missing()) << i;
}

}  // namespace series_tz_convert_test_local
}  // namespace
}  // namespace qv::frame
