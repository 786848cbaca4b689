#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "columnar/parallel/env_knobs.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/test_hooks.h"
#include "dot_kernel/cpu_features.h"
#include "frame/reductions/dot_kernels.h"
#include "types/error.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace dot_kernels_test_local {

using columnar::Column;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }

// The values of a result column, a missing row read as NaN.
std::vector<double> values_of(const Column& c) {
  std::vector<double> out;
  for (const Scalar& v : columnar::column_values(c)) out.push_back(v.is_missing() ? kNaN : v.as_f64());
  return out;
}

// Bit for bit, except that any NaN matches any NaN (a NaN cell reads back missing).
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) {
      ADD_FAILURE() << "row " << i << ": " << a[i] << " vs " << b[i];
      return false;
    }
  }
  return true;
}

// Restores the vector tiles when a test ends.
struct PortableGuard {
  ~PortableGuard() { dot::test_hooks::force_portable(false); }
};

struct Operands {
  std::vector<DotLeftColumn> left;
  std::vector<double> panels;
  std::uint64_t rows = 0;
  std::uint64_t inner = 0;
  std::uint64_t columns = 0;
};

Operands operands_of(const DataFrame& left, const std::vector<std::vector<double>>& right) {
  Operands o;
  o.rows = frame_shape(left).first;
  o.inner = frame_shape(left).second;
  o.columns = right.size();
  o.left.resize(o.inner);
  EXPECT_EQ(dot_prepare_columns(left, 0, o.inner, o.rows, o.left, 0), o.inner);
  std::vector<std::span<const double>> spans(right.begin(), right.end());
  o.panels = dot_pack_right_panels(spans, o.inner);
  return o;
}

// The product with the rows cut into blocks of the given sizes (summing to the rows).
std::vector<Column> product(const Operands& o, const std::vector<std::uint64_t>& cuts) {
  std::vector<DotBlock> blocks;
  std::uint64_t first = 0;
  for (std::uint64_t n : cuts) {
    blocks.push_back(dot_block_kernel(o.left, o.panels, o.inner, o.columns, first, n));
    first += n;
  }
  std::vector<std::optional<Column>> slots(o.columns);
  dot_assemble_columns(blocks, o.rows, 0, o.columns, slots, 0);
  std::vector<Column> out;
  for (auto& s : slots) out.push_back(std::move(*s));
  return out;
}

// Each cell as ((0 + a0 b0) + a1 b1) + ... in inner order.
std::vector<std::vector<double>> reference(const Operands& o, const std::vector<std::vector<double>>& right) {
  std::vector<std::vector<double>> out(o.columns, std::vector<double>(o.rows));
  for (std::uint64_t j = 0; j < o.columns; ++j)
    for (std::uint64_t i = 0; i < o.rows; ++i) {
      double acc = 0.0;
      for (std::uint64_t l = 0; l < o.inner; ++l) acc = acc + o.left[l].span()[i] * right[j][l];
      out[j][i] = acc;
    }
  return out;
}

TEST(DotKernels, EdgeTilesSumInInnerOrder) {
  PortableGuard guard;
  // 1e16 + 1 rounds back to 1e16, so only the inner order gives 0 in row 0 of x.
  const DataFrame left = frame_of({{"a", floats({1e16, 4})}, {"b", floats({1, 5})}, {"c", floats({-1e16, 6})}});
  const std::vector<std::vector<double>> right = {{1, 1, 1}, {-1, 3, 1}};
  for (bool portable : {true, false}) {
    dot::test_hooks::force_portable(portable);
    const auto cols = product(operands_of(left, right), {2});
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_TRUE(same_bits(values_of(cols[0]), {0.0, 15.0})) << portable;
    EXPECT_TRUE(same_bits(values_of(cols[1]), {-1e16 + 3 - 1e16, -4.0 + 15.0 + 6.0})) << portable;
  }
}

TEST(DotKernels, OneBlockEqualsManyBlocksBitForBit) {
  PortableGuard guard;
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> dist(-1e3, 1e3);
  const std::uint64_t rows = 37;
  std::vector<std::pair<std::string, Column>> pairs;
  for (int l = 0; l < 7; ++l) {
    std::vector<double> v(rows);
    for (double& x : v) x = dist(rng) / 3.0;
    pairs.emplace_back(fmt::format("c{}", l), floats(std::move(v)));
  }
  pairs.emplace_back("ints", ints(std::vector<std::int64_t>(rows, 3)));
  const DataFrame left = frame_of(std::move(pairs));
  std::vector<std::vector<double>> right(6, std::vector<double>(8));
  for (auto& col : right)
    for (double& x : col) x = dist(rng) / 7.0;

  const Operands o = operands_of(left, right);
  const auto expected = reference(o, right);
  const std::vector<std::vector<std::uint64_t>> splits = {
      {37}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 1}, {5, 13, 19}, {1, 2, 3, 31}, {0, 37, 0}};
  for (bool portable : {true, false}) {
    dot::test_hooks::force_portable(portable);
    for (const auto& cuts : splits) {
      const auto cols = product(o, cuts);
      for (std::uint64_t j = 0; j < o.columns; ++j)
        EXPECT_TRUE(same_bits(values_of(cols[j]), expected[j])) << "column " << j << " cuts " << cuts.size()
                                                                  << " portable " << portable;
    }
  }
}

