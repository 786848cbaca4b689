#include "frame/reductions/mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_meta.h"
#include "frame/reductions/mode_series.h"
#include "frame_test_support.h"
#include "reductions/value_count_test_support.h"
#include "types/dtype.h"

namespace qv::frame {
namespace {

using namespace testing;
namespace vct = vc_testing;
using types::DTypeKind;
using types::Scalar;


std::string column_text(const DataFrame& f, std::uint64_t j) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(*frame_column_at(f, j))) out.push_back(cell_text(v));
  return joined(out);
}

TEST(FrameModeColumns, FillsShortListsAndKeepsFullOnes) {
  struct Case {
    std::string name;
    Column a, b;
    std::string rows, a_values, b_values;
    DTypeKind a_kind, b_kind;
  };
  const std::vector<Case> cases = {
      {"one mode each", ints({1, 1, 2}), ints({3, 4, 4}), "0", "1", "4", DTypeKind::Int64, DTypeKind::Int64},
      {"short Int64 turns Float64", ints({1, 2, 2}), ints({5, 6, 7}), "0,1,2", "2,NaN,NaN", "5,6,7", DTypeKind::Float64,
       DTypeKind::Int64},
      {"short Bool stays Bool", vct::bools({1, 1, 0}), ints({5, 6, 7}), "0,1,2", "True,NaN,NaN", "5,6,7", DTypeKind::Bool,
       DTypeKind::Int64},
      {"short Float64 filled with NaN", vct::floats({0.5, 0.5, -0.0}), vct::floats({3.0, 1.0, 2.0}), "0,1,2", "0.5,NaN,NaN",
       "1,2,3", DTypeKind::Float64, DTypeKind::Float64},
  };
  for (const auto& c : cases) {
    const DataFrame out = frame_mode(frame_of({{"a", c.a}, {"b", c.b}}), 0, false, true);
    EXPECT_EQ(index_texts(out.index).size(), std::count(c.rows.begin(), c.rows.end(), ',') + 1u) << c.name;
    EXPECT_EQ(joined(index_texts(out.index)), c.rows) << c.name;
    EXPECT_EQ(names_of(out), (std::vector<std::string>{"a", "b"})) << c.name;
    EXPECT_EQ(column_text(out, 0), c.a_values) << c.name;
    EXPECT_EQ(column_text(out, 1), c.b_values) << c.name;
    EXPECT_EQ(kind_at(out, 0), c.a_kind) << c.name;
    EXPECT_EQ(kind_at(out, 1), c.b_kind) << c.name;
  }
}

TEST(FrameModeColumns, NumericOnlyLeavesNullableAndTextOut) {
  const Column nullable = columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null()});
  const Column td = columnar::column_new(DTypeKind::Timedelta64, {Scalar::timedelta64(7), Scalar::timedelta64(7)});
  const DataFrame f = frame_of({{"n", nullable}, {"t", objects({Scalar::utf8("x"), Scalar::utf8("x")})},
                                {"d", td}, {"b", vct::bools({1, 0})}});
  const DataFrame out = frame_mode(f, 0, true, true);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"d", "b"}));
  EXPECT_EQ(kind_at(out, 0), DTypeKind::Timedelta64);
  EXPECT_EQ(column_text(out, 1), "False,True");
}

TEST(FrameModeColumns, ColumnMultiIndexFollowsTheSelection) {
  DataFrame f = frame_of({{"a", ints({1})}, {"b", objects({Scalar::utf8("x")})}, {"c", ints({2})}});
  index::LabelVec top, bottom;
  for (const char* t : {"x", "x", "y"}) top.push_back(types::IndexLabel::utf8(t));
  for (const char* t : {"p", "q", "r"}) bottom.push_back(types::IndexLabel::utf8(t));
  f.column_multiindex = index::multiindex_from_arrays({top, bottom});
  const DataFrame out = frame_mode(f, 0, true, true);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"a", "c"}));
  ASSERT_TRUE(out.column_multiindex.has_value());
  EXPECT_EQ(level_texts(*out.column_multiindex, 1), (std::vector<std::string>{"p", "r"}));
}

TEST(FrameModeColumns, KeepsTypedColumnLabelsAndOnlyARangeThatStillHolds) {
  DataFrame f = frame_of({{"0", ints({1})}, {"1", objects({Scalar::utf8("x")})}, {"2", ints({2})}});
  f = frame_with_column_range(std::move(f), index::RangeSpan{0, 3, 1});
  const DataFrame all = frame_mode(f, 0, false, true);
  ASSERT_TRUE(frame_column_range(all).has_value());
  EXPECT_EQ(*frame_column_range(all), (index::RangeSpan{0, 3, 1}));
  const DataFrame kept = frame_mode(f, 0, true, true);
  const auto labels = frame_column_labels(kept);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[1].as_int64(), 2);
  if (const auto range = frame_column_range(kept)) EXPECT_EQ(range->step, 2);
}

