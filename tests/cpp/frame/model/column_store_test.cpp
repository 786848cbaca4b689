#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "types/error.h"

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_store.h"
#include "frame/model/lazy_transpose.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::first;
using testing::ints;

EagerParts aba() {
  EagerParts p = empty_eager_parts();
  column_store_insert(p, "a", ints({1}));
  column_store_insert(p, "b", ints({2}));
  column_store_insert(p, "a", ints({3}));
  return p;
}

std::vector<std::string> entry_names(const EagerParts& p) {
  std::vector<std::string> out;
  for (const auto& e : *p.entries) out.push_back(e.name);
  return out;
}

TEST(ColumnStore, InsertLookupAndCount) {
  ColumnStore s = column_store_from_parts(aba());
  const auto& idx = *s.eager()->name_index;
  EXPECT_EQ(idx.at("a"), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(idx.at("b"), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(first(*column_lookup(s, "a")), 1);
  EXPECT_EQ(column_store_name_count(s, "a"), 2u);
  EXPECT_EQ(column_store_name_count(s, "c"), 0u);
  EXPECT_EQ(column_lookup(s, "c"), nullptr);
  EXPECT_THROW(column_store_column(s, "c"), qv::Panic);
}

TEST(ColumnStore, SetAndSetAll) {
  EagerParts p = aba();
  auto old = column_store_set(p, "a", ints({9}));
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(first(*old), 1);
  EXPECT_EQ(first((*p.entries)[2].column), 3);
  EXPECT_FALSE(column_store_set(p, "c", ints({4})).has_value());
  EXPECT_EQ(entry_names(p), (std::vector<std::string>{"a", "b", "a", "c"}));
  column_store_set_all(p, "a", ints({7}));
  EXPECT_EQ(first((*p.entries)[0].column), 7);
  EXPECT_EQ(first((*p.entries)[2].column), 7);
}

TEST(ColumnStore, CopyOnWriteLeavesCloneUnchanged) {
  ColumnStore original = column_store_from_parts(aba());
  ColumnStore copy = column_store_clone(original);
  EXPECT_EQ(copy.eager()->entries.get(), original.eager()->entries.get());
  column_store_set(*copy.eager(), "b", ints({42}));
  column_store_insert(*copy.eager(), "z", ints({5}));
  EXPECT_EQ(first(*column_lookup(original, "b")), 2);
  EXPECT_EQ(column_lookup(original, "z"), nullptr);
  EXPECT_EQ(first(*column_lookup(copy, "b")), 42);
}

TEST(ColumnStore, InOrder) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> expect;
    std::vector<std::int64_t> values;
  };
  const std::vector<Case> cases = {
      {{"b", "a", "a"}, {"b", "a", "a"}, {2, 1, 3}},
      {{"a", "a", "a"}, {"a", "a", "a", "b"}, {1, 3, 1, 2}},
      {{"x", "b"}, {"b", "a", "a"}, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    EagerParts p = aba();
    EagerParts keep = p;  // a second holder: the original must stay as it was
    column_store_in_order(p, c.names);
    EXPECT_EQ(entry_names(p), c.expect);
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(first((*p.entries)[i].column), c.values[i]);
    EXPECT_EQ(entry_names(keep), (std::vector<std::string>{"a", "b", "a"}));
    // The name map follows the new order.
    EXPECT_EQ(p.name_index->at(c.expect[0]).front(), 0u);
  }
}

TEST(LazyTranspose, PageLengthRule) {
  struct Case {
    std::optional<std::string_view> raw;
    std::uint64_t expect;
  };
  const std::vector<Case> cases = {{std::nullopt, 256}, {"0", 256}, {"", 256}, {"abc", 256}, {"-5", 256}, {"+", 256},
                                   {"99999999999999999999999", 256}, {" 64 ", 64}, {"+64", 64}};
  for (const auto& c : cases) EXPECT_EQ(parse_transpose_page_len(c.raw), c.expect) << (c.raw ? *c.raw : "unset");
}

// Three source columns of `rows` rows; value of source j at row r is r * 10 + j.
PlanPtr int_plan(std::uint64_t rows, bool with_missing) {
  std::vector<Column> src;
  for (std::int64_t j = 0; j < 3; ++j) {
    std::vector<types::Scalar> v;
    for (std::uint64_t r = 0; r < rows; ++r)
      v.push_back(with_missing && j == 1 && r == 2 ? types::Scalar::null()
                                                   : types::Scalar::int64(static_cast<std::int64_t>(r) * 10 + j));
    src.push_back(columnar::column_new(types::DType(types::DTypeKind::Int64), std::move(v)));
  }
  return transpose_plan_new(types::DType(types::DTypeKind::Float64), std::move(src), rows);
}

// Row p of the transposed frame read straight from the sources, with no transpose code:
// the value of source j at row p as a float, or none when it is missing.
std::vector<std::optional<double>> expected_column(const TransposePlan& plan, std::uint64_t p) {
  std::vector<std::optional<double>> out;
  for (const Column& c : *plan.sources) {
    const types::Scalar v = *columnar::column_scalar_at(c, p);
    if (!columnar::validity_is_valid(c.validity(), p)) out.emplace_back(std::nullopt);
    else if (v.is(types::ScalarTag::Int64)) out.emplace_back(static_cast<double>(v.as_int64()));
    else out.emplace_back(v.as_f64());
  }
  return out;
}

std::vector<std::optional<double>> read_column(const Column& c) {
  std::vector<std::optional<double>> out;
  for (std::uint64_t j = 0; j < columnar::column_len(c); ++j) {
    const types::Scalar v = *columnar::column_scalar_at(c, j);
    if (!columnar::validity_is_valid(c.validity(), j)) out.emplace_back(std::nullopt);
    else out.emplace_back(v.as_f64());
  }
  return out;
}

TEST(LazyTranspose, LazyReadEqualsEagerBuild) {
  for (bool missing : {false, true}) {
    PlanPtr plan = int_plan(300, missing);
    for (std::uint64_t p : {0u, 2u, 255u, 256u, 299u}) {
      const auto want = expected_column(*plan, p);
      ASSERT_EQ(want.size(), 3u);
      EXPECT_EQ(want[0], std::optional<double>(static_cast<double>(p * 10)));
      EXPECT_EQ(read_column(transpose_plan_column(*plan, p)), want) << p;
      EXPECT_EQ(read_column(transpose_build_column(*plan, p)), want) << p;
    }
    const auto all = transpose_all_columns(*plan);
    ASSERT_EQ(all.size(), 300u);
    for (std::uint64_t p = 0; p < all.size(); ++p) ASSERT_EQ(read_column(all[p]), expected_column(*plan, p)) << p;
    const auto& page1 = (**plan->column_pages.get())[0];
    ASSERT_NE(page1.get(), nullptr);
    // All-valid numeric sources give one dense block per page; a missing value does not.
    EXPECT_EQ(std::holds_alternative<BuiltPage>(*page1.get()), !missing);
    EXPECT_EQ(plan->column_pages.get()->get()->size(), transpose_page_count(*plan));
  }
}

TEST(LazyTranspose, MissingFloatIsMissingAndNanStays) {
  const double nan = std::nan("");
  const types::DType f64(types::DTypeKind::Float64);
  std::vector<Column> src;
  src.push_back(columnar::column_new(f64, {types::Scalar::float64(1.0), types::Scalar::float64(nan)}));
  src.push_back(columnar::column_new(f64, {types::Scalar::float64(2.0), types::Scalar::null()}));
  src.push_back(columnar::column_new(types::DType(types::DTypeKind::Int64),
                                     {types::Scalar::int64(3), types::Scalar::null()}));
  PlanPtr plan = transpose_plan_new(f64, std::move(src), 2);
  for (const Column& c : {transpose_plan_column(*plan, 1), transpose_build_column(*plan, 1)}) {
    const types::Scalar nan_cell = *columnar::column_scalar_at(c, 0);
    ASSERT_TRUE(nan_cell.is(types::ScalarTag::Float64));
    EXPECT_TRUE(std::isnan(nan_cell.as_f64()));
    EXPECT_TRUE(columnar::validity_is_valid(c.validity(), 0));
    for (std::uint64_t j : {1u, 2u}) EXPECT_FALSE(columnar::validity_is_valid(c.validity(), j)) << j;
  }
  EXPECT_EQ(read_column(transpose_plan_column(*plan, 0)), (std::vector<std::optional<double>>{1.0, 2.0, 3.0}));
}

// Many readers at once build each column once and all see that one column.
TEST(LazyTranspose, ConcurrentReadersShareOneBuild) {
  constexpr int kThreads = 8;
  for (bool missing : {false, true}) {
    PlanPtr plan = int_plan(700, missing);
    std::vector<std::vector<const Column*>> seen(kThreads, std::vector<const Column*>(700));
    std::vector<std::string> errors(kThreads);
    {
      std::vector<std::jthread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          try {
            // Each reader walks the positions in its own order, so readers meet on pages.
            for (std::uint64_t i = 0; i < 700; ++i) {
              const std::uint64_t p = (i * 3 + static_cast<std::uint64_t>(t) * 101) % 700;
              seen[t][p] = &transpose_plan_column(*plan, p);
            }
          } catch (const std::exception& e) {
            errors[t] = e.what();
          }
        });
      }
    }
    for (int t = 0; t < kThreads; ++t) ASSERT_EQ(errors[t], "") << t;
    for (std::uint64_t p = 0; p < 700; ++p) {
      for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][p], seen[0][p]) << p;
      ASSERT_EQ(read_column(*seen[0][p]), expected_column(*plan, p)) << p;
    }
  }
}

