#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frame/frame_test_support.h"
#include "index/index_build.h"
#include "join/asof_by.h"
#include "join/asof_merge.h"
#include "join/asof_output.h"

namespace qv::join::asof_output_test_local {
namespace {

using columnar::Column;
using frame::DataFrame;
using frame::testing::cell_text;
using frame::testing::frame_of;
using frame::testing::index_texts;
using frame::testing::ints;
using frame::testing::joined;
using frame::testing::names_of;
using types::DTypeKind;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return columnar::column_from_scalars(std::move(s));
}

std::string values_at(const DataFrame& f, std::uint64_t j) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(*frame::frame_column_at(f, j))) out.push_back(cell_text(v));
  return joined(out);
}
std::string column_text(const Column& c) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(c)) out.push_back(cell_text(v));
  return joined(out);
}
DTypeKind kind_at(const DataFrame& f, std::uint64_t j) { return frame::frame_column_at(f, j)->dtype().kind(); }

const OptPosition kNone = std::nullopt;

TEST(AsofOutput, ColumnNamesSuffixOverlapAndDropRightKeyAndBy) {
  const auto left = frame_of({{"t", ints({1})}, {"a", ints({2})}, {"v", ints({3})}});
  const auto right = frame_of({{"t", ints({1})}, {"b", ints({4})}, {"v", ints({5})}});
  const auto out = assemble_asof_output(left, right, "t", {}, MatchVector{0});
  EXPECT_EQ(joined(names_of(out)), "t,a,v_x,b,v_y");
  EXPECT_EQ(values_at(out, 2) + "|" + values_at(out, 4), "3|5");

  const auto gl = frame_of({{"g", texts({"a"})}, {"t", ints({1})}, {"x", ints({2})}});
  const auto gr = frame_of({{"t", ints({1})}, {"g", texts({"a"})}, {"y", ints({3})}});
  const std::vector<std::string> by{"g"};
  EXPECT_EQ(joined(names_of(assemble_asof_output(gl, gr, "t", by, MatchVector{0}))), "g,t,x,y");
}

TEST(AsofOutput, RightColumnsGatheredByMatches) {
  struct Case {
    const char* what;
    Column right_column;
    MatchVector matches;
    DTypeKind kind;
    std::string values;
  };
  const std::vector<Case> cases = {
      {"int with an unmatched row turns float", ints({10, 20}), {kNone, 1, 0}, DTypeKind::Float64, "NaN,20,10"},
      {"int fully matched stays int", ints({10, 20}), {1, 1, 0}, DTypeKind::Int64, "20,20,10"},
      {"plain floats", floats({1.5, 2.5}), {kNone, 1, 0}, DTypeKind::Float64, "NaN,2.5,1.5"},
      {"texts keep their dtype", texts({"p", "q"}), {0, kNone, 1}, DTypeKind::Utf8, "p,NaN,q"},
  };
  const auto left = frame_of({{"t", ints({1, 2, 3})}});
  for (const auto& c : cases) {
    const auto right = frame_of({{"t", ints({0, 1})}, {"r", c.right_column}});
    const auto out = assemble_asof_output(left, right, "t", {}, c.matches);
    EXPECT_EQ(kind_at(out, 1), c.kind) << c.what;
    EXPECT_EQ(values_at(out, 1), c.values) << c.what;
  }
}

TEST(AsofOutput, EmptySides) {
  const auto right = frame_of({{"t", ints({})}, {"r", ints({})}, {"f", floats({})}});
  const auto left = frame_of({{"t", ints({1, 2})}});
  const auto out = assemble_asof_output(left, right, "t", {}, MatchVector{kNone, kNone});
  EXPECT_EQ(joined(names_of(out)), "t,r,f");
  EXPECT_EQ(kind_at(out, 1), DTypeKind::Float64);
  EXPECT_EQ(values_at(out, 1) + "|" + values_at(out, 2), "NaN,NaN|NaN,NaN");

  const auto no_rows = frame_of({{"t", ints({})}, {"a", floats({})}});
  const auto right2 = frame_of({{"t", ints({1})}, {"r", ints({5})}});
  const auto empty = assemble_asof_output(no_rows, right2, "t", {}, MatchVector{});
  EXPECT_EQ(joined(names_of(empty)), "t,a,r");
  EXPECT_EQ(frame::frame_row_count(empty), 0u);
}

TEST(AsofOutput, KeepsLeftRowIndexAndRepeatedLabels) {
  auto left = frame_of({{"t", ints({1, 2})}, {"v", ints({1, 2})}, {"v", ints({3, 4})}});
  left.index = index::index_from_int64_vec({70, 80});
  const auto right = frame_of({{"t", ints({0})}, {"w", ints({9})}});
  const auto out = assemble_asof_output(left, right, "t", {}, MatchVector{0, 0});
  EXPECT_EQ(joined(index_texts(out.index)), "70,80");
  // Each column of a repeated label keeps its own values.
  EXPECT_EQ(values_at(out, 1) + "|" + values_at(out, 2), "1,2|3,4");
}

