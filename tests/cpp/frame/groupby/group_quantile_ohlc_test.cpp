#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts_test_support.h"
#include "frame/model/column_labels.h"

namespace qv::frame {
namespace {
namespace group_quantile_ohlc_test_local {

using testing::bools;
using testing::floats;
using testing::frame_of;
using testing::ints;
using testing::kInf;
using testing::kNaN;
using testing::level_texts;
using testing::names_of;
using testing::nullable_ints;
using testing::objects;
using testing::rejection_of;
using testing::render;
using testing::texts;
using types::Scalar;

TEST(GroupQuantileTest, LinearQuantilePerGroupOnEveryColumnPath) {
  // groups 1 = {1, 2, 3, 4}, 2 = {10, 30}, 3 = {1, 2, inf}, 4 = {NaN}
  const DataFrame df = frame_of({{"k", ints({1, 1, 1, 1, 2, 2, 3, 3, 3, 4})},
                                 {"f", floats({4, 1, 3, 2, 30, 10, 1, kInf, 2, kNaN})},
                                 {"i", ints({4, 1, 3, 2, 30, 10, 1, 9, 2, 5})},
                                 {"n", nullable_ints({4, 1, 3, 2, 30, 10, 1, 9, 2, 5}, {1, 1, 0, 1, 1, 1, 1, 1, 1, 0})},
                                 {"o", objects({Scalar::float64(4), Scalar::int64(1), Scalar::float64(3),
                                                Scalar::int64(2), Scalar::float64(30), Scalar::float64(10),
                                                Scalar::float64(1), Scalar::float64(kInf), Scalar::float64(2),
                                                Scalar::float64(kNaN)})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  struct Case {
    double q;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0.0, "[1,2,3,4] f<5>=1,10,1,NaN i<5>=1,10,1,5 n<5>=1,10,1,NaN o<5>=1,10,1,NaN"},
      {0.5, "[1,2,3,4] f<5>=2.5,20,2,NaN i<5>=2.5,20,2,5 n<5>=2,20,2,NaN o<5>=2.5,20,2,NaN"},
      // q = 1 is the maximum, infinity included, on the dense and the general path
      {1.0, "[1,2,3,4] f<5>=4,30,inf,NaN i<5>=4,30,9,5 n<5>=4,30,9,NaN o<5>=4,30,inf,NaN"},
      {0.25, "[1,2,3,4] f<5>=1.75,15,1.5,NaN i<5>=1.75,15,1.5,5 n<5>=1.5,15,1.5,NaN o<5>=1.75,15,1.5,NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(groupby_quantile(gb, c.q)), c.expected) << c.q;
}

TEST(GroupQuantileTest, DensePathEqualsGeneralPathOnRandomFrames) {
  std::mt19937_64 rng(26);
  for (int round = 0; round < 20; ++round) {
    const std::size_t rows = 1 + rng() % 40;
    std::vector<std::int64_t> keys;
    std::vector<double> values;
    std::vector<Scalar> cells;
    for (std::size_t r = 0; r < rows; ++r) {
      keys.push_back(static_cast<std::int64_t>(rng() % 5));
      const std::uint64_t pick = rng() % 20;
      const double x = pick == 0 ? kInf : pick == 1 ? -kInf : pick == 2 ? kNaN : static_cast<double>(rng() % 100) / 4;
      values.push_back(x);
      cells.push_back(Scalar::float64(x));
    }
    const DataFrame dense = frame_of({{"k", ints(keys)}, {"v", floats(values)}});
    const DataFrame general = frame_of({{"k", ints(keys)}, {"v", objects(cells)}});
    for (const double q : {0.0, 0.3, 0.5, 0.9, 1.0}) {
      for (const bool sort : {true, false}) {
        const DataFrame a = groupby_quantile(frame_groupby(dense, {"k"}, true, sort, true), q);
        const DataFrame b = groupby_quantile(frame_groupby(general, {"k"}, true, sort, true), q);
        EXPECT_EQ(render(a), render(b)) << "round " << round << " q " << q;
      }
    }
  }
}

TEST(GroupQuantileTest, RefusesQOutsideTheUnitIntervalBeforeAnyWork) {
  // the keys are missing: any grouping would fail first
  const DataFrame df = frame_of({{"k", ints({1})}, {"v", floats({1})}});
  FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  gb.keys = {"absent"};
  struct Case {
    double q;
    std::string text;
  };
  const std::vector<Case> cases = {{1.5, "1.5"}, {2.0, "2"}, {kInf, "inf"}, {-kInf, "-inf"},
                                   {kNaN, "NaN"}, {-0.25, "-0.25"}, {1.0000000000000002, "1.0000000000000002"}};
  for (const Case& c : cases) {
    EXPECT_EQ(rejection_of([&] { return groupby_quantile(gb, c.q); }), "quantile must be between 0 and 1, got " + c.text);
  }
}

TEST(GroupQuantileTest, AsIndexOffPutsTheKeysFirst) {
  const DataFrame df = frame_of({{"k", ints({2, 1, 2})}, {"v", ints({1, 5, 3})}});
  EXPECT_EQ(render(groupby_quantile(frame_groupby(df, {"k"}, false, false, true), 0.5)), "[0,1] k<3>=2,1 v<5>=2,5");
}

TEST(GroupOhlcTest, FourColumnsPerNumericColumnInOpenHighLowCloseOrder) {
  const DataFrame df = frame_of({{"k", ints({1, 2, 1, 1, 2})},
                                 {"a", ints({5, 1, 9, 2, 4})},
                                 {"t", texts({"x", "y", "z", "w", "v"})},
                                 {"b", floats({kNaN, 2, 3, kNaN, kNaN})},
                                 {"f", bools({1, 0, 1, 0, 1})},
                                 {"n", nullable_ints({1, 2, 3, 4, 5}, {1, 1, 1, 1, 1})},
                                 {"z", columnar::column_new(types::DType(types::DTypeKind::Int64Nullable),
                                                            {Scalar::int64(1), Scalar::int64(2), Scalar::int64(3),
                                                             Scalar::int64(4), Scalar::int64(5)})},
                                 {"m", columnar::column_new(types::DType(types::DTypeKind::Int64),
                                                            {Scalar::null(), Scalar::int64(7), Scalar::int64(8),
                                                             Scalar::int64(-1), Scalar::null()})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  const DataFrame r = groupby_ohlc(gb);
  EXPECT_EQ(render(r),
            "[1,2] a_open<3>=5,1 a_high<3>=9,4 a_low<3>=2,1 a_close<3>=2,4"
            " b_open<5>=3,2 b_high<5>=3,2 b_low<5>=3,2 b_close<5>=3,2"
            " n_open<3>=1,2 n_high<3>=4,5 n_low<3>=1,2 n_close<3>=4,5"
            " m_open<5>=8,7 m_high<5>=8,7 m_low<5>=-1,7 m_close<5>=-1,7");
  ASSERT_TRUE(r.index.name().has_value());
  EXPECT_EQ(r.index.name()->text, "k");
  ASSERT_TRUE(r.column_multiindex.has_value());
  EXPECT_EQ(testing::joined(level_texts(*r.column_multiindex, 0)), "a,a,a,a,b,b,b,b,n,n,n,n,m,m,m,m");
  EXPECT_EQ(testing::joined(level_texts(*r.column_multiindex, 1)),
            "open,high,low,close,open,high,low,close,open,high,low,close,open,high,low,close");
  EXPECT_EQ(ohlc_value_column_names(gb), (std::vector<std::string>{"a", "b", "n", "m"}));
}

TEST(GroupOhlcTest, EdgeFramesKeepTheirRowsAndShape) {
  // all NaN in a group; a Float64 -inf group; no numeric column; two keys; as_index off
  const DataFrame df = frame_of({{"k", ints({1, 1, 2})},
                                 {"j", texts({"p", "p", "q"})},
                                 {"x", floats({kNaN, kNaN, -kInf})}});
  EXPECT_EQ(render(groupby_ohlc(frame_groupby(df, {"k"}, false, true, true))),
            "[1,2] x_open<5>=NaN,-inf x_high<5>=NaN,-inf x_low<5>=NaN,-inf x_close<5>=NaN,-inf");
  const DataFrame two = groupby_ohlc(frame_groupby(df, {"k", "j"}, true, true, true));
  EXPECT_EQ(render(two), "[1|p,2|q] x_open<5>=NaN,-inf x_high<5>=NaN,-inf x_low<5>=NaN,-inf x_close<5>=NaN,-inf");
  EXPECT_FALSE(two.index.name().has_value());
  const DataFrame bare = frame_of({{"k", ints({1, 1, 2})}, {"j", texts({"p", "p", "q"})}});
  const DataFrame none = groupby_ohlc(frame_groupby(bare, {"k"}, true, true, true));
  EXPECT_EQ(render(none), "[1,2]");
  EXPECT_EQ(frame_row_count(none), 2u);
}

}  // namespace group_quantile_ohlc_test_local
}  // namespace
}  // namespace qv::frame