TEST(LazyTranspose, ReadingOnePageLeavesTheOthersUnbuilt) {
  for (bool missing : {false, true}) {
    const std::uint64_t len = read_transpose_page_env();
    PlanPtr plan = int_plan(2 * len + 10, missing);  // three pages
    transpose_plan_column(*plan, len + 1);
    const PageCells& pages = **plan->column_pages.get();
    ASSERT_EQ(pages.size(), transpose_page_count(*plan));
    for (std::uint64_t g = 0; g < pages.size(); ++g) EXPECT_EQ(pages[g].get() != nullptr, g == 1) << g;
    const DenseBlockCells& blocks = **plan->dense_blocks.get();
    for (std::uint64_t g = 0; g < blocks.size(); ++g) EXPECT_EQ(blocks[g].get() != nullptr, g == 1) << g;
    if (missing) {
      // A page kept per column builds only the column read.
      const auto& cells = *std::get<CellPage>(*pages[1].get()).cells;
      for (std::uint64_t o = 0; o < cells.size(); ++o) EXPECT_EQ(cells[o].get() != nullptr, o == 1) << o;
    }
  }
}

TEST(LazyStore, LookupByNameAndMaterialize) {
  ColumnStore s = column_store_lazy(int_plan(3, false), 10);
  for (const char* hit : {"10", "11", "12"}) EXPECT_NE(column_lookup(s, hit), nullptr) << hit;
  for (const char* miss : {"9", "13", "+10", "010", "-0", ""}) EXPECT_EQ(column_lookup(s, miss), nullptr) << miss;
  EXPECT_FALSE(s.lazy()->built.get());
  ColumnStore neg = column_store_lazy(int_plan(3, false), -2);
  EXPECT_EQ(lazy_position_of_name("-2", -2, 3), 0u);
  EXPECT_EQ(lazy_position_of_name("-1", -2, 3), 1u);
  EXPECT_EQ(columnar::column_scalar_at(*column_lookup(neg, "-1"), 0)->as_f64(), 10.0);

  ColumnStore m = column_store_lazy(int_plan(4, false), 8);
  EagerParts& parts = column_store_materialize(m);
  EXPECT_FALSE(m.is_lazy());
  EXPECT_EQ(entry_names(parts), (std::vector<std::string>{"10", "11", "8", "9"}));
}

TEST(LazyStore, CloneAfterBuildNeedsNoBuild) {
  ColumnStore s = column_store_lazy(int_plan(3, false), 0);
  ColumnStore before = column_store_clone(s);
  EXPECT_EQ(column_store_name_count(s, "1"), 1u);
  ColumnStore after = column_store_clone(s);
  EXPECT_NE(after.lazy()->built.get(), nullptr);
  EXPECT_EQ(before.lazy()->built.get(), nullptr);
  EXPECT_EQ(after.lazy()->built.get()->entries.get(), s.lazy()->built.get()->entries.get());
}

}  // namespace
}  // namespace qv::frame
