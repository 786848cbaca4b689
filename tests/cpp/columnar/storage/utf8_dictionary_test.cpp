#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/utf8_dictionary.h"
#include "parallel_test_support.h"

using namespace qv::columnar;
using qv::columnar::testing::panic_text;

namespace {

// A contiguous text buffer with offsets, optionally starting `lead` bytes in.
struct TextRows {
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets;

  explicit TextRows(const std::vector<std::string>& rows, std::string lead = "") {
    bytes.assign(lead.begin(), lead.end());
    offsets.push_back(bytes.size());
    for (const std::string& r : rows) {
      bytes.insert(bytes.end(), r.begin(), r.end());
      offsets.push_back(bytes.size());
    }
  }
};

struct Decoded {
  std::vector<std::uint64_t> codes;
  std::string unique_bytes;
  std::vector<std::uint64_t> unique_offsets;
  bool operator==(const Decoded&) const = default;
};

Decoded decode(const Utf8Dictionary& d) {
  return {*d.codes, std::string(d.unique_bytes->begin(), d.unique_bytes->end()), *d.unique_offsets};
}

Decoded dictionary_of(const std::vector<std::string>& rows, std::string lead = "") {
  const TextRows t(rows, std::move(lead));
  return decode(utf8_dictionary_codes(t.bytes, t.offsets));
}

// First-appearance codes computed the obvious way.
Decoded reference_dictionary(const std::vector<std::string>& rows) {
  Decoded d;
  d.unique_offsets.push_back(0);
  std::map<std::string, std::uint64_t> seen;
  for (const std::string& r : rows) {
    auto [it, inserted] = seen.emplace(r, seen.size());
    if (inserted) {
      d.unique_bytes += r;
      d.unique_offsets.push_back(d.unique_bytes.size());
    }
    d.codes.push_back(it->second);
  }
  return d;
}

std::optional<CounterPattern> pattern_of(const std::vector<std::string>& rows, std::uint64_t width) {
  const TextRows t(rows);
  return utf8_counter_pattern(t.bytes, t.offsets, width);
}

bool same_pattern(const std::optional<CounterPattern>& got, const std::optional<CounterPattern>& want) {
  if (!got || !want) return got.has_value() == want.has_value();
  return got->prefix_len == want->prefix_len && got->digits == want->digits && got->first == want->first;
}

}  // namespace

TEST(Utf8Dictionary, CodesInFirstAppearanceOrder) {
  // b, a, b, c: every row one byte, the fixed-width path.
  EXPECT_EQ(dictionary_of({"b", "a", "b", "c"}), (Decoded{{0, 1, 0, 2}, "bac", {0, 1, 2, 3}}));
  // ab, c, ab: unequal widths, the general path.
  EXPECT_EQ(dictionary_of({"ab", "c", "ab"}), (Decoded{{0, 1, 0}, "abc", {0, 2, 3}}));
  // Empty strings are rows like any other.
  EXPECT_EQ(dictionary_of({"", "x", "", "x"}), (Decoded{{0, 1, 0, 1}, "x", {0, 0, 1}}));
  EXPECT_EQ(dictionary_of({}), (Decoded{{}, "", {0}}));
  const std::vector<char> none;
  EXPECT_EQ(decode(utf8_dictionary_codes(none, std::vector<std::uint64_t>{})), (Decoded{{}, "", {0}}));
}

// Fixed-width keys are whole rows: bytes that differ only in order, in zero bytes or
// in high bytes must stay distinct at every width up to 16 and past it.
TEST(Utf8Dictionary, FixedWidthKeysMatchTheGeneralPath) {
  for (std::size_t w : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
    std::vector<std::string> rows;
    std::mt19937_64 rng(w);
    const std::string alphabet = std::string("ab\xc3\xa9", 4) + std::string(1, '\0');
    for (int i = 0; i < 300; ++i) {
      std::string r;
      for (std::size_t j = 0; j < w; ++j) r += alphabet[rng() % (i < 150 ? 2 : alphabet.size())];
      rows.push_back(r);
    }
    rows.push_back(std::string(w, '\0'));
    rows.push_back(std::string(w - 1, '\0') + "a");
    rows.push_back("a" + std::string(w - 1, '\0'));
    const Decoded want = reference_dictionary(rows);
    EXPECT_EQ(dictionary_of(rows), want) << "width " << w;
    // The same rows at a non-zero starting offset take the general path.
    EXPECT_EQ(dictionary_of(rows, "zz"), want) << "width " << w;
  }
}