TEST(FrameModeColumns, EmptyModesKeepTheSourceDtypes) {
  const DataFrame out = frame_mode(frame_of({{"a", vct::floats({kNaN, kNaN})}, {"b", ints({1, 1})}}), 0, true, true);
  // Column b has a mode, so a is filled; all-missing alone gives empty typed columns.
  EXPECT_EQ(column_text(out, 0), "NaN");
  const DataFrame empty = frame_mode(frame_of({{"a", vct::floats({kNaN})}}), 0, false, true);
  EXPECT_EQ(index::index_len(empty.index), 0u);
  EXPECT_EQ(kind_at(empty, 0), DTypeKind::Float64);
  const DataFrame none = frame_mode(frame_of({{"t", objects({Scalar::utf8("x")})}}), 0, true, true);
  EXPECT_TRUE(names_of(none).empty());
}

TEST(FrameModeColumns, NamesakesGiveSeparateColumns) {
  const DataFrame f = frame_of({{"a", ints({1, 1, 2})}, {"a", ints({9, 8, 8})}});
  for (const std::uint64_t axis : {0u, 1u}) {
    const DataFrame out = frame_mode(f, axis, false, true);
    if (axis == 0) {
      EXPECT_EQ(names_of(out), (std::vector<std::string>{"a", "a"}));
      EXPECT_EQ(column_text(out, 0), "1");
      EXPECT_EQ(column_text(out, 1), "8");
    } else {
      // Rows [1, 9], [1, 8], [2, 8]: each namesake read at its own position.
      EXPECT_EQ(column_text(out, 0), "1,1,2");
      EXPECT_EQ(column_text(out, 1), "9,8,8");
    }
  }
}

TEST(FrameModeColumns, SerialAndParallelAgree) {
  const std::int64_t n = 10000;
  std::vector<std::int64_t> a(n), b(n);
  std::vector<double> c(n);
  for (std::int64_t i = 0; i < n; ++i) {
    a[i] = i % 7;
    b[i] = (i * 31) % 13 == 0 ? 4 : i;
    c[i] = i % 4 == 0 ? kNaN : static_cast<double>(i % 3) / 2.0;
  }
  const DataFrame f = frame_of({{"a", ints(a)}, {"b", ints(b)}, {"c", vct::floats(c)}});
  const auto [serial, parallel] = vct::serial_and_parallel([&] { return frame_mode(f, 0, false, false); });
  ASSERT_EQ(names_of(serial), names_of(parallel));
  for (std::uint64_t j = 0; j < 3; ++j) EXPECT_EQ(column_text(serial, j), column_text(parallel, j)) << j;
  // Residues 0-3 of seven occur once more than 4-6; c ties its three values with NaN.
  EXPECT_EQ(column_text(serial, 0), "0,1,2,3");
  EXPECT_EQ(column_text(serial, 1), "4,NaN,NaN,NaN");
  EXPECT_EQ(column_text(serial, 2), "0,0.5,1,NaN");
}

TEST(FrameMode, RefusesOtherAxes) {
  const DataFrame f = frame_of({{"a", ints({1})}});
  EXPECT_EQ(rejection_of([&] { frame_mode(f, 2, false, true); }), "axis must be 0 or 1, got 2");
}

