#include "frame/reductions/nunique.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_meta.h"
#include "frame_test_support.h"
#include "reductions/value_count_test_support.h"
#include "types/dtype.h"

namespace qv::frame {
namespace {

using namespace testing;
namespace vct = vc_testing;
using types::Scalar;


struct ColumnCase {
  std::string name;
  Column column;
  std::int64_t dropped;  // dropna true
  std::int64_t kept;     // dropna false
};

TEST(FrameNunique, CountsEachColumnByItsPath) {
  const std::int64_t nat = types::kNaT;
  const std::vector<ColumnCase> cases = {
      {"float zeros and NaN", vct::floats({1.0, -0.0, 0.0, kNaN}), 2, 3},
      {"float all missing", vct::floats({kNaN, kNaN}), 0, 1},
      {"dense ints", ints({5, 5, 7}), 2, 2},
      {"wide ints", ints({0, 1099511627776}), 2, 2},
      {"negative dense ints", ints({-3, -3, -1, 4, 4}), 3, 3},
      {"text numbers one bucket", objects({Scalar::int64(1), Scalar::float64(1.0), Scalar::boolean(true)}), 1, 1},
      {"text with a word", objects({Scalar::int64(1), Scalar::float64(1.0), Scalar::utf8("a")}), 3, 3},
      {"text bucket with missing", objects({Scalar::int64(2), Scalar::null(), Scalar::float64(kNaN)}), 1, 2},
      {"datetimes with NaT",
       columnar::column_new(types::DType::datetime64(),
                            {Scalar::datetime64(5), Scalar::datetime64(nat), Scalar::datetime64(5), Scalar::datetime64(nat)}),
       1, 2},
  };
  for (const auto& c : cases) {
    const DataFrame f = frame_of({{"x", c.column}});
    EXPECT_EQ(column_nunique(f, 0, true), c.dropped) << c.name;
    EXPECT_EQ(column_nunique(f, 0, false), c.kept) << c.name;
  }
}

TEST(FrameNunique, ColumnResultKeepsTypedLabelsAndTheRange) {
  // Columns 0 and 1 labelled by integers: the result is indexed by integers, as a range.
  DataFrame f = frame_of({{"0", ints({1, 2, 2})}, {"1", vct::floats({1.0, 1.0, 1.0})}});
  f = frame_with_column_range(std::move(f), index::RangeSpan{0, 2, 1});
  const Series s = frame_nunique(f, 0, true);
  EXPECT_EQ(values_of(s), "2,1");
  ASSERT_TRUE(s.index.range_span().has_value());
  EXPECT_EQ(*s.index.range_span(), (index::RangeSpan{0, 2, 1}));
  EXPECT_TRUE(index::index_values_slice(s.index)[0].is(types::IndexLabelKind::Int64));
  EXPECT_EQ(s.values.dtype().kind(), types::DTypeKind::Int64);

  const Series named = frame_nunique(frame_of({{"a", ints({1})}, {"b", ints({1})}}), 0, true);
  EXPECT_EQ(labels_of(named), "a,b");

  // Namesakes are counted by position, each under its own label.
  const Series twins = frame_nunique(frame_of({{"a", ints({1, 1})}, {"a", ints({1, 2})}}), 0, true);
  EXPECT_EQ(labels_of(twins), "a,a");
  EXPECT_EQ(values_of(twins), "1,2");
}

TEST(FrameNunique, CountsRows) {
  struct RowCase {
    std::string name;
    std::vector<Scalar> a, b, c;
    std::string dropped, kept;
  };
  const std::vector<RowCase> cases = {
      {"numbers of three kinds", {Scalar::int64(1)}, {Scalar::float64(1.0)}, {Scalar::boolean(true)}, "1", "1"},
      {"number and text", {Scalar::int64(1)}, {Scalar::utf8("1")}, {Scalar::int64(1)}, "2", "2"},
      {"two NaNs", {Scalar::float64(kNaN)}, {Scalar::float64(kNaN)}, {Scalar::int64(3)}, "1", "2"},
      {"Null and NaN differ", {Scalar::null()}, {Scalar::float64(kNaN)}, {Scalar::null()}, "0", "2"},
  };
  for (const auto& c : cases) {
    const DataFrame f = frame_of({{"a", objects(c.a)}, {"b", objects(c.b)}, {"c", objects(c.c)}});
    EXPECT_EQ(values_of(frame_nunique(f, 1, true)), c.dropped) << c.name;
    EXPECT_EQ(values_of(frame_nunique(f, 1, false)), c.kept) << c.name;
  }
  EXPECT_EQ(distinct_row_values(std::vector<Scalar>{Scalar::float64(-0.0), Scalar::float64(0.0)}, true).size(), 1u);
}

TEST(FrameNunique, RowsWithoutColumnsCountZeroAndKeepTheIndex) {
  const DataFrame f = frame_from_store(index::default_range_index(3), std::nullopt, column_store_from_pairs({}), {},
                                       std::nullopt);
  const Series s = frame_nunique(f, 1, false);
  EXPECT_EQ(values_of(s), "0,0,0");
  EXPECT_EQ(labels_of(s), "0,1,2");
}

TEST(FrameNunique, RefusesOtherAxes) {
  const DataFrame f = frame_of({{"a", ints({1})}});
  EXPECT_EQ(rejection_of([&] { frame_nunique(f, 2, true); }), "axis must be 0 or 1, got 2");
}

TEST(FrameNunique, SerialAndParallelAgree) {
  const std::int64_t n = 20000;
  std::vector<std::int64_t> a(n);
  std::vector<double> b(n);
  std::vector<Scalar> c(n);
  for (std::int64_t i = 0; i < n; ++i) {
    a[i] = i % 97;
    b[i] = i % 5 == 0 ? kNaN : static_cast<double>(i % 1013);
    c[i] = i % 3 == 0 ? Scalar::utf8(std::to_string(i % 7)) : Scalar::int64(i % 11);
  }
  const DataFrame f = frame_of({{"a", ints(a)}, {"b", vct::floats(b)}, {"c", objects(c)}});
  for (const std::uint64_t axis : {0u, 1u}) {
    const auto [serial, parallel] = vct::serial_and_parallel([&] { return frame_nunique(f, axis, false); });
    EXPECT_EQ(values_of(serial), values_of(parallel)) << axis;
    EXPECT_EQ(labels_of(serial), labels_of(parallel)) << axis;
  }
  EXPECT_EQ(values_of(frame_nunique(f, 0, false)), "97,1014,18");
}

}  // namespace
}  // namespace qv::frame