TEST(DotKernels, BlockedProductIsTheSameSerialAndParallel) {
  struct Guard {
    ~Guard() { columnar::test_hooks::set_worker_count(0); }
  } guard;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-50.0, 50.0);
  struct Case {
    std::uint64_t rows, inner, columns;
    bool parallel;  // at 4 workers: 2^20 multiply-adds or more
  };
  const std::vector<Case> cases = {{5100, 16, 13, true}, {70001, 15, 1, true}, {9, 3, 5, false}, {0, 2, 3, false}};
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, Column>> pairs;
    for (std::uint64_t l = 0; l < c.inner; ++l) {
      std::vector<double> v(c.rows);
      for (double& x : v) x = dist(rng);
      if (l == 1 && c.rows > 7) v[7] = kNaN;  // row 7 is NaN in every result column
      pairs.emplace_back(fmt::format("c{}", l), floats(std::move(v)));
    }
    std::vector<std::vector<double>> right(c.columns, std::vector<double>(c.inner));
    for (auto& col : right)
      for (double& x : col) x = dist(rng);
    const DataFrame left = frame_of(std::move(pairs));  // the views borrow its columns
    const Operands o = operands_of(left, right);
    const auto expected = reference(o, right);
    for (std::uint64_t workers : {4, 1}) {
      columnar::test_hooks::set_worker_count(workers);
      const std::uint64_t before = columnar::test_hooks::thread_starts();
      const auto cols = dot_blocked_product(o.left, o.panels, o.inner, o.columns, o.rows);
      EXPECT_EQ(columnar::test_hooks::thread_starts() > before, c.parallel && workers > 1) << c.rows;
      ASSERT_EQ(cols.size(), c.columns);
      for (std::uint64_t j = 0; j < c.columns; ++j)
        EXPECT_TRUE(same_bits(values_of(cols[j]), expected[j])) << c.rows << " column " << j << " workers " << workers;
    }
  }
}

TEST(DotKernels, MissingAndTextRowsAreNanInEveryResultColumn) {
  const Column texts = columnar::column_from_scalars({Scalar::utf8("x"), Scalar::float64(1.0), Scalar::float64(2.0)});
  const Column gaps = columnar::column_from_scalars({Scalar::int64(1), Scalar::null(), Scalar::int64(2)});
  struct Case {
    std::string name;
    DataFrame left;
    std::vector<bool> nan_rows;
  };
  const std::vector<Case> cases = {
      {"text", frame_of({{"a", texts}, {"b", floats({1, 1, 1})}}), {true, false, false}},
      {"missing", frame_of({{"a", floats({1, 1, 1})}, {"b", gaps}}), {false, true, false}},
      {"clean", frame_of({{"a", floats({1, 2, 3})}, {"b", ints({1, 1, 1})}}), {false, false, false}},
  };
  for (const Case& c : cases) {
    const Operands o = operands_of(c.left, {{1, 2}, {0, 0}, {-1, 1}});
    std::vector<DotBlock> blocks = {dot_block_kernel(o.left, o.panels, 2, 3, 0, 2),
                                    dot_block_kernel(o.left, o.panels, 2, 3, 2, 1)};
    std::vector<std::optional<Column>> slots(3);
    dot_assemble_columns(blocks, 3, 0, 3, slots, 0);
    const bool any_nan = std::find(c.nan_rows.begin(), c.nan_rows.end(), true) != c.nan_rows.end();
    for (std::uint64_t j = 0; j < 3; ++j) {
      const Column& col = *slots[j];
      const auto v = values_of(col);
      for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(std::isnan(v[i]), c.nan_rows[i]) << c.name << " " << j << i;
      // Flagged columns are copied (NaN rows missing); the others share the blocks' arrays.
      const auto* shared = col.storage().get_if<columnar::ConcatF64Slices>();
      EXPECT_EQ(shared == nullptr, any_nan) << c.name;
      if (shared) EXPECT_EQ((*shared->pieces)[0].buffer, blocks[0].values) << c.name;
      EXPECT_EQ(columnar::column_has_nulls(col), any_nan) << c.name;
    }
  }
}

