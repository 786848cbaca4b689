#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/cast/narrow_cast.h"
#include "frame/select/where_kernels.h"
#include "frame/select/where_mask.h"
#include "frame_test_support.h"
#include "index/index_build.h"

namespace qv::frame {
namespace {

using namespace testing;
using types::DType;
using types::DTypeKind;
using types::Scalar;
using Cells = std::vector<std::optional<double>>;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }

DataFrame framed(std::vector<std::int64_t> labels, std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  for (const auto& p : pairs) names.push_back(p.first);
  return frame_from_store(index::index_from_int64_vec(std::move(labels)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
}

// Numeric cells of column k; missing (and NaN) as none.
Cells cells(const DataFrame& f, std::uint64_t k) {
  Cells out;
  for (const auto& s : columnar::column_values(*frame_column_at(f, k))) {
    if (s.is_missing()) {
      out.emplace_back();
    } else if (s.is(types::ScalarTag::Int64)) {
      out.emplace_back(static_cast<double>(s.as_int64()));
    } else {
      out.emplace_back(s.as_f64());
    }
  }
  return out;
}

// Restores the worker count whatever the test does.
struct WorkerCount {
  explicit WorkerCount(std::uint64_t n) { columnar::test_hooks::set_worker_count(n); }
  ~WorkerCount() { columnar::test_hooks::set_worker_count(0); }
};

const std::vector<std::int64_t> kRows{10, 11, 12, 13};

DataFrame float_self() {
  return framed(kRows, {{"a", floats({1.0, kNaN, 3.0, 4.0})}, {"b", floats({-1.0, -2.0, kNaN, -4.0})}});
}
// The same float columns plus an int64 column: no typed path takes it.
DataFrame mixed_self() {
  auto pairs = std::vector<std::pair<std::string, Column>>{
      {"a", floats({1.0, kNaN, 3.0, 4.0})}, {"b", floats({-1.0, -2.0, kNaN, -4.0})}, {"z", ints({1, 2, 3, 4})}};
  return framed(kRows, std::move(pairs));
}

struct FastCase {
  const char* name;
  DataFrame cond;
  std::optional<DataFrame> other;
  std::optional<Scalar> scalar;
};

// Every typed shortcut gives the cells of the general path, for where and for mask.
TEST(WhereMaskTest, FastPathsGiveTheGeneralCells) {
  const auto cond_equal =
      framed(kRows, {{"a", bools({1, 0, 1, 0})}, {"b", bools({0, 0, 1, 1})}, {"z", bools({1, 1, 1, 1})}});
  // Lacks row 12 and has an extra row 99.
  const auto cond_aligned =
      framed({13, 10, 11, 99}, {{"a", bools({1, 0, 1, 1})}, {"b", bools({0, 1, 1, 0})}, {"z", bools({1, 1, 1, 1})}});
  const auto other_equal = framed(kRows, {{"a", floats({7.0, 8.0, kNaN, 9.0})}, {"b", floats({5.0, 6.0, 7.0, 8.0})}});
  // Lacks rows 11 and 12 and column b.
  const auto other_aligned = framed({13, 10}, {{"a", floats({70.0, 80.0})}, {"q", floats({1.0, 2.0})}});
  // A condition of objects: an integer 1 and a missing value replace.
  const auto cond_objects = framed(
      kRows, {{"a", objects({Scalar::boolean(true), Scalar::int64(1), Scalar::null(), Scalar::boolean(false)})},
              {"b", bools({1, 1, 0, 0})},
              {"z", bools({1, 1, 1, 1})}});

  std::vector<FastCase> cases{
      {"equal-index frame", cond_equal, other_equal, std::nullopt},
      {"aligned frame", cond_aligned, other_aligned, std::nullopt},
      {"finite scalar", cond_equal, std::nullopt, Scalar::float64(2.5)},
      {"no other", cond_equal, std::nullopt, std::nullopt},
      {"infinite scalar declines", cond_equal, std::nullopt, Scalar::float64(kInf)},
      {"object condition", cond_objects, std::nullopt, Scalar::float64(0.5)},
  };
  for (const auto& c : cases) {
    for (const bool is_mask : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (is_mask ? " mask" : " where"));
      const auto run = [&](const DataFrame& self) {
        if (c.other) return is_mask ? frame_mask_frame(self, c.cond, *c.other) : frame_where_frame(self, c.cond, *c.other);
        return is_mask ? frame_mask_scalar(self, c.cond, c.scalar) : frame_where_scalar(self, c.cond, c.scalar);
      };
      const auto fast = run(float_self());
      const auto general = run(mixed_self());
      ASSERT_EQ(names_of(fast), (std::vector<std::string>{"a", "b"}));
      EXPECT_EQ(index_texts(fast.index), index_texts(float_self().index));
      for (std::uint64_t k = 0; k < 2; ++k) {
        EXPECT_EQ(kind_at(fast, k), DTypeKind::Float64);
        EXPECT_EQ(cells(fast, k), cells(general, k)) << "column " << k;
      }
    }
  }
}

// Which typed path answers and which declines to the general path.
TEST(WhereMaskTest, FastPathsAnswerOrDecline) {
  const auto cond = framed(kRows, {{"a", bools({1, 0, 1, 0})}, {"b", bools({0, 0, 1, 1})}});
  const auto other = framed(kRows, {{"a", floats({1, 2, 3, 4})}, {"b", floats({1, 2, 3, 4})}});
  const auto ints_self = framed(kRows, {{"a", ints({1, 2, 3, 4})}, {"b", ints({5, 6, 7, 8})}});
  const auto cond_missing =
      framed(kRows, {{"a", objects({Scalar::boolean(true), Scalar::null(), Scalar::boolean(true), Scalar::boolean(true)})},
                     {"b", bools({0, 0, 1, 1})}});
  const auto cond_lacks_b = framed(kRows, {{"a", bools({1, 0, 1, 0})}});
  const auto other_rows = framed({13, 12, 11, 10}, {{"a", floats({1, 2, 3, 4})}, {"b", floats({1, 2, 3, 4})}});
  const std::optional<Scalar> none;
  struct Case {
    const char* name;
    bool answered;
    bool expected;
  };
  const Case cases[] = {
      {"float scalar", where_float_scalar_fast(float_self(), cond, Scalar::float64(1.0), false).has_value(), true},
      {"null scalar", where_float_scalar_fast(float_self(), cond, Scalar::null(), true).has_value(), true},
      {"no scalar", where_float_scalar_fast(float_self(), cond, none, false).has_value(), true},
      {"infinite scalar", where_float_scalar_fast(float_self(), cond, Scalar::float64(-kInf), false).has_value(), false},
      {"int scalar on floats", where_float_scalar_fast(float_self(), cond, Scalar::int64(1), false).has_value(), false},
      {"mixed frame", where_float_scalar_fast(mixed_self(), cond, Scalar::float64(1.0), false).has_value(), false},
      {"condition lacks a column", where_float_scalar_fast(float_self(), cond_lacks_b, none, false).has_value(), false},
      {"int path", where_int_scalar_fast(ints_self, cond, Scalar::int64(0), false).has_value(), true},
      {"int path, float scalar", where_int_scalar_fast(ints_self, cond, Scalar::float64(0), false).has_value(), false},
      {"int path, missing condition", where_int_scalar_fast(ints_self, cond_missing, Scalar::int64(0), false).has_value(),
       false},
      {"equal-index frame", where_frame_equal_index(float_self(), cond, other, false).has_value(), true},
      {"equal-index, condition lacks a column", where_frame_equal_index(float_self(), cond_lacks_b, other, false).has_value(),
       false},
      {"aligned eligible", where_frame_columns_eligible(float_self(), cond, other_rows), true},
      {"aligned, condition lacks a column", where_frame_columns_eligible(float_self(), cond_lacks_b, other_rows), false},
      {"aligned, int target", where_frame_columns_eligible(ints_self, cond, other_rows), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answered, c.expected) << c.name;
}

TEST(WhereMaskTest, KeptAndReplacedCells) {
  const auto cond = framed(kRows, {{"a", bools({1, 0, 1, 0})}});
  const auto other = framed(kRows, {{"a", floats({7.0, 8.0, 9.0, 10.0})}, {"b", floats({5.0, 6.0, 7.0, 8.0})}});
  // where keeps true cells; b has no condition column, so it is replaced wholly.
  const auto w = frame_where_frame(float_self(), cond, other);
  EXPECT_EQ(cells(w, 0), (Cells{1.0, 8.0, 3.0, 10.0}));
  EXPECT_EQ(cells(w, 1), (Cells{5.0, 6.0, 7.0, 8.0}));
  const auto m = frame_mask_frame(float_self(), cond, other);
  EXPECT_EQ(cells(m, 0), (Cells{7.0, std::nullopt, 9.0, 4.0}));
  EXPECT_EQ(cells(m, 1), (Cells{5.0, 6.0, 7.0, 8.0}));
  // No other: the replaced cells are missing.
  EXPECT_EQ(cells(frame_mask_scalar(float_self(), cond, std::nullopt), 1), (Cells(4, std::nullopt)));
}

TEST(WhereMaskTest, IntegerColumnsAndDtypes) {
  const auto self = framed(kRows, {{"i", ints({1, 2, 3, 4})}});
  const auto some_false = framed(kRows, {{"i", bools({1, 0, 1, 1})}});
  const auto all_true = framed(kRows, {{"i", bools({1, 1, 1, 1})}});
  const auto with_missing =
      framed(kRows, {{"i", objects({Scalar::boolean(true), Scalar::null(), Scalar::boolean(true), Scalar::boolean(false)})}});

  // Integer scalar over a plain boolean condition: the int64 path, dtype kept.
  const auto fast = frame_where_scalar(self, some_false, Scalar::int64(-7));
  EXPECT_EQ(kind_at(fast, 0), DTypeKind::Int64);
  EXPECT_EQ(column_values(fast, 0), (std::vector<std::int64_t>{1, -7, 3, 4}));
  EXPECT_EQ(column_values(frame_mask_scalar(self, some_false, Scalar::int64(-7)), 0),
            (std::vector<std::int64_t>{-7, 2, -7, -7}));
  // A missing condition declines the int64 path; the general path replaces that row.
  const auto general = frame_where_scalar(self, with_missing, Scalar::int64(-7));
  EXPECT_EQ(kind_at(general, 0), DTypeKind::Int64);
  EXPECT_EQ(column_values(general, 0), (std::vector<std::int64_t>{1, -7, 3, -7}));
  // A missing value put into an int64 column makes it float64; none put, it stays int64.
  const auto gained = frame_where_scalar(self, some_false, std::nullopt);
  EXPECT_EQ(kind_at(gained, 0), DTypeKind::Float64);
  EXPECT_EQ(cells(gained, 0), (Cells{1.0, std::nullopt, 3.0, 4.0}));
  EXPECT_EQ(kind_at(frame_where_scalar(self, all_true, std::nullopt), 0), DTypeKind::Int64);

  // A nullable float column replaced from a float64 other keeps its nullable dtype.
  const auto nullable = framed(
      kRows, {{"i", columnar::column_new(DType(DTypeKind::Float64Nullable),
                                         {Scalar::float64(1.5), Scalar::null(), Scalar::float64(3.5), Scalar::float64(4.5)})}});
  const auto other = framed(kRows, {{"i", floats({9.0, 9.0, 9.0, 9.0})}});
  const auto kept = frame_where_frame(nullable, some_false, other);
  EXPECT_EQ(kind_at(kept, 0), DTypeKind::Float64Nullable);
  EXPECT_EQ(cells(kept, 0), (Cells{1.5, 9.0, 3.5, 4.5}));
}

TEST(WhereMaskTest, RepeatedNamesAndLabels) {
  // Identical name lists pair by position.
  const auto self = framed(kRows, {{"a", ints({1, 2, 3, 4})}, {"b", ints({5, 6, 7, 8})}, {"a", ints({9, 9, 9, 9})}});
  const auto cond = framed(kRows, {{"a", bools({1, 1, 1, 1})}, {"b", bools({1, 1, 1, 1})}, {"a", bools({0, 0, 0, 0})}});
  const auto r = frame_where_scalar(self, cond, Scalar::int64(0));
  EXPECT_EQ(column_values(r, 0), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(column_values(r, 2), (std::vector<std::int64_t>{0, 0, 0, 0}));
  // Otherwise a repeated name cannot be paired, nor a repeated row label with another index.
  const auto cond_other_order = framed(kRows, {{"a", bools({1, 1, 1, 1})}, {"b", bools({1, 1, 1, 1})}});
  const auto repeated_rows = framed({1, 1, 2, 3}, {{"a", floats({1, 2, 3, 4})}});
  const auto cond_rows = framed({1, 2, 3, 4}, {{"a", bools({1, 1, 1, 1})}});
  for (const auto& text : {rejection_of([&] { frame_where_scalar(self, cond_other_order, Scalar::int64(0)); }),
                           rejection_of([&] { frame_mask_scalar(repeated_rows, cond_rows, std::nullopt); })}) {
    EXPECT_EQ(text, "cannot reindex on an axis with duplicate labels");
  }
  // Repeated row labels equal to the condition's pair by identity.
  const auto same_rows = framed({1, 1, 2, 3}, {{"a", bools({1, 0, 1, 0})}});
  EXPECT_EQ(cells(frame_where_scalar(repeated_rows, same_rows, Scalar::float64(0.0)), 0), (Cells{1.0, 0.0, 3.0, 0.0}));
}

// Columns x rows from which the gate starts threads.
struct GateCase {
  std::uint64_t columns;
  std::uint64_t rows;
  bool parallel;
};

DataFrame wide_floats(std::uint64_t columns, std::uint64_t rows) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t c = 0; c < columns; ++c) {
    std::vector<double> v(rows);
    for (std::uint64_t i = 0; i < rows; ++i) v[i] = (i % 7 == 3) ? kNaN : static_cast<double>(i * (c + 1));
    pairs.emplace_back("c" + std::to_string(c), floats(std::move(v)));
  }
  return frame_of(std::move(pairs));
}

DataFrame wide_cond(std::uint64_t columns, std::uint64_t rows) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t c = 0; c < columns; ++c) {
    std::vector<std::uint8_t> v(rows);
    for (std::uint64_t i = 0; i < rows; ++i) v[i] = ((i + c) % 3) != 0;
    pairs.emplace_back("c" + std::to_string(c), bools(std::move(v)));
  }
  return frame_of(std::move(pairs));
}

