#include "frame/binary/frame_maps.h"

#include <gtest/gtest.h>

#include <bit>
#include <mutex>
#include <set>
#include <thread>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "frame/binary/categorical_fill.h"
#include "frame/binary/frame_map_bodies.h"
#include "frame/model/frame_error.h"
#include "frame_scalar_test_support.h"
#include "frame/model/row_ops.h"
#include "index/index_build.h"
#include "index/index_edit.h"
#include "frame/select/column_take.h"

namespace qv::frame {
namespace {

using testing::doubles_at;
using testing::FrameWorkers;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using testing::kind_at;
using testing::same_doubles;
using types::DTypeKind;
using types::Scalar;

Column maps_floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column maps_texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return columnar::column_from_scalars(std::move(s));
}

DataFrame maps_wide_frame(std::uint64_t columns, std::uint64_t rows) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t c = 0; c < columns; ++c) {
    std::vector<double> v(rows);
    for (std::uint64_t r = 0; r < rows; ++r) v[r] = static_cast<double>(r % 97) - 40.5 + static_cast<double>(c);
    pairs.emplace_back("c" + std::to_string(c), maps_floats(std::move(v)));
  }
  return frame_of(std::move(pairs));
}

// Whether a map over the frame ran any column off the calling thread.
bool maps_ran_on_workers(const DataFrame& f, std::uint64_t threshold) {
  std::mutex m;
  std::set<std::thread::id> seen;
  map_frame_columns_parallel(
      f,
      [&](std::uint64_t i) {
        std::lock_guard lock(m);
        seen.insert(std::this_thread::get_id());
        return *frame_column_at(f, i);
      },
      threshold);
  return seen.size() > 1 || !seen.contains(std::this_thread::get_id());
}

TEST(FrameMaps, ColumnParallelGate) {
  FrameWorkers eight(8);
  EXPECT_TRUE(maps_ran_on_workers(maps_wide_frame(8, 2048), kColumnMapCells));
  EXPECT_FALSE(maps_ran_on_workers(maps_wide_frame(8, 2047), kColumnMapCells));
  EXPECT_FALSE(maps_ran_on_workers(maps_wide_frame(1, 100000), kColumnMapCells));
  EXPECT_TRUE(maps_ran_on_workers(maps_wide_frame(2, 1572864), kScalarArithCells));
  EXPECT_FALSE(maps_ran_on_workers(maps_wide_frame(2, 1572863), kScalarArithCells));
  FrameWorkers one(1);
  EXPECT_FALSE(maps_ran_on_workers(maps_wide_frame(8, 4096), kColumnMapCells));
}

TEST(FrameMaps, OnlyModAndPowSplitTheElementsOfNarrowFrames) {
  FrameWorkers eight(8);
  const DataFrame f = maps_wide_frame(1, 300000);
  const auto starts = [](auto&& run) {
    const std::uint64_t before = columnar::test_hooks::thread_starts();
    run();
    return columnar::test_hooks::thread_starts() - before;
  };
  EXPECT_EQ(starts([&] { frame_mod_scalar_map(f, 3.0); }), 8u);
  EXPECT_EQ(starts([&] { frame_pow_scalar_map(f, 3.0); }), 8u);
  EXPECT_EQ(starts([&] { frame_add_scalar_map(f, 3.0); }), 0u);
  EXPECT_EQ(starts([&] { frame_floordiv_scalar_map(f, 3.0); }), 0u);
}

// Float64 with NaN and infinities, Int64 without and with missing rows, Bool.
DataFrame maps_mixed_frame(std::uint64_t rows) {
  std::vector<double> f(rows);
  std::vector<std::int64_t> i(rows);
  std::vector<Scalar> gaps(rows);
  std::vector<std::uint8_t> b(rows);
  const double specials[] = {kNaN, testing::kInf, -testing::kInf, -0.0, 0.0};
  for (std::uint64_t r = 0; r < rows; ++r) {
    f[r] = r % 11 < 5 ? specials[r % 11] : static_cast<double>(r % 89) / 3.0 - 10.0;
    i[r] = static_cast<std::int64_t>(r % 1009) - 500;
    gaps[r] = r % 7 == 0 ? Scalar::null() : Scalar::int64(static_cast<std::int64_t>(r % 13) - 6);
    b[r] = r % 3 == 0;
  }
  return frame_of({{"f", maps_floats(std::move(f))},
                   {"i", ints(std::move(i))},
                   {"g", columnar::column_from_scalars(std::move(gaps))},
                   {"b", columnar::column_from_bool_vec(std::move(b))}});
}