TEST(AsofMerge, DirectionsOverOneKey) {
  const auto left = frame_of({{"t", ints({1, 5, 10})}, {"a", ints({0, 1, 2})}});
  const auto right = frame_of({{"t", ints({2, 3, 7})}, {"r", ints({20, 30, 70})}});
  struct Case {
    AsofDirection direction;
    std::string values;
  };
  for (const auto& c : std::vector<Case>{{AsofDirection::Backward, "NaN,30,70"},
                                         {AsofDirection::Forward, "20,70,NaN"},
                                         {AsofDirection::Nearest, "20,30,70"}}) {
    const auto out = merge_asof_frames(left, right, "t", c.direction, AsofOptions{});
    EXPECT_EQ(joined(names_of(out)), "t,a,r");
    EXPECT_EQ(values_at(out, 2), c.values) << static_cast<int>(c.direction);
    EXPECT_EQ(values_at(out, 0), "1,5,10");
  }
}

TEST(AsofMerge, ByGroupsAndRefusalsPassThrough) {
  const auto left = frame_of({{"g", texts({"a", "b"})}, {"t", ints({5, 5})}});
  const auto right = frame_of({{"g", texts({"b", "a"})}, {"t", ints({1, 2})}, {"r", ints({10, 20})}});
  AsofOptions options;
  options.by = std::vector<std::string>{"g"};
  const auto out = merge_asof_frames(left, right, "t", AsofDirection::Backward, options);
  EXPECT_EQ(joined(names_of(out)), "g,t,r");
  EXPECT_EQ(values_at(out, 2), "20,10");
  options.by = std::vector<std::string>{"h"};
  EXPECT_EQ(frame::testing::rejection_of([&] { merge_asof_frames(left, right, "t", AsofDirection::Backward, options); }),
            "merge_asof: 'by' column 'h' not found in left");
}

TEST(AsofMerge, LargeIntegerKeysStayDistinct) {
  const std::int64_t big = std::int64_t{1} << 53;
  const auto left = frame_of({{"t", ints({big + 1})}});
  const auto right = frame_of({{"t", ints({big, big + 1})}, {"r", ints({1, 2})}});
  AsofOptions options;
  options.allow_exact_matches = false;
  EXPECT_EQ(values_at(merge_asof_frames(left, right, "t", AsofDirection::Backward, options), 1), "1");
  EXPECT_EQ(values_at(merge_asof_frames(left, right, "t", AsofDirection::Backward, AsofOptions{}), 1), "2");
}

TEST(AsofOutput, EarliestFailingColumnWins) {
  auto failed = [](const char* text) {
    AsofSlot slot;
    slot.emplace(columnar::catch_engine_error([&]() -> Column { throw frame::FrameError::compatibility_rejected(text); }));
    return slot;
  };
  std::vector<AsofSlot> slots;
  slots.emplace_back(columnar::Fallible<Column>{ints({1}), nullptr});
  slots.push_back(failed("first"));
  slots.push_back(failed("second"));
  EXPECT_EQ(frame::testing::rejection_of([&] { collect_asof_columns(std::move(slots)); }), "first");
}

TEST(AsofOutput, ParallelBuildEqualsSerial) {
  const std::uint64_t n = 300'000;
  std::vector<std::int64_t> keys(n), vals(n);
  std::vector<double> fs(n);
  MatchVector matches(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    keys[i] = static_cast<std::int64_t>(i);
    vals[i] = static_cast<std::int64_t>(i * 7);
    fs[i] = 0.5 * static_cast<double>(i);
    if (i % 5 != 0) matches[i] = (i * 3) % n;
  }
  const auto left = frame_of({{"t", ints(keys)}, {"a", ints(vals)}});
  const auto right = frame_of({{"t", ints(keys)}, {"f", floats(fs)}});
  const auto* lt = frame::frame_column_at(left, 0);
  const auto* la = frame::frame_column_at(left, 1);
  const auto* rf = frame::frame_column_at(right, 1);
  const std::vector<AsofPlanEntry> plan{{"t", AsofSide::Left, lt}, {"a", AsofSide::Left, la}, {"f", AsofSide::Right, rf}};
  std::vector<AsofSlot> slots(plan.size());
  build_asof_columns_parallel(plan, slots, 1, matches, n);
  const auto parallel = collect_asof_columns(std::move(slots));
  ASSERT_EQ(parallel.size(), 3u);
  for (std::uint64_t j = 0; j < plan.size(); ++j) {
    const auto serial = build_asof_column(plan[j], matches, n);
    EXPECT_EQ(column_text(parallel[j]), column_text(serial)) << j;
    EXPECT_EQ(parallel[j].dtype().kind(), serial.dtype().kind()) << j;
  }
  // The whole assembly over the same rows gives the same columns.
  const auto out = assemble_asof_output(left, right, "t", {}, matches);
  EXPECT_EQ(joined(names_of(out)), "t,a,f");
  EXPECT_EQ(values_at(out, 2), column_text(parallel[2]));
}

}  // namespace
}  // namespace qv::join::asof_output_test_local