TEST(WhereMaskTest, GateGoesParallelFromTwoColumnsAnd16384Cells) {
  const WorkerCount workers(4);
  for (const auto& g : {GateCase{2, 8191, false}, GateCase{2, 8192, true}, GateCase{1, 100000, false},
                        GateCase{3, 20000, true}}) {
    SCOPED_TRACE(std::to_string(g.columns) + "x" + std::to_string(g.rows));
    const auto self = wide_floats(g.columns, g.rows);
    const auto cond = wide_cond(g.columns, g.rows);
    const auto before = columnar::test_hooks::thread_starts();
    const auto r = frame_where_scalar(self, cond, Scalar::float64(1.0));
    EXPECT_EQ(columnar::test_hooks::thread_starts() > before, g.parallel);
    EXPECT_EQ(names_of(r).size(), g.columns);
  }
}

TEST(WhereMaskTest, SerialAndParallelAgree) {
  const auto self = wide_floats(5, 9000);
  const auto cond = wide_cond(5, 9000);
  const auto other = wide_floats(5, 9000);
  const auto run_all = [&] {
    return std::vector<DataFrame>{frame_where_scalar(self, cond, Scalar::float64(-1.0)),
                                  frame_mask_scalar(self, cond, std::nullopt), frame_where_frame(self, cond, other),
                                  frame_mask_frame(self, cond, other)};
  };
  std::vector<DataFrame> serial;
  {
    const WorkerCount one(1);
    serial = run_all();
  }
  const WorkerCount four(4);
  const auto parallel = run_all();
  for (std::uint64_t f = 0; f < serial.size(); ++f) {
    for (std::uint64_t k = 0; k < 5; ++k) EXPECT_EQ(cells(serial[f], k), cells(parallel[f], k)) << f << "/" << k;
  }
}