TEST(FrameMaps, SerialAndParallelResultsAreIdentical) {
  const DataFrame f = maps_mixed_frame(5000);
  using Map = DataFrame (*)(const DataFrame&, double);
  for (Map map : {frame_add_scalar_map, frame_sub_scalar_map, frame_mul_scalar_map, frame_div_scalar_map,
                  frame_floordiv_scalar_map, frame_mod_scalar_map, frame_pow_scalar_map}) {
    const DataFrame serial = [&] {
      FrameWorkers one(1);
      return map(f, -2.5);
    }();
    const DataFrame parallel = [&] {
      FrameWorkers eight(8);
      return map(f, -2.5);
    }();
    ASSERT_EQ(frame_column_names_owned(parallel), frame_column_names_owned(serial));
    for (std::uint64_t j = 0; j < 4; ++j) {
      const auto a = doubles_at(serial, j), b = doubles_at(parallel, j);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t r = 0; r < a.size(); ++r)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(a[r]), std::bit_cast<std::uint64_t>(b[r])) << j << " " << r;
    }
  }
}

TEST(FrameMaps, ScalarMapsComputeEveryDtypeWithMissingRows) {
  const DataFrame f = frame_of({{"f", maps_floats({2.0, kNaN, -3.0})},
                                {"i", columnar::column_from_scalars({Scalar::int64(3), Scalar::null(), Scalar::int64(-4)})},
                                {"b", columnar::column_from_bool_vec({1, 0, 1})},
                                {"n", columnar::column_new(types::DType(DTypeKind::Null), {Scalar::null(), Scalar::null(), Scalar::null()})}});
  struct Case {
    DataFrame (*map)(const DataFrame&, double);
    double x;
    std::vector<std::vector<double>> expected;  // per column
  };
  const std::vector<Case> cases{
      // pow with exponent 0: missing elements become 1.0, like every other element.
      {frame_pow_scalar_map, 0.0, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
      {frame_pow_scalar_map, 2.0, {{4, kNaN, 9}, {9, kNaN, 16}, {1, 0, 1}, {kNaN, kNaN, kNaN}}},
      {frame_mod_scalar_map, 3.0, {{2, kNaN, 0}, {0, kNaN, 2}, {1, 0, 1}, {kNaN, kNaN, kNaN}}},
      {frame_sub_scalar_map, 1.0, {{1, kNaN, -4}, {2, kNaN, -5}, {0, -1, 0}, {kNaN, kNaN, kNaN}}},
      {frame_floordiv_scalar_map, 0.0, {{testing::kInf, kNaN, -testing::kInf}, {testing::kInf, kNaN, -testing::kInf}, {testing::kInf, kNaN, testing::kInf}, {kNaN, kNaN, kNaN}}},
  };
  for (const auto& c : cases) {
    const DataFrame r = c.map(f, c.x);
    for (std::uint64_t j = 0; j < 4; ++j) {
      EXPECT_EQ(kind_at(r, j), DTypeKind::Float64);
      EXPECT_TRUE(same_doubles(doubles_at(r, j), c.expected[j])) << j << " x=" << c.x;
    }
  }
  // pow casts Bool columns to Float64 first; 1.0 ** 0 and a missing 1.0 stay valid.
  const DataFrame p = frame_pow_scalar_map(f, 0.0);
  EXPECT_EQ(kind_at(p, 2), DTypeKind::Float64);
  EXPECT_FALSE(columnar::column_any_missing(*frame_column_at(p, 1)));
}

TEST(FrameMaps, TextValuesAreRefusedNotTurnedIntoMissing) {
  const DataFrame f = frame_of({{"s", maps_texts({"a", "b"})}});
  const std::string refused = testing::error_of([&] { frame_add_scalar_map(f, 1.0); });
  EXPECT_NE(refused.find("has non-numeric dtype"), std::string::npos) << refused;
}

TEST(FrameMaps, RoundAndDiffLeaveOtherColumnsUnchanged) {
  DataFrame f = frame_of({{"f", maps_floats({1.25, 2.5, 4.75})},
                          {"s", maps_texts({"x", "y", "z"})},
                          {"i", ints({1, 4, 9})},
                          {"d", columnar::column_from_datetime_vec({10, 20, 40})}});
  f.allows_duplicate_labels = false;
  const DataFrame rounded = frame_round_columns(f, 1);
  EXPECT_TRUE(same_doubles(doubles_at(rounded, 0), {1.2, 2.5, 4.8}));
  EXPECT_EQ(testing::column_values(rounded, 2), (std::vector<std::int64_t>{1, 4, 9}));
  EXPECT_EQ(kind_at(rounded, 1), kind_at(f, 1));
  EXPECT_EQ(columnar::column_values(*frame_column_at(rounded, 1))[2].as_utf8(), "z");
  EXPECT_EQ(kind_at(rounded, 3), DTypeKind::Datetime64);
  EXPECT_FALSE(rounded.allows_duplicate_labels);
  EXPECT_EQ(testing::column_values(frame_round_columns(f, -1), 2), (std::vector<std::int64_t>{0, 0, 10}));

  const DataFrame diffed = frame_diff_columns(f, 1);
  EXPECT_TRUE(same_doubles(doubles_at(diffed, 0), {kNaN, 1.25, 2.25}));
  EXPECT_EQ(kind_at(diffed, 2), DTypeKind::Float64);
  EXPECT_TRUE(same_doubles(doubles_at(diffed, 2), {kNaN, 3, 5}));
  EXPECT_EQ(columnar::column_values(*frame_column_at(diffed, 1))[0].as_utf8(), "x");
  // A datetime without a zone is not diffed here.
  EXPECT_EQ(columnar::column_values(*frame_column_at(diffed, 3))[2].as_datetime_ns(), 40);
  EXPECT_FALSE(diffed.allows_duplicate_labels);
  EXPECT_EQ(frame_column_names_owned(diffed), (NameList{"f", "s", "i", "d"}));

  const DataFrame back = frame_diff_columns(f, -1);
  EXPECT_TRUE(same_doubles(doubles_at(back, 2), {-3, -5, kNaN}));
  const DataFrame far = frame_diff_columns(f, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(same_doubles(doubles_at(far, 0), {kNaN, kNaN, kNaN}));
}

TEST(FrameMaps, SeriesDiffOfOtherDtypes) {
  const auto diff_of = [](Column c, std::int64_t periods) {
    return series_diff(series_new_named_str("v", index::default_range_index(static_cast<std::int64_t>(columnar::column_len(c))), c), periods).values;
  };
  const Column tz = columnar::column_with_dtype(columnar::column_from_datetime_vec({5, 2, 9}), types::DType::datetime64("UTC"));
  const Column td = diff_of(tz, 1);
  EXPECT_EQ(td.dtype().kind(), DTypeKind::Timedelta64);
  EXPECT_TRUE(columnar::column_values(td)[0].is_missing());
  EXPECT_EQ(columnar::column_values(td)[1].as_timedelta_ns(), -3);
  const Column flags = diff_of(columnar::column_from_bool_vec({1, 1, 0}), 1);
  EXPECT_TRUE(columnar::column_values(flags)[0].is_missing());
  EXPECT_FALSE(columnar::column_values(flags)[1].as_bool());
  EXPECT_TRUE(columnar::column_values(flags)[2].as_bool());
  const Column with_gap = diff_of(columnar::column_from_scalars({Scalar::int64(1), Scalar::null(), Scalar::int64(7)}), 1);
  EXPECT_EQ(with_gap.dtype().kind(), DTypeKind::Float64);
  for (const Scalar& v : columnar::column_values(with_gap)) EXPECT_TRUE(v.is_missing());
  EXPECT_NE(testing::error_of([&] { diff_of(maps_texts({"a"}), 1); }).find("diff: unsupported dtype"), std::string::npos);
}

TEST(FrameMaps, EmptyFrameAndRepeatedNames) {
  const DataFrame empty = frame_take_columns(frame_of({{"a", ints({1, 2, 3})}}), {});
  for (const DataFrame& r : {frame_add_scalar_map(empty, 1.0), frame_pow_scalar_map(empty, 2.0),
                             frame_diff_columns(empty, 1), frame_round_columns(empty, 2)}) {
    EXPECT_EQ(frame_shape(r), (std::pair<std::uint64_t, std::uint64_t>{3, 0}));
  }
  const DataFrame twice = frame_of({{"p", ints({1, 3})}, {"p", ints({10, 30})}});
  const DataFrame diffed = frame_diff_columns(twice, 1);
  EXPECT_EQ(frame_column_names_owned(diffed), (NameList{"p", "p"}));
  EXPECT_TRUE(same_doubles(doubles_at(diffed, 0), {kNaN, 2}));
  EXPECT_TRUE(same_doubles(doubles_at(diffed, 1), {kNaN, 20}));
  const DataFrame halved = frame_div_scalar_map(twice, 2.0);
  EXPECT_TRUE(same_doubles(doubles_at(halved, 1), {5, 15}));
}

TEST(FrameMaps, BoolsToFloat64CopiesFramesWithoutBools) {
  const DataFrame plain = frame_of({{"a", ints({1, 2})}});
  const DataFrame same = frame_bools_to_float64(plain);
  EXPECT_EQ(kind_at(same, 0), DTypeKind::Int64);
  const DataFrame mixed = frame_of({{"b", columnar::column_from_bool_vec({1, 0})}, {"a", ints({1, 2})}});
  const DataFrame cast = frame_bools_to_float64(mixed);
  EXPECT_EQ(kind_at(cast, 0), DTypeKind::Float64);
  EXPECT_TRUE(same_doubles(doubles_at(cast, 0), {1.0, 0.0}));
  EXPECT_EQ(kind_at(cast, 1), DTypeKind::Int64);
}

TEST(FrameMaps, RebuildsOnANewRowIndex) {
  DataFrame f = frame_of({{"a", ints({1, 2})}, {"a", ints({3, 4})}});
  f.columns.name = index::label_name_from_str("axis");
  const Index rows = index::index_from_strings({"r", "s"});
  const DataFrame moved = frame_with_new_rows(f, rows, {ints({5, 6}), ints({7, 8})});
  EXPECT_EQ(testing::column_values(moved, 0), (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(testing::column_values(moved, 1), (std::vector<std::int64_t>{7, 8}));
  EXPECT_EQ(types::label_to_string(index::index_values_slice(moved.index)[1]), "s");
  EXPECT_EQ(moved.columns.name->text, "axis");
  EXPECT_NE(testing::error_of([&] { frame_with_new_rows(f, rows, {ints({5, 6})}); }), "no error");
  // A copy of the frame's own rows keeps their hierarchical labels; other rows do not.
  f.row_multiindex = index::multiindex_from_arrays({{types::IndexLabel::utf8("u"), types::IndexLabel::utf8("v")}});
  EXPECT_TRUE(frame_with_new_rows(f, index_clone(f.index), {ints({5, 6}), ints({7, 8})}).row_multiindex.has_value());
  EXPECT_FALSE(frame_with_new_rows(f, rows, {ints({5, 6}), ints({7, 8})}).row_multiindex.has_value());
  const Index three = index::default_range_index(3);
  EXPECT_NE(testing::error_of([&] { frame_with_new_rows(f, three, {ints({5, 6}), ints({7, 8})}); }), "no error");
}

TEST(FrameMaps, FillnaRefusesANewCategoryOfACategoricalColumn) {
  const Column cat = columnar::column_from_codes_and_categories({0, -1, 1}, {{Scalar::utf8("a"), Scalar::utf8("b")}, false});
  const DataFrame f = frame_of(
      {{"c", cat}, {"s", columnar::column_from_scalars({Scalar::utf8("x"), Scalar::null(), Scalar::utf8("y")})}});
  const std::string refused = testing::error_of([&] { frame_fillna_scalar_columns(f, Scalar::utf8("z")); });
  EXPECT_NE(refused.find("Cannot setitem on a Categorical with a new category (z), set the categories first"),
            std::string::npos)
      << refused;
  const DataFrame filled = frame_fillna_scalar_columns(f, Scalar::utf8("a"));
  EXPECT_EQ(columnar::column_values(*frame_column_at(filled, 0))[1].as_utf8(), "a");
  EXPECT_EQ(columnar::column_values(*frame_column_at(filled, 1))[1].as_utf8(), "a");
  EXPECT_EQ(frame_column_names_owned(filled), (NameList{"c", "s"}));
}

}  // namespace
}  // namespace qv::frame
