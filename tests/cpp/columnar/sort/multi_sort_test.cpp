#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "columnar/storage/backing_reads.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/deferred_take.h"
#include "columnar/gather/element_services.h"
#include "columnar/sort/multi_sort.h"
#include "columnar/sort/sort_perm.h"
#include "column_test_support.h"
#include "parallel_test_support.h"
#include "types/dtype.h"

using namespace qv::columnar;
using namespace qv::columnar::testing;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::Scalar;

namespace {

using Perm = std::vector<std::uint64_t>;
using Keys = std::vector<std::vector<std::uint64_t>>;

using qv::columnar::testing::kNaN;

std::vector<std::uint64_t> keys_of(const Column& c, bool ascending) {
  auto k = column_sort_keys(c, ascending);
  EXPECT_TRUE(k.has_value());
  return k ? *k : std::vector<std::uint64_t>{};
}

Perm reference_key_order(const Keys& keys) {
  Perm p(keys.empty() ? 0 : keys[0].size());
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  std::stable_sort(p.begin(), p.end(), [&](std::uint64_t a, std::uint64_t b) {
    for (const auto& k : keys) {
      if (k[a] != k[b]) return k[a] < k[b];
    }
    return false;
  });
  return p;
}

TEST(MultiSort, DirectionsPerColumn) {
  const Column a = column_from_i64_values({1, 1, 0});
  const Column b = column_from_f64_values({5.0, 4.0, 9.0});
  EXPECT_EQ(multi_key_sort_permutation(Keys{keys_of(a, true), keys_of(b, true)}), (Perm{2, 1, 0}));
  EXPECT_EQ(multi_key_sort_permutation(Keys{keys_of(a, true), keys_of(b, false)}), (Perm{2, 0, 1}));

  // Rows equal in every column keep ascending positions whatever the directions.
  const Column x = column_from_i64_values({2, 1, 2, 1, 2});
  const Column y = column_from_f64_values({0.0, 3.0, -0.0, 3.0, 1.0});
  EXPECT_EQ(multi_key_sort_permutation(Keys{keys_of(x, true), keys_of(y, true)}), (Perm{1, 3, 0, 2, 4}));
  EXPECT_EQ(multi_key_sort_permutation(Keys{keys_of(x, false), keys_of(y, false)}), (Perm{4, 0, 2, 1, 3}));
  EXPECT_EQ(multi_key_sort_permutation(Keys{keys_of(x, false), keys_of(y, true)}), (Perm{0, 2, 4, 1, 3}));

  EXPECT_EQ(multi_key_sort_permutation(Keys{}), Perm{});
  EXPECT_EQ(multi_key_sort_permutation(Keys{{}}), Perm{});
  EXPECT_EQ(multi_key_sort_permutation(Keys{{42}}), Perm{0});
}

TEST(MultiSort, KeysOnlyForCleanNumericColumns) {
  EXPECT_FALSE(column_sort_keys(column_from_f64_values({1.0, kNaN}), true));
  EXPECT_FALSE(column_sort_keys(column_from_f64_vec({1.0, kNaN}), true));
  EXPECT_FALSE(column_sort_keys(column_new(DType(DTypeKind::Int64), {Scalar::int64(1), Scalar::null()}), true));
  EXPECT_FALSE(column_sort_keys(column_from_utf8_buffer({'a'}, {0, 1}), true));
  EXPECT_EQ(column_sort_keys(column_from_f64_values({-0.0}), true), column_sort_keys(column_from_f64_values({0.0}), true));
}

// A short key vector is refused before any key is read past its end.
TEST(MultiSort, ShortKeyVectorPanics) {
  EXPECT_EQ(panic_text([] { multi_key_sort_permutation(Keys{{3, 2, 1}, {1, 2}}); }),
            "index out of bounds: the len is 2 but the index is 2");
}

TEST(MultiSort, OneKeyMatchesRadixSortPermutation) {
  std::mt19937_64 rng(2);
  std::vector<std::uint64_t> k(3000);
  for (auto& v : k) v = rng() % 500;
  EXPECT_EQ(multi_key_sort_permutation(Keys{k}), radix_sort_permutation(k));
}

// Keys with many top-16-bit buckets, and keys that share those bits but spread over
// bits 40 to 47 (some bytes occurring once): both split, and agree with the serial order.
TEST(MultiSort, SerialAndParallelAgree) {
  qv::columnar::testing::ParallelGuard workers(4);
  std::mt19937_64 rng(8);
  for (const std::uint64_t n : {kMultiSortParallelMinRows - 1, kMultiSortParallelMinRows}) {
    Keys keys(3, std::vector<std::uint64_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
      keys[0][i] = (rng() % 300) << 50;
      keys[1][i] = rng() % 4;
      keys[2][i] = rng() % 1000;
    }
    EXPECT_EQ(multi_key_sort_permutation(keys), reference_key_order(keys)) << n;
  }

  const std::uint64_t n = kMultiSortParallelMinRows;
  Keys keys(2, std::vector<std::uint64_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    // Byte 5 is 200 + i for the first 40 rows (singletons), else one of 100 values.
    const std::uint64_t byte5 = i < 40 ? 200 + i : rng() % 100;
    keys[0][i] = 0xABCD000000000000ULL | byte5 << 40 | (rng() % 64);
    keys[1][i] = rng() % 7;
  }
  const Perm want = reference_key_order(keys);
  EXPECT_EQ(multi_key_sort_permutation(keys), want);

  ThreadStartGuard no_threads(0);
  EXPECT_TRUE(starts_with(panic_text([&] { multi_key_sort_permutation(keys); }), "failed to spawn thread"));
  // All in one sub-bucket as well: the split is dropped for the serial path.
  for (auto& v : keys[0]) v &= ~(std::uint64_t{0xFF} << 40);
  Perm got;
  EXPECT_EQ(panic_text([&] { got = multi_key_sort_permutation(keys); }), "");
  EXPECT_EQ(got, reference_key_order(keys));
}

// ---- deferred take ----

TEST(DeferredTake, WhichColumnsQualify) {
  EXPECT_TRUE(can_defer_all_valid_float64_take(column_from_f64_values({1.0, 2.0})));
  EXPECT_FALSE(can_defer_all_valid_float64_take(column_from_f64_vec({1.0, kNaN})));
  EXPECT_FALSE(can_defer_all_valid_float64_take(column_from_i64_values({1, 2})));
  const auto positions = share_vec<std::uint64_t>({0});
  EXPECT_FALSE(defer_all_valid_float64_take(column_from_f64_vec({1.0, kNaN}), positions));
  EXPECT_FALSE(defer_all_valid_float64_take(column_from_i64_values({1, 2}), positions));
  EXPECT_FALSE(defer_all_valid_float64_take(column_from_f64_values({1.0}), nullptr));
}

TEST(DeferredTake, GathersSourceRowsOnRead) {
  const Column source = column_from_f64_values({10.0, 11.0, 12.0, 13.0, 14.0});
  const auto positions = share_vec<std::uint64_t>({4, 0, 2});
  const auto taken = defer_all_valid_float64_take(source, positions);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(column_len(*taken), 3u);
  EXPECT_TRUE(validity_all_valid(taken->validity()));
  const auto* gather = taken->storage().get_if<F64Gather>();
  ASSERT_NE(gather, nullptr);
  EXPECT_EQ(gather->positions, positions);
  EXPECT_EQ(gather->typed.get(), nullptr);  // nothing gathered yet
  const auto values = column_f64_slice(*taken);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(std::vector<double>(values->begin(), values->end()), (std::vector<double>{14.0, 10.0, 12.0}));

  // A window reads from its start offset within the shared buffer.
  const auto data = share_vec<double>({0.0, 1.0, 2.0, 3.0, 4.0, 5.0});
  const Column window = column_f64_window(data, 2, 3, nullptr);
  const auto from_window = defer_all_valid_float64_take(window, share_vec<std::uint64_t>({2, 1, 0, 2}));
  ASSERT_TRUE(from_window.has_value());
  const auto wv = column_f64_slice(*from_window);
  ASSERT_TRUE(wv.has_value());
  EXPECT_EQ(std::vector<double>(wv->begin(), wv->end()), (std::vector<double>{4.0, 3.0, 2.0, 4.0}));
}

// One scan of the positions serves every column of the take: each column checks its
// length against the recorded largest position, and shares the same vector.
TEST(DeferredTake, PositionsAreScannedOncePerTake) {
  const TakePositions positions = take_positions(share_vec<std::uint64_t>({1, 3, 0}));
  EXPECT_EQ(positions.max_position, 3u);
  const Column a = column_from_f64_values({0.0, 1.0, 2.0, 3.0});
  const Column b = column_from_f64_values({5.0, 6.0, 7.0, 8.0, 9.0});
  for (const Column* source : {&a, &b}) {
    const auto taken = defer_all_valid_float64_take(*source, positions);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->storage().get_if<F64Gather>()->positions, positions.positions);
    const auto v = column_f64_slice(*taken);
    EXPECT_EQ(std::vector<double>(v->begin(), v->end()),
              (std::vector<double>{(source == &a ? 1.0 : 6.0), (source == &a ? 3.0 : 8.0), (source == &a ? 0.0 : 5.0)}));
  }
  EXPECT_EQ(panic_text([&] { defer_all_valid_float64_take(column_from_f64_values({1.0, 2.0, 3.0}), positions); }),
            "index out of bounds: the len is 3 but the index is 3");
  // No positions: any source takes them.
  const auto none = defer_all_valid_float64_take(column_from_f64_values({}), take_positions(share_vec<std::uint64_t>({})));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(column_len(*none), 0u);
}

