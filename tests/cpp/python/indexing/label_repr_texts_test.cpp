// Label texts of the repr: each kind of label list lines up by its own rule.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/io/text/display_format.h"
#include "python_test_support.h"
#include "types/index_label.h"

namespace qv::py::test {

namespace {
namespace label_repr_texts_test_local {

using types::IndexLabel;

std::vector<std::string> texts(const std::vector<IndexLabel>& labels) {
  return format_scalars_for_repr(labels, std::nullopt);
}

constexpr std::int64_t kReprDayNs = 86'400'000'000'000;

}  // namespace label_repr_texts_test_local
}  // namespace

using namespace label_repr_texts_test_local;

TEST(LabelReprTexts, IntegersLineUpUnderMinusSigns) {
  EXPECT_EQ(texts({IndexLabel::int64(1), IndexLabel::int64(-2), IndexLabel::int64(30)}),
            (std::vector<std::string>{" 1", "-2", " 30"}));
  EXPECT_EQ(texts({IndexLabel::int64(1), IndexLabel::int64(30)}), (std::vector<std::string>{"1", "30"}));
  EXPECT_TRUE(texts({}).empty());
}

TEST(LabelReprTexts, FloatsWithANegativeGainOneSpace) {
  const std::vector<std::string> out =
      texts({IndexLabel::float64(-1.0), IndexLabel::int64(2), IndexLabel::float64(std::nan(""))});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].front(), '-');
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(out[i].front(), ' ') << out[i];
    EXPECT_NE(out[i][1], ' ') << out[i];
  }
}

TEST(LabelReprTexts, MixedKindsUseEachLabelsOwnText) {
  EXPECT_EQ(texts({IndexLabel::utf8("a"), IndexLabel::int64(-1)}), (std::vector<std::string>{"a", "-1"}));
}

TEST(LabelReprTexts, DatetimesShowTheFewestDigitsThatShowEveryValue) {
  EXPECT_EQ(texts({IndexLabel::datetime64(0), IndexLabel::datetime64(kReprDayNs)}),
            (std::vector<std::string>{"1970-01-01", "1970-01-02"}));
  EXPECT_EQ(texts({IndexLabel::datetime64(0), IndexLabel::datetime64(kReprDayNs + 5'000'000)}),
            (std::vector<std::string>{"1970-01-01 00:00:00.000", "1970-01-02 00:00:00.005"}));
}

}  // namespace qv::py::test
