#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "frame/select/label_kernels.h"
#include "frame_test_support.h"
#include "index/multi_index.h"

namespace qv::frame {
namespace {
namespace label_kernels_test_local {

using testing::kNaN;
using types::IndexLabel;
using types::IntervalClosed;
using types::Scalar;

std::uint64_t hashed(const IndexLabel& label) {
  KeyHasher h;
  index_label_hash(label, h);
  return h.finish();
}

TEST(LabelKernels, LabelHashFoldsEqualLabels) {
  const double other_nan = std::bit_cast<double>(0x7ff800000000beefULL);
  EXPECT_EQ(hashed(IndexLabel::int64(2)), hashed(IndexLabel::float64(2.0)));
  EXPECT_EQ(hashed(IndexLabel::float64(kNaN)), hashed(IndexLabel::float64(other_nan)));
  EXPECT_EQ(hashed(IndexLabel::float64(-0.0)), hashed(IndexLabel::float64(0.0)));
  EXPECT_NE(hashed(IndexLabel::float64(2.5)), hashed(IndexLabel::float64(3.5)));
  EXPECT_NE(hashed(IndexLabel::period(types::PeriodValue{3, {types::PeriodFreqKind::Monthly, 0}})),
            hashed(IndexLabel::period(types::PeriodValue{3, {types::PeriodFreqKind::Daily, 0}})));
}

TEST(LabelKernels, IntervalsContainingAPoint) {
  struct Case {
    double left, right;
    IntervalClosed closed;
    bool contains_one;
  };
  const Case cases[] = {
      {0, 1, IntervalClosed::Right, true},   {1, 2, IntervalClosed::Left, true},
      {1, 2, IntervalClosed::Neither, false}, {0, 1, IntervalClosed::Left, false},
      {1, 1, IntervalClosed::Both, true},     {0, 2, IntervalClosed::Neither, true},
  };
  for (const Case& c : cases) {
    const double l[] = {c.left};
    const double r[] = {c.right};
    const auto got = interval_positions_containing(l, r, c.closed, 10, 1.0);
    EXPECT_EQ(got, c.contains_one ? std::vector<std::uint64_t>{10} : std::vector<std::uint64_t>{})
        << c.left << "," << c.right << " closed " << static_cast<int>(c.closed);
  }
  const double l[] = {0, 1, 0.5};
  const double r[] = {1, 2, 3};
  EXPECT_EQ(interval_positions_containing(l, r, IntervalClosed::Both, 4, 1.0), (std::vector<std::uint64_t>{4, 5, 6}));
  EXPECT_TRUE(interval_positions_containing(l, r, IntervalClosed::Both, 0, kNaN).empty());
}

TEST(LabelKernels, LevelLabelListsAndNames) {
  index::MultiIndex mi = index::multiindex_from_arrays(
      {{IndexLabel::int64(1), IndexLabel::int64(2)}, {IndexLabel::utf8("a"), IndexLabel::utf8("b")}});
  const auto lists = multiindex_level_label_lists(mi, 1, 2);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(types::label_to_string(lists[0][1]), "b");
  EXPECT_EQ(multiindex_level_label_lists(mi, 0, 2).size(), 2u);
  EXPECT_NE(testing::error_of([&] { multiindex_level_label_lists(mi, 1, 3); }), "no error");

  const index::Index plain = index::index_new({IndexLabel::int64(1)});
  EXPECT_EQ(index_with_name_text(plain, std::string("lvl")).name()->text, "lvl");
  EXPECT_FALSE(index_with_name_text(index_with_name_text(plain, std::string("x")), std::nullopt).name().has_value());
}

TEST(LabelKernels, NumberConversions) {
  const std::vector<Scalar> present = {Scalar::boolean(true), Scalar::null(), Scalar::utf8("x"), Scalar::float64(2.5),
                                       Scalar::float64(kNaN), Scalar::datetime64(types::kNaT)};
  const std::vector<double> nums = numbers_of_present_values(present);
  ASSERT_EQ(nums.size(), 3u);
  EXPECT_EQ(nums[0], 1.0);
  EXPECT_TRUE(std::isnan(nums[1]));
  EXPECT_EQ(nums[2], 2.5);

  // A float beyond the int64 range has no exact text: it becomes missing, never a clamp.
  const std::vector<Scalar> values = {Scalar::int64(120),     Scalar::float64(3.9),  Scalar::float64(-3.9),
                                      Scalar::utf8("x"),      Scalar::float64(1e20), Scalar::float64(-1e20),
                                      Scalar::float64(kNaN),  Scalar::float64(-0.5), Scalar::float64(-9223372036854775808.0),
                                      Scalar::boolean(true)};
  const std::vector<Scalar> texts = numbers_as_decimal_text(values);
  const std::vector<std::string> want = {"120", "3", "-3", "", "", "", "", "0", "-9223372036854775808", ""};
  ASSERT_EQ(texts.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    if (want[i].empty()) {
      EXPECT_TRUE(texts[i].is(types::ScalarTag::Null));
    } else {
      ASSERT_TRUE(texts[i].is(types::ScalarTag::Utf8));
      EXPECT_EQ(texts[i].as_utf8(), want[i]);
    }
  }
}

}  // namespace label_kernels_test_local
}  // namespace
}  // namespace qv::frame
