#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <thread>

#include "column_test_support.h"
#include "columnar/storage/validity.h"
#include "types/error.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::columnar::testing::runs_mask;
using qv::types::Scalar;

namespace {
std::vector<bool> rows_of(const ValidityMask& m) {
  std::vector<bool> out;
  for (std::uint64_t i = 0; i < m.len(); ++i) out.push_back(validity_is_valid(m, i));
  return out;
}
}  // namespace

TEST(Validity, FormsAndCounts) {
  for (const ValidityMask& m : {validity_new_all_valid(0), validity_from_words({}, 0)}) {
    EXPECT_TRUE(validity_all_valid(m));
    EXPECT_EQ(validity_count_valid(m), 0u);
    EXPECT_EQ(validity_count_invalid(m), 0u);
  }
  ValidityMask full = validity_from_words({~0ULL, ~0ULL, 3}, 130);
  EXPECT_TRUE(full.is_all_valid_form());
  ValidityMask dirty = validity_from_words({~0ULL, ~0ULL, 7}, 130);
  EXPECT_FALSE(dirty.is_all_valid_form());
  EXPECT_FALSE(validity_all_valid(dirty));
  EXPECT_EQ(validity_count_valid(dirty), 130u);
  ValidityMask extra = validity_from_words({~0ULL, ~0ULL}, 64);
  EXPECT_FALSE(validity_all_valid(extra));
  for (const ValidityMask& m : {full, dirty, runs_mask({{0, 1}}, 5), validity_new_all_invalid(3)})
    EXPECT_FALSE(validity_is_valid(m, m.len()));
}

