#include "frame/groupby/group_transforms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/groupby/groupby_test_support.h"

namespace qv::frame {
namespace {
namespace group_transforms_test_local {

using namespace testing;
using types::Scalar;

Column stamps(std::vector<std::int64_t> ns) {
  std::vector<Scalar> cells;
  for (const std::int64_t v : ns) cells.push_back(Scalar::datetime64(v));
  return columnar::column_from_scalars(std::move(cells));
}

std::string checked(const DataFrame& f, std::string_view operation) {
  return rejection_of([&] { check_cumulative_dtypes(frame_groupby(f, {"k"}, true, true, true), operation); });
}

TEST(GroupTransformsDtypes, TextRefusedByEveryOperation) {
  const DataFrame f = frame_of({{"k", ints({1, 1, 2})}, {"a", ints({1, 2, 3})}, {"s", texts({"x", "y", "z"})}});
  for (const std::string op : {"cumsum", "cumprod", "cummin", "cummax"}) {
    EXPECT_EQ(checked(f, op), "function is not implemented for this dtype: [how->" + op + ",dtype->object]");
  }
}

TEST(GroupTransformsDtypes, DatetimeRefusedBySumAndProductOnly) {
  const DataFrame f = frame_of({{"k", ints({1, 1, 2})}, {"t", stamps({1, 2, 3})}});
  EXPECT_EQ(checked(f, "cumsum"), "datetime64 type does not support cumsum operations");
  EXPECT_EQ(checked(f, "cumprod"), "datetime64 type does not support cumprod operations");
  EXPECT_EQ(checked(f, "cummin"), "no error");
  EXPECT_EQ(checked(f, "cummax"), "no error");
}

TEST(GroupTransformsDtypes, FirstOffendingColumnInFrameOrderWins) {
  const DataFrame dt_first = frame_of({{"t", stamps({1, 2})}, {"k", ints({1, 2})}, {"s", texts({"x", "y"})}});
  EXPECT_EQ(checked(dt_first, "cumsum"), "datetime64 type does not support cumsum operations");
  const DataFrame text_first = frame_of({{"s", texts({"x", "y"})}, {"k", ints({1, 2})}, {"t", stamps({1, 2})}});
  EXPECT_EQ(checked(text_first, "cumsum"), "function is not implemented for this dtype: [how->cumsum,dtype->object]");
}

TEST(GroupTransformsDtypes, KeyColumnsAreNotChecked) {
  const DataFrame f = frame_of({{"k", texts({"x", "y"})}, {"a", floats({1.0, 2.0})}, {"b", ints({1, 2})}});
  EXPECT_EQ(checked(f, "cumsum"), "no error");
}

TEST(GroupTransformsDtypes, CategoriesOfTheRefusals) {
  const DataFrame text = frame_of({{"k", ints({1})}, {"s", texts({"x"})}});
  const DataFrame dt = frame_of({{"k", ints({1})}, {"t", stamps({1})}});
  try {
    (void)groupby_cumsum(frame_groupby(text, {"k"}, true, true, true));
    FAIL() << "no error";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.category(), ErrorCategory::NotImplementedError);
  }
  try {
    (void)groupby_cumprod(frame_groupby(dt, {"k"}, true, true, true));
    FAIL() << "no error";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.category(), ErrorCategory::TypeError);
  }
}

TEST(GroupTransformsDtypes, PassingCheckReachesThePendingOperation) {
  const DataFrame f = frame_of({{"k", ints({1, 1})}, {"a", ints({1, 2})}});
  EXPECT_EQ(rejection_of([&] { (void)groupby_cummax(frame_groupby(f, {"k"}, true, true, true)); }),
            "groupby transform 'cummax' is not available yet");
}

}  // namespace group_transforms_test_local
}  // namespace
}  // namespace qv::frame
