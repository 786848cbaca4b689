#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/missing/frame_ffill.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace frame_ffill_test_local {

using testing::frame_of;
using testing::ints;
using testing::kNaN;
using types::DTypeKind;
using types::Scalar;

std::string cells_at(const DataFrame& f, std::uint64_t j) {
  std::string out;
  for (const auto& v : columnar::column_values(*frame_column_at(f, j)))
    out += (out.empty() ? "" : " ") + testing::cell_text(v);
  return out;
}

TEST(FrameFfill, FillsDownEachColumnKeepingLeadingGaps) {
  const DataFrame f = frame_of(
      {{"f", columnar::column_from_f64_vec({kNaN, 1.5, kNaN, kNaN, 2.5, kNaN})},
       {"s", columnar::column_new(types::DType(DTypeKind::Utf8),
                                  {Scalar::null(), Scalar::utf8("a"), Scalar::null(), Scalar::null(), Scalar::null(),
                                   Scalar::utf8("b")})},
       {"i", ints({1, 2, 3, 4, 5, 6})}});
  const DataFrame all = frame_ffill(f, std::nullopt);
  const DataFrame one = frame_ffill(f, 1);
  EXPECT_EQ(testing::joined({cells_at(all, 0), cells_at(all, 1), cells_at(all, 2)}),
            testing::joined({"NaN 1.5 1.5 1.5 2.5 2.5", "NaN a a a a b", "1 2 3 4 5 6"}));
  EXPECT_EQ(testing::kind_at(all, 0), DTypeKind::Float64);
  EXPECT_EQ(testing::kind_at(all, 1), DTypeKind::Utf8);
  EXPECT_EQ(cells_at(one, 0), "NaN 1.5 1.5 NaN 2.5 2.5");
  EXPECT_EQ(cells_at(one, 1), "NaN a a NaN NaN b");
  EXPECT_EQ(cells_at(f, 0), "NaN 1.5 NaN NaN 2.5 NaN");  // input untouched
}

}  // namespace frame_ffill_test_local
}  // namespace
}  // namespace qv::frame