TEST(Validity, RunForm) {
  ValidityMask m = runs_mask({{2, 3}, {10, 1}}, 12);
  EXPECT_EQ(rows_of(m), (std::vector<bool>{1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(validity_count_valid(m), 8u);
  EXPECT_EQ(validity_count_invalid(m), 4u);
  ValidityMask s = validity_slice(m, 3, 5);
  EXPECT_FALSE(s.has_runs());
  EXPECT_EQ(rows_of(s), (std::vector<bool>{0, 0, 1, 1, 1}));
  EXPECT_TRUE(runs_mask({}, 5).is_all_valid_form());
  EXPECT_FALSE(validity_all_valid(runs_mask({{1, 0}}, 5)));
}

TEST(Validity, SetIsCopyOnWrite) {
  ValidityMask m = validity_new_all_valid(70);
  validity_set(m, 3, true);
  EXPECT_TRUE(m.is_all_valid_form());
  validity_set(m, 3, false);
  ASSERT_EQ(m.words().size(), 2u);
  EXPECT_EQ(m.words()[0], ~0ULL & ~(1ULL << 3));
  EXPECT_EQ(m.words()[1], (1ULL << 6) - 1);
  ValidityMask shared = m;
  validity_set(m, 5, false);
  EXPECT_TRUE(validity_is_valid(shared, 5));
  EXPECT_FALSE(validity_is_valid(m, 5));
}

TEST(Validity, SlicesAcrossWords) {
  std::vector<bool> rows(130, true);
  rows[63] = false;
  rows[100] = false;
  ValidityMask m = mask_of(rows);
  EXPECT_EQ(rows_of(validity_slice(m, 63, 2)), (std::vector<bool>{0, 1}));
  EXPECT_EQ(validity_slice(m, 200, 3).len(), 0u);
  ValidityMask tail = validity_slice(m, 101, 29);
  EXPECT_TRUE(tail.is_all_valid_form());
  EXPECT_EQ(tail.len(), 29u);
}

TEST(Validity, StridedTakes) {
  std::vector<bool> rows;
  for (int i = 0; i < 150; ++i) rows.push_back(i % 3 != 0);
  ValidityMask m = mask_of(rows);
  for (std::uint64_t count : {1u, 10u, 64u, 65u, 128u, 130u}) {
    const std::uint64_t start = count - 1 + 7;
    ValidityMask rev = validity_take_strided(m, start, -1, count);
    ASSERT_EQ(rev.len(), count);
    for (std::uint64_t k = 0; k < count; ++k) EXPECT_EQ(validity_is_valid(rev, k), rows[start - k]) << count;
  }
  ValidityMask aligned = validity_take_strided(m, 127, -1, 64);  // low = 64, word aligned
  for (std::uint64_t k = 0; k < 64; ++k) EXPECT_EQ(validity_is_valid(aligned, k), rows[127 - k]);
  ValidityMask two = validity_take_strided(m, 1, 2, 20);
  for (std::uint64_t k = 0; k < 20; ++k) EXPECT_EQ(validity_is_valid(two, k), rows[1 + 2 * k]);
  EXPECT_THROW(validity_take_strided(m, 0, 1000, 3), qv::Panic);
}

TEST(Validity, AndAndOrInto) {
  ValidityMask a = mask_of({1, 0, 1, 1, 0, 1, 1, 1, 1, 0});
  ValidityMask b = validity_new_all_valid(7);
  ValidityMask ab = validity_and(a, b);
  EXPECT_EQ(rows_of(ab), (std::vector<bool>{1, 0, 1, 1, 0, 1, 1}));
  ValidityMask c = mask_of({1, 1, 0, 1, 1, 1, 1});
  EXPECT_EQ(rows_of(validity_and(a, c)), (std::vector<bool>{1, 0, 0, 1, 0, 1, 1}));
  WordVec dest(2, 0);
  validity_or_into_words(validity_new_all_valid(3), dest, 62);
  EXPECT_EQ(dest[0], 3ULL << 62);
  EXPECT_EQ(dest[1], 1ULL);
  WordVec short_dest(1, 0);
  EXPECT_THROW(validity_or_into_words(validity_new_all_valid(70), short_dest, 0), qv::Panic);
}

TEST(Validity, FromValues) {
  std::vector<Scalar> values = {Scalar::null(), Scalar::float64(std::nan("")), Scalar::datetime64(qv::types::kNaT),
                                Scalar::utf8("x"), Scalar::float64(1.0), Scalar::timedelta64(qv::types::kNaT)};
  EXPECT_EQ(rows_of(validity_from_scalars(values)), (std::vector<bool>{0, 0, 0, 1, 1, 0}));
  std::vector<double> f(70, 1.0);
  EXPECT_TRUE(validity_from_f64_not_nan(f).is_all_valid_form());
  f[69] = std::nan("");
  ValidityMask m = validity_from_f64_not_nan(f);
  EXPECT_EQ(validity_count_invalid(m), 1u);
  EXPECT_FALSE(validity_is_valid(m, 69));
}

// A reader on another thread drops its copy, then the owner writes. Nothing orders the
// reader's last reads before the write except the sharing decision itself (the flag is
// relaxed on purpose), so a decision taken from the reference count races them; run
// under ThreadSanitizer. The reader's copy never sees a write made after it was taken.
TEST(Validity, ConcurrentCopyAndWrite) {
  constexpr std::uint64_t kRows = 256;
  for (int round = 0; round < 50; ++round) {
    ValidityMask owner = validity_new_all_invalid(kRows);
    ValidityMask copy = owner;
    std::atomic<bool> dropped{false};
    std::uint64_t seen = 0;
    std::thread reader([c = std::move(copy), &seen, &dropped]() mutable {
      for (std::uint64_t i = 0; i < kRows; ++i) seen += validity_is_valid(c, i);
      c = ValidityMask();
      dropped.store(true, std::memory_order_relaxed);
    });
    while (!dropped.load(std::memory_order_relaxed)) std::this_thread::yield();
    for (std::uint64_t i = 0; i < kRows; ++i) validity_set(owner, i, true);
    reader.join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(validity_count_valid(owner), kRows);
  }
}