TEST(Utf8Dictionary, BrokenOffsetsPanic) {
  const std::vector<char> bytes{'a', 'b', 'c'};
  EXPECT_EQ(panic_text([&] { utf8_dictionary_codes(bytes, std::vector<std::uint64_t>{0, 2, 1, 3}); }),
            "utf8 row 1 spans 2..1 outside a buffer of 3 bytes");
  EXPECT_EQ(panic_text([&] { utf8_dictionary_codes(bytes, std::vector<std::uint64_t>{0, 1, 4}); }),
            "utf8 row 1 spans 1..4 outside a buffer of 3 bytes");
  EXPECT_EQ(panic_text([&] { utf8_counter_pattern(bytes, std::vector<std::uint64_t>{0, 5}, 5); }),
            "utf8 row 0 spans 0..5 outside a buffer of 3 bytes");
}

TEST(Utf8CounterPattern, AcceptsAndRejects) {
  struct Case {
    std::vector<std::string> rows;
    std::uint64_t width;
    std::optional<CounterPattern> want;
  };
  const std::vector<Case> cases = {
      // the backward scan stops at '-', so the 'd' is prefix
      {{"id-00a", "id-00b", "id-00c"}, 6, CounterPattern{3, 3, 10}},
      {{"id-009", "id-00a"}, 6, CounterPattern{3, 3, 9}},
      {{"id-009", "id-010"}, 6, std::nullopt},  // hex 10 is 16
      {{"id-009", "id-00A"}, 6, std::nullopt},  // uppercase never matches
      {{"id-00A"}, 6, std::nullopt},
      {{"id-009", "ix-00a"}, 6, std::nullopt},  // another prefix
      {{"id-009", "id-0a"}, 6, std::nullopt},   // another length
      {{"id-009", "id-00a", "id-00a"}, 6, std::nullopt},
      {{"id-00b", "id-00a"}, 6, std::nullopt},  // counts up only
      {{"abc"}, 3, std::nullopt},               // the whole row is digits
      {{"x1"}, 2, CounterPattern{1, 1, 1}},
      {{"x-"}, 2, std::nullopt},                // no digit ends the row
      {{""}, 1, std::nullopt},
      {{}, 2, std::nullopt},
      {{"x1"}, 0, std::nullopt},
      {{"x1"}, 65, std::nullopt},
      {{"r:ff", "r:g0"}, 4, std::nullopt},
      {{"r:0ff", "r:100"}, 5, CounterPattern{2, 3, 255}},
      // a width at or below the prefix length is outside the caller's guarantee
      {{"abc-1", "ab"}, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& r : c.rows) label += r + " ";
    EXPECT_TRUE(same_pattern(pattern_of(c.rows, c.width), c.want)) << label << "width " << c.width;
  }
}

TEST(Utf8CounterPattern, WidthAndValueLimits) {
  // 64 bytes wide is allowed: a 60-byte prefix and 4 digits.
  const std::string prefix(60, 'p');
  EXPECT_TRUE(same_pattern(pattern_of({prefix + "0fff", prefix + "1000", prefix + "1001"}, 64),
                           CounterPattern{60, 4, 0xfff}));
  EXPECT_FALSE(pattern_of({prefix + "p0fff", prefix + "p1000"}, 65).has_value());

  // 2^60 - 1 may still take a digit (up to 2^64 - 1); 2^60 may not.
  const std::string max_digits = "0" + std::string(16, 'f');  // 2^64 - 1
  EXPECT_TRUE(same_pattern(pattern_of({"x" + max_digits}, 18), CounterPattern{1, 17, ~std::uint64_t{0}}));
  EXPECT_FALSE(pattern_of({"x1" + std::string(16, '0')}, 18).has_value());
  // The next row would be 2^64: it must not wrap to 0.
  EXPECT_FALSE(pattern_of({"x" + max_digits, "x" + std::string(17, '0')}, 18).has_value());
  // Leading zeros are digits, not an overflow.
  EXPECT_TRUE(same_pattern(pattern_of({"x" + std::string(40, '0') + "1", "x" + std::string(40, '0') + "2"}, 42),
                           CounterPattern{1, 41, 1}));
}

TEST(Utf8CounterPattern, LongColumnAndWindowedOffsets) {
  std::vector<std::string> rows;
  for (int i = 0; i < 5000; ++i) rows.push_back(fmt::format("key_{:05x}", 0x1f0 + i));
  const TextRows t(rows, "lead");
  EXPECT_TRUE(same_pattern(utf8_counter_pattern(t.bytes, t.offsets, 9), CounterPattern{4, 5, 0x1f0}));
  rows[4321] = "key_zzzzz";
  const TextRows broken(rows);
  EXPECT_FALSE(utf8_counter_pattern(broken.bytes, broken.offsets, 9).has_value());
}
