#include <gtest/gtest.h>

#include "frame/model/frame_error.h"
#include "io/csv_datetime_convert.h"
#include "types/calendar.h"

namespace qv::io {
namespace {
namespace csv_datetime_convert_test_local {

using types::Scalar;

// The CSV date columns read texts by the engine's one date-time text rule.
TEST(CsvDatetimeConvert, SharesTheDatetimeTextRule) {
  const std::vector<Scalar> out = convert_scalars_to_datetimes({Scalar::utf8("1/2/2020"), Scalar::utf8(" ")});
  EXPECT_EQ(out[0].as_datetime_ns(), types::days_from_civil(2020, 1, 2) * types::kNanosPerDay);
  EXPECT_EQ(out[1].as_datetime_ns(), types::kNaT);
  // A zone cannot be kept by the zone-less column.
  EXPECT_THROW(convert_scalars_to_datetimes({Scalar::utf8("2020-01-02T00:00:00Z")}), frame::FrameError);
  EXPECT_FALSE(datetime_column_from_scalars({Scalar::utf8("2020-01-02+01:00")}));
  // Numbers are no dates here.
  EXPECT_FALSE(datetime_column_from_scalars({Scalar::int64(1)}));
}

}  // namespace csv_datetime_convert_test_local
}  // namespace
}  // namespace qv::io
