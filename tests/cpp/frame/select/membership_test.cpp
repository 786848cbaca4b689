#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/parallel/worker_pool.h"
#include "frame/model/series.h"
#include "frame/model/series_utils.h"
#include "frame/select/membership.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace membership_test_local {

using testing::frame_of;
using testing::ints;
using testing::kNaN;
using testing::names_of;
using types::DTypeKind;
using types::Scalar;
using Needles = std::vector<Scalar>;
using Flags = std::vector<std::uint8_t>;

Flags bytes_of(const Column& c) {
  const auto s = columnar::column_bool_slice(c);
  EXPECT_TRUE(s.has_value());
  return s ? Flags(s->begin(), s->end()) : Flags{};
}

Series series_of(Column values, std::string name = "s") {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return series_new_named_str(name, index::default_range_index(n), std::move(values));
}

std::vector<std::string> displays(const Series& s) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(s.values)) out.push_back(types::scalar_debug(v));
  return out;
}

TEST(SeriesIsin, KeepsIndexAndName) {
  const Series s = series_of(ints({5, 6, 7}), "x");
  const Series out = series_isin(s, Needles{Scalar::int64(6)});
  EXPECT_EQ(bytes_of(out.values), (Flags{0, 1, 0}));
  EXPECT_EQ(testing::index_texts(out.index), testing::index_texts(s.index));
  EXPECT_TRUE(index::label_name_eq(out.name, s.name));

  const Series empty = series_isin(series_of(ints({})), Needles{Scalar::int64(1)});
  EXPECT_EQ(index::index_len(empty.index), 0u);
  EXPECT_TRUE(empty.values.dtype().is(DTypeKind::Bool));
  EXPECT_EQ(bytes_of(series_isin(s, Needles{}).values), (Flags{0, 0, 0}));
}

// The codes are not what isin looks at: the categories are.
TEST(SeriesIsin, CategoricalByValue) {
  columnar::CategoricalMeta meta;
  meta.categories = {Scalar::utf8("a"), Scalar::utf8("b")};
  const Series cat = series_of(columnar::column_from_codes_and_categories({1, 0, 1}, meta));
  ASSERT_TRUE(cat.categorical.has_value());
  EXPECT_EQ(bytes_of(series_isin(cat, Needles{Scalar::utf8("b")}).values), (Flags{1, 0, 1}));
  EXPECT_EQ(bytes_of(series_isin(cat, Needles{Scalar::int64(0)}).values), (Flags{0, 0, 0}));
}

// Nullable inputs give "boolean"; a missing row is a member only of a missing needle.
TEST(SeriesIsin, NullableInputsGiveBoolean) {
  const Column nullable = columnar::column_new(types::DType(DTypeKind::Int64Nullable),
                                               {Scalar::int64(1), Scalar::null(), Scalar::int64(3)});
  const Series s = series_of(nullable);
  const Series out = series_isin(s, Needles{Scalar::int64(1)});
  EXPECT_TRUE(out.values.dtype().is(DTypeKind::BoolNullable));
  EXPECT_EQ(displays(out), (std::vector<std::string>{"Bool(true)", "Bool(false)", "Bool(false)"}));
  EXPECT_EQ(displays(series_isin(s, Needles{})), (std::vector<std::string>{"Bool(false)", "Bool(false)", "Bool(false)"}));
  EXPECT_EQ(displays(series_isin(s, Needles{Scalar::null()}))[1], "Bool(true)");
}

TEST(NullableBoolRow, PropagatesOnlyWhenAsked) {
  EXPECT_EQ(types::scalar_debug(nullable_bool_row(true, true, true)), "Null(Null)");
  EXPECT_EQ(types::scalar_debug(nullable_bool_row(true, true, false)), "Bool(true)");
  EXPECT_EQ(types::scalar_debug(nullable_bool_row(false, false, true)), "Bool(false)");
}

TEST(Int64NeedleList, RefusesOtherKinds) {
  EXPECT_EQ(int64_needle_list(Needles{Scalar::int64(3), Scalar::int64(-1)}), (std::vector<std::int64_t>{3, -1}));
  try {
    int64_needle_list(Needles{Scalar::float64(1.0)});
    ADD_FAILURE() << "no panic";
  } catch (const qv::Panic& p) {
    EXPECT_EQ(p.message(), "internal error: entered unreachable code: gated to all-Int64 needles");
  }
}

DataFrame wide_frame(std::int64_t rows) {
  std::vector<std::int64_t> a;
  std::vector<double> b;
  for (std::int64_t i = 0; i < rows; ++i) {
    a.push_back(i % 10);
    b.push_back(i % 3 == 0 ? kNaN : static_cast<double>(i % 7));
  }
  return frame_of({{"a", ints(a)}, {"b", columnar::column_from_f64_vec(b)}});
}

// 2 columns x 8,192 rows reach the worker gate, 8,191 rows do not; the answers are
// those of the Series test either way.
TEST(FrameIsin, ValuesSerialAndParallelAgree) {
  for (std::int64_t rows : {8191, 8192}) {
    const DataFrame f = wide_frame(rows);
    const std::vector<Scalar> needles = {Scalar::int64(3), Scalar::float64(kNaN), Scalar::float64(5.0)};
    const DataFrame out = frame_isin_values(f, needles);
    EXPECT_EQ(names_of(out), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(out.row_multiindex.has_value());
    for (std::uint64_t j = 0; j < 2; ++j) {
      const Series col = series_of(columnar::column_clone(*frame_column_at(f, j)));
      EXPECT_EQ(bytes_of(*frame_column_at(out, j)), bytes_of(series_isin(col, needles).values)) << rows << " " << j;
    }
  }
}

TEST(FrameIsin, DictPerColumn) {
  const DataFrame f = frame_of({{"a", ints({1, 2, 3})}, {"b", ints({1, 2, 3})}, {"c", ints({1, 2, 3})}});
  IsinNeedleMap needles;
  needles["a"] = {Scalar::int64(2)};
  needles["c"] = {Scalar::int64(1), Scalar::int64(3)};
  needles["zzz"] = {Scalar::int64(1)};  // names no column: ignored
  const DataFrame out = frame_isin_dict(f, needles);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(bytes_of(*frame_column_at(out, 0)), (Flags{0, 1, 0}));
  EXPECT_EQ(bytes_of(*frame_column_at(out, 1)), (Flags{0, 0, 0}));
  EXPECT_EQ(bytes_of(*frame_column_at(out, 2)), (Flags{1, 0, 1}));
}

}  // namespace membership_test_local
}  // namespace
}  // namespace qv::frame