TEST(DotKernels, WorkersShareOneCounterAndBuildEachColumnOnce) {
  const DataFrame left = frame_of({{"a", floats({1, 2, 3, 4, 5})}, {"b", floats({kNaN, 1, 0, 2, 1})}});
  std::vector<std::vector<double>> right;
  for (int j = 0; j < 9; ++j) right.push_back({static_cast<double>(j), 1.0 + j});
  const Operands o = operands_of(left, right);
  std::vector<DotBlock> blocks = {dot_block_kernel(o.left, o.panels, 2, 9, 0, 3),
                                  dot_block_kernel(o.left, o.panels, 2, 9, 3, 2)};
  std::vector<std::optional<Column>> serial(9);
  dot_assemble_columns(blocks, 5, 0, 9, serial, 0);

  std::atomic<std::uint64_t> counter{0};
  std::vector<std::vector<std::pair<std::uint64_t, Column>>> lists(3);
  {
    std::vector<std::jthread> workers;
    for (auto& list : lists)
      workers.emplace_back([&] { list = dot_assemble_columns_worker(blocks, 5, counter, 9); });
  }
  std::vector<int> built(9, 0);
  for (const auto& list : lists)
    for (const auto& [j, col] : list) {
      ASSERT_LT(j, 9u);
      ++built[j];
      EXPECT_TRUE(same_bits(values_of(col), values_of(*serial[j]))) << j;
    }
  EXPECT_EQ(built, std::vector<int>(9, 1));
}

TEST(DotKernels, PrepareBorrowsCleanFloatsAndConvertsTheRest) {
  const Column clean = floats({1.5, 2.5, 3.5});
  const DataFrame f = frame_of({{"f", clean},
                                {"i", ints({1, -2, 3})},
                                {"b", columnar::column_from_bool_vec({1, 0, 1})},
                                {"g", floats({1.0, kNaN, 2.0})},
                                {"o", columnar::column_from_scalars({Scalar::boolean(true), Scalar::utf8("t"),
                                                                      Scalar::datetime64(5)})}});
  std::vector<DotLeftColumn> views(6);
  EXPECT_EQ(dot_prepare_columns(f, 0, 5, 3, views, 1), 5u);
  EXPECT_FALSE(views[1].is_owned());
  EXPECT_EQ(views[1].span().data(), columnar::column_f64_slice(*frame_column_at(f, 0))->data());
  const std::vector<std::vector<double>> expected = {
      {1.5, 2.5, 3.5}, {1, -2, 3}, {1, 0, 1}, {1.0, kNaN, 2.0}, {1.0, kNaN, kNaN}};
  for (std::uint64_t k = 0; k < 5; ++k) {
    const auto v = views[k + 1].span();
    EXPECT_TRUE(same_bits({v.begin(), v.end()}, expected[k])) << k;
  }
  EXPECT_TRUE(same_bits(column_f64_or_nan(*frame_column_at(f, 1), 1, 3), {-2.0, 3.0}));
}

TEST(DotKernels, BrokenInvariantsArePanics) {
  const DataFrame left = frame_of({{"a", floats({1, 2, 3})}});
  const Operands o = operands_of(left, {{2}});
  const std::vector<DotBlock> gap = {dot_block_kernel(o.left, o.panels, 1, 1, 0, 1),
                                     dot_block_kernel(o.left, o.panels, 1, 1, 2, 1)};
  const std::vector<DotBlock> whole = {dot_block_kernel(o.left, o.panels, 1, 1, 0, 3)};
  std::vector<std::optional<Column>> slots(2);
  std::vector<DotLeftColumn> views(1);
  EXPECT_THROW(dot_assemble_columns(gap, 3, 0, 1, slots, 0), qv::Panic);
  EXPECT_THROW(dot_assemble_columns(whole, 3, 0, 2, slots, 0), qv::Panic);  // beyond the flags
  EXPECT_THROW(dot_assemble_columns(whole, 3, 0, 1, slots, 2), qv::Panic);  // output too short
  EXPECT_THROW(dot_block_kernel(o.left, o.panels, 1, 1, 2, 2), qv::Panic);   // rows past the views
  EXPECT_THROW(dot_prepare_columns(left, 0, 2, 3, views, 0), qv::Panic);     // position without a column
  EXPECT_THROW(column_f64_or_nan(*frame_column_at(left, 0), 2, 4), qv::Panic);
}

TEST(DotKernels, PoolChunkKnobParsesUnsignedDecimals) {
  const columnar::u128 fallback = 200'000;
  const std::vector<std::pair<std::string, columnar::u128>> cases = {
      {"  +5000 ", 5000}, {"5e3", fallback}, {"-1", fallback}, {"", fallback}, {"+", fallback}, {"0", 0}};
  for (const auto& [text, want] : cases)
    EXPECT_TRUE(columnar::parse_env_u128(std::string_view(text), fallback) == want) << "'" << text << "'";
  EXPECT_TRUE(columnar::parse_env_u128(std::nullopt, fallback) == fallback);
}

}  // namespace dot_kernels_test_local
}  // namespace
}  // namespace qv::frame