TEST(FrameModeRows, ModesOfOneRow) {
  struct Case {
    std::string name;
    std::vector<Scalar> row;
    bool dropna;
    std::string modes;
  };
  const Scalar nan = Scalar::float64(kNaN);
  const std::vector<Case> cases = {
      {"numbers of three kinds", {Scalar::int64(1), Scalar::boolean(true), Scalar::float64(1.0), Scalar::int64(2)}, true,
       "1"},
      {"ascending whatever the order", {Scalar::int64(1), Scalar::float64(0.5), Scalar::int64(1), Scalar::float64(0.5)},
       true, "0.5,1"},
      {"first zero kept", {Scalar::float64(-0.0), Scalar::float64(0.0), Scalar::int64(5)}, true, "-0"},
      {"NaNs dropped", {nan, nan, Scalar::int64(3)}, true, "3"},
      {"NaNs kept", {nan, nan, Scalar::int64(3)}, false, "NaN"},
      {"Null and NaN differ", {Scalar::null(), nan, Scalar::int64(3)}, false, "3,NaN,NaN"},
      {"NaN and Null(NaN) agree", {Scalar::null(types::NullKind::NaN), nan, Scalar::int64(3)}, false, "NaN"},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, Column>> pairs;
    for (std::size_t j = 0; j < c.row.size(); ++j) pairs.emplace_back("c" + std::to_string(j), objects({c.row[j]}));
    const DataFrame out = frame_mode(frame_of(std::move(pairs)), 1, false, c.dropna);
    std::vector<std::string> cells;
    for (std::uint64_t j = 0; j < names_of(out).size(); ++j) cells.push_back(column_text(out, j));
    EXPECT_EQ(joined(cells), c.modes) << c.name;
  }
  const DataFrame first = frame_mode(
      frame_of({{"a", objects({Scalar::int64(1)})}, {"b", objects({Scalar::boolean(true)})}}), 1, false, true);
  EXPECT_EQ(kind_at(first, 0), DTypeKind::Int64);
}

TEST(FrameModeRows, OutputDtypesAndLabels) {
  // Rows [1, 2, 3] and [4, 4, 5]: three modes and one.
  const DataFrame f = frame_of({{"a", ints({1, 4})}, {"b", ints({2, 4})}, {"c", ints({3, 5})}});
  const DataFrame out = frame_mode(f, 1, false, true);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"0", "1", "2"}));
  for (std::uint64_t j = 0; j < 3; ++j) EXPECT_EQ(kind_at(out, j), DTypeKind::Float64);
  EXPECT_EQ(column_text(out, 0), "1,4");
  EXPECT_EQ(column_text(out, 2), "3,NaN");
  ASSERT_TRUE(frame_column_range(out).has_value());
  EXPECT_EQ(*frame_column_range(out), (index::RangeSpan{0, 3, 1}));
  EXPECT_TRUE(frame_column_labels(out)[1].is(types::IndexLabelKind::Int64));

  const DataFrame full = frame_mode(frame_of({{"a", ints({1, 4})}, {"b", ints({1, 4})}}), 1, false, true);
  EXPECT_EQ(kind_at(full, 0), DTypeKind::Int64);

  const auto nullable = [](DTypeKind k, std::vector<Scalar> v) { return columnar::column_new(k, std::move(v)); };
  const DataFrame b = frame_mode(frame_of({{"a", nullable(DTypeKind::BoolNullable, {Scalar::boolean(true)})},
                                           {"b", nullable(DTypeKind::BoolNullable, {Scalar::boolean(false)})}}),
                                 1, false, true);
  EXPECT_EQ(kind_at(b, 0), DTypeKind::BoolNullable);
  const DataFrame m = frame_mode(frame_of({{"a", nullable(DTypeKind::Int64Nullable, {Scalar::int64(1)})},
                                           {"b", nullable(DTypeKind::Float64Nullable, {Scalar::float64(2.5)})}}),
                                 1, true, true);
  EXPECT_EQ(kind_at(m, 0), DTypeKind::Float64Nullable);
}

TEST(FrameModeRows, AllMissingRowsGiveNoColumns) {
  const DataFrame f = frame_of({{"a", vct::floats({kNaN, kNaN})}, {"b", vct::floats({kNaN, kNaN})}});
  const DataFrame out = frame_mode(f, 1, false, true);
  EXPECT_TRUE(names_of(out).empty());
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"0", "1"}));
}

TEST(SeriesMode, SortsModesWithMissingLast) {
  struct Case {
    std::string name;
    Column values;
    bool dropna;
    std::string modes;
  };
  const std::vector<Case> cases = {
      {"two modes", ints({1, 2, 2, 3, 3}), true, "2,3"},
      {"NaN kept", vct::floats({kNaN, kNaN, 1.0}), false, "NaN"},
      {"missing last", vct::floats({kNaN, 1.0}), false, "1,NaN"},
      {"missing dropped", vct::floats({kNaN, 1.0}), true, "1"},
      {"text by bytes", objects({Scalar::utf8("a"), Scalar::utf8("B")}), true, "B,a"},
  };
  for (const auto& c : cases) {
    const Series s = series_new_named_str("s", index::default_range_index(
                                                   static_cast<std::int64_t>(columnar::column_len(c.values))),
                                          c.values);
    EXPECT_EQ(values_of(series_mode(s, c.dropna)), c.modes) << c.name;
  }
}

}  // namespace
}  // namespace qv::frame