TEST(DeferredTake, PositionsAreChecked) {
  const Column source = column_from_f64_values({1.0, 2.0, 3.0});
  EXPECT_EQ(panic_text([&] { defer_all_valid_float64_take(source, share_vec<std::uint64_t>({0, 3})); }),
            "index out of bounds: the len is 3 but the index is 3");
  // A window's rows end at its length even when the buffer goes on.
  const Column window = column_f64_window(share_vec<double>({0.0, 1.0, 2.0, 3.0}), 1, 2, nullptr);
  EXPECT_NE(panic_text([&] { defer_all_valid_float64_take(window, share_vec<std::uint64_t>({2})); }), "");
  EXPECT_NE(panic_text([&] {
              deferred_float64_take_storage(share_vec<double>({1.0}), 2, 0, take_positions(share_vec<std::uint64_t>({0})),
                                            FiniteHint::Unknown);
            }),
            "");
}

TEST(DeferredTake, FiniteFlagAndClone) {
  const Column finite = column_from_f64_vec_flagged({1.0, 2.0, 3.0}, false, true);
  const auto taken = defer_all_valid_float64_take(finite, share_vec<std::uint64_t>({2, 1, 0}));
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(column_finite_hint(*taken), FiniteHint::Finite);

  const Column infinite = column_from_f64_vec_flagged({1.0, std::numeric_limits<double>::infinity(), 3.0}, false, false);
  EXPECT_EQ(column_finite_hint(*defer_all_valid_float64_take(infinite, share_vec<std::uint64_t>({1, 0, 2}))),
            FiniteHint::NotFinite);
  // A take that may leave the infinite row out knows nothing yet.
  EXPECT_EQ(column_finite_hint(*defer_all_valid_float64_take(infinite, share_vec<std::uint64_t>({0, 2}))),
            FiniteHint::Unknown);

  const Column clone = column_clone(*taken);
  const auto* a = taken->storage().get_if<F64Gather>();
  const auto* b = clone.storage().get_if<F64Gather>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->data, b->data);
  EXPECT_EQ(a->positions, b->positions);
  EXPECT_EQ(column_finite_hint(clone), FiniteHint::Finite);
}

}  // namespace