TEST(WhereMaskTest, F64KernelPositions) {
  // Absent and out-of-range condition positions replace; absent other positions give missing.
  const auto target = floats({1.0, 2.0, 3.0, 4.0});
  const auto condition = bools({1, 0});
  const auto other = floats({10.0, 20.0});
  const std::vector<std::int64_t> cond_pos{0, 1, -1, 5};
  const std::vector<std::int64_t> other_pos{1, 0, -1, 1};
  const auto out = where_f64_kernel(target, condition, cond_pos, &other, other_pos, false);
  ASSERT_TRUE(out.has_value());
  const auto f = frame_of({{"x", *out}});
  EXPECT_EQ(cells(f, 0), (Cells{1.0, 10.0, std::nullopt, 20.0}));
  // Lengths that differ decline.
  EXPECT_FALSE(where_f64_kernel(target, condition, std::vector<std::int64_t>{0}, &other, other_pos, false));
  EXPECT_FALSE(where_f64_kernel(ints({1, 2}), condition, std::vector<std::int64_t>{0, 1}, nullptr,
                                std::vector<std::int64_t>{0, 1}, false));
}

}  // namespace
}  // namespace qv::frame

namespace qv::frame {
namespace {

using namespace testing;
using types::IndexLabel;

MultiIndex two_level(std::vector<std::int64_t> outer, std::vector<std::int64_t> inner) {
  index::LabelVec a, b;
  for (auto v : outer) a.push_back(IndexLabel::int64(v));
  for (auto v : inner) b.push_back(IndexLabel::int64(v));
  return index::multiindex_from_arrays({std::move(a), std::move(b)});
}

// Hierarchical labels of both axes and narrow storage widths survive the typed paths.
TEST(WhereMaskTest, KeepsMultiIndexRecordsAndStorageWidths) {
  auto pairs = std::vector<std::pair<std::string, Column>>{{"a", columnar::column_from_f64_vec({1.0, 2.0, 3.0})},
                                                           {"b", columnar::column_from_f64_vec({4.0, 5.0, 6.0})}};
  NameList names{"a", "b"};
  const auto self = frame_from_store(index::default_range_index(3), two_level({1, 1, 2}, {7, 8, 7}),
                                     column_store_from_pairs(std::move(pairs)), names, two_level({1, 2}, {3, 4}));
  const auto cond = frame_of({{"a", columnar::column_from_bool_vec({1, 0, 1})}, {"b", columnar::column_from_bool_vec({0, 1, 1})}});
  const auto other = frame_of({{"a", columnar::column_from_f64_vec({9, 9, 9})}, {"b", columnar::column_from_f64_vec({9, 9, 9})}});
  for (const auto& r : {frame_where_scalar(self, cond, types::Scalar::float64(0.0)), frame_mask_frame(self, cond, other),
                        frame_where_frame(self, cond, other)}) {
    EXPECT_TRUE(r.column_multiindex.has_value());
    EXPECT_EQ(level_texts(*r.column_multiindex, 1), (std::vector<std::string>{"3", "4"}));
  }
  const auto scalar = frame_where_scalar(self, cond, types::Scalar::float64(0.0));
  ASSERT_TRUE(scalar.row_multiindex.has_value());
  EXPECT_EQ(level_texts(*scalar.row_multiindex, 1), (std::vector<std::string>{"7", "8", "7"}));

  const auto narrow = frame_of({{"i", columnar::column_cast_narrow(ints({1, 2, 3}), columnar::NarrowWidth::Int16, false)}});
  const auto icond = frame_of({{"i", columnar::column_from_bool_vec({1, 0, 1})}});
  const auto kept = frame_where_scalar(narrow, icond, types::Scalar::int64(5));
  EXPECT_EQ(frame_column_at(kept, 0)->narrow_width(), columnar::NarrowWidth::Int16);
  EXPECT_EQ(column_values(kept, 0), (std::vector<std::int64_t>{1, 5, 3}));
}

}  // namespace
}  // namespace qv::frame
