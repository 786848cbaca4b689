#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/sort/text_sort.h"
#include "parallel_test_support.h"
#include "types/dtype.h"

using namespace qv::columnar;
using namespace qv::columnar::testing;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::Scalar;

namespace {

using Perm = std::vector<std::uint64_t>;

Perm argsort(const std::vector<std::string>& texts, bool ascending) { return column_argsort_copy(texts, ascending); }

// The byte order of std::string (unsigned bytes, prefix first), stable.
Perm reference_text_order(const std::vector<std::string>& texts, bool ascending) {
  Perm p(texts.size());
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  std::stable_sort(p.begin(), p.end(), [&](std::uint64_t a, std::uint64_t b) {
    const int c = texts[a].compare(texts[b]);
    return ascending ? c < 0 : c > 0;
  });
  return p;
}

// Texts over a small alphabet with shared prefixes, equal texts and ended texts, so
// every bucket kind occurs.
std::vector<std::string> random_texts(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const std::string alphabet = "ab\xC3\xA9z\x01\xFF";
  std::vector<std::string> out(n);
  for (std::string& t : out) {
    const std::size_t len = rng() % 7;
    for (std::size_t i = 0; i < len; ++i) t.push_back(alphabet[rng() % alphabet.size()]);
  }
  return out;
}

TEST(TextSort, SmallListsBothDirections) {
  struct Case {
    std::vector<std::string> texts;
    Perm ascending;
    Perm descending;
  };
  const std::vector<Case> cases = {
      {{}, {}, {}},
      {{"only"}, {0}, {0}},
      {{"b", "a", "ab", ""}, {3, 1, 2, 0}, {0, 2, 1, 3}},
      {{"x", "y", "x"}, {0, 2, 1}, {1, 0, 2}},
      // Byte order is code point order: é (C3 A9) after z.
      {{"\xC3\xA9", "z"}, {1, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(argsort(c.texts, true), c.ascending);
    EXPECT_EQ(argsort(c.texts, false), c.descending);
  }
}

// Large enough ranges take radix steps; the reference is a plain stable sort.
TEST(TextSort, RadixStepsMatchAReference) {
  const std::vector<std::string> texts = random_texts(5000, 1);
  for (const bool asc : {true, false}) EXPECT_EQ(argsort(texts, asc), reference_text_order(texts, asc)) << asc;

  // 100 copies of one text: the identity in both directions.
  const std::vector<std::string> same(100, "same");
  Perm identity(100);
  std::iota(identity.begin(), identity.end(), std::uint64_t{0});
  EXPECT_EQ(argsort(same, true), identity);
  EXPECT_EQ(argsort(same, false), identity);
}

// Prefixes longer than the radix depth limit end in the comparison sort; on a worker
// thread this also shows that the depth does not grow the stack.
TEST(TextSort, LongSharedPrefixes) {
  std::vector<std::string> texts;
  const std::string prefix(3000, 'p');
  for (int i = 0; i < 120; ++i) {
    std::string t = prefix + std::to_string((i * 37) % 50);
    if (i % 7 == 0) t = prefix.substr(0, 1500 + i);
    texts.push_back(std::move(t));
  }
  Perm asc, desc;
  std::thread([&] {
    asc = argsort(texts, true);
    desc = argsort(texts, false);
  }).join();
  EXPECT_EQ(asc, reference_text_order(texts, true));
  EXPECT_EQ(desc, reference_text_order(texts, false));
}

TEST(TextSort, SerialAndParallelAgree) {
  qv::columnar::testing::ParallelGuard workers(4);
  for (const std::uint64_t n : {kTextParallelMinTexts - 1, kTextParallelMinTexts}) {
    const std::vector<std::string> texts = random_texts(n, n);
    for (const bool asc : {true, false}) EXPECT_EQ(argsort(texts, asc), reference_text_order(texts, asc)) << n << asc;
  }
  // Only the larger list starts workers.
  const std::vector<std::string> small = random_texts(kTextParallelMinTexts - 1, 9);
  const std::vector<std::string> large = random_texts(kTextParallelMinTexts, 9);
  ThreadStartGuard no_threads(0);
  EXPECT_EQ(panic_text([&] { argsort(small, true); }), "");
  EXPECT_TRUE(starts_with(panic_text([&] { argsort(large, true); }), "failed to spawn thread"));
}

// One shared byte at the top level moves the parallel step one byte deeper.
TEST(TextSort, ParallelDescendsSharedPrefix) {
  WorkerCountGuard workers(3);
  std::vector<std::string> texts = random_texts(kTextParallelMinTexts + 500, 4);
  for (std::string& t : texts) t = "common/" + t;
  for (const bool asc : {true, false}) EXPECT_EQ(argsort(texts, asc), reference_text_order(texts, asc)) << asc;
}

TEST(TextSort, RangeChecks) {
  const std::vector<std::string_view> texts = {"a", "b"};
  Perm positions = {0, 1};
  Perm scratch(2);
  EXPECT_NE(panic_text([&] { text_radix_sort_range(texts, positions, scratch, 0, 3, 0, true); }), "");
  EXPECT_NE(panic_text([&] { text_radix_sort_range(texts, positions, scratch, 2, 1, 0, true); }), "");
  Perm bad = {0, 5};
  EXPECT_EQ(panic_text([&] { text_radix_sort_range(texts, bad, scratch, 0, 2, 0, true); }),
            "index out of bounds: the len is 2 but the index is 5");
}

TEST(TextSort, ColumnTexts) {
  const Column buffer = column_from_utf8_buffer({'h', 'i', 'y', 'o'}, {0, 2, 2, 4});
  const auto slices = column_utf8_slices(buffer);
  ASSERT_TRUE(slices.has_value());
  EXPECT_EQ(*slices, (std::vector<std::string_view>{"hi", "", "yo"}));

  const Column values = column_new(DType(DTypeKind::Utf8), {Scalar::utf8("x"), Scalar::utf8("w")});
  EXPECT_EQ(column_utf8_slices(values), (std::vector<std::string_view>{"x", "w"}));

  EXPECT_FALSE(column_utf8_slices(column_new(DType(DTypeKind::Utf8), {Scalar::utf8("x"), Scalar::null()})));
  EXPECT_FALSE(column_utf8_slices(column_object_from_scalars({Scalar::utf8("x"), Scalar::int64(1)})));
  EXPECT_FALSE(column_utf8_slices(column_from_i64_values({1})));
}

TEST(TextSort, BackingWithOwnMask) {
  WordVec words = {0b1010};
  const ValidityMask mask = validity_from_words(words, 4);
  // Rows past the mask's end count as missing.
  EXPECT_EQ(mask_valid_positions(mask, 6), (Perm{1, 3}));
  Perm out = {9};
  append_missing_positions(out, mask, 6);
  EXPECT_EQ(out, (Perm{9, 0, 2, 4, 5}));

  const std::vector<char> bytes = {'a', 'b', 'c'};
  const std::vector<std::uint64_t> offsets = {0, 1, 3};
  EXPECT_EQ(utf8_backing_slices(bytes, offsets, Perm{1, 0}), (std::vector<std::string_view>{"bc", "a"}));
  EXPECT_NE(panic_text([&] { utf8_backing_slices(bytes, offsets, Perm{2}); }), "");
  const std::vector<std::uint64_t> past_end = {0, 4};
  EXPECT_NE(panic_text([&] { utf8_view_slices(bytes, past_end); }), "");
}

}  // namespace
