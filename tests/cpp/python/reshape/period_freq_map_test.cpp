#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "python/reshape/period_index_args.h"

namespace qv::py::test {
namespace {

TEST(PeriodFreqMap, PreviousMonthWrapsAroundTheYear) {
  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(previous_month_code(std::string_view(months[i])), months[(i + 11) % 12]) << months[i];
  }
  for (std::optional<std::string_view> other :
       {std::optional<std::string_view>(), std::optional<std::string_view>("jan"),
        std::optional<std::string_view>("JANUARY"), std::optional<std::string_view>("XYZ"),
        std::optional<std::string_view>("")}) {
    EXPECT_EQ(previous_month_code(other), "DEC");
  }
}

TEST(PeriodFreqMap, DatetimeFrequenciesBecomePeriodFrequencies) {
  const std::pair<const char*, const char*> cases[] = {
      {"ME", "M"},         {"MS", "M"},          {"BME", "M"},        {"BMS", "M"},      {"2ME", "2M"},
      {"QE", "Q-DEC"},     {"QE-MAR", "Q-MAR"},  {"BQE-JUN", "Q-JUN"}, {"YE", "Y-DEC"},  {"BYE-FEB", "Y-FEB"},
      {"QS", "Q-DEC"},     {"QS-FEB", "Q-JAN"},  {"BQS-JAN", "Q-DEC"}, {"YS", "Y-DEC"},  {"BYS-JUL", "Y-JUN"},
      {"D", "D"},          {"h", "h"},           {"W-SUN", "W-SUN"},   {"3D", "3D"}};
  for (const auto& [given, expected] : cases) EXPECT_EQ(period_freq_of_datetime_freq(given), expected) << given;
}

}  // namespace
}  // namespace qv::py::test
