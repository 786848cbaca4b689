#include "frame/groupby/fast_grouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../frame_test_support.h"

namespace qv::frame {
namespace {
namespace fast_grouping_test_local {

using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::level_texts;
using testing::text_buffer;
using U64s = std::vector<std::uint64_t>;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A grouping built by hand: the struct is plain and these codings read only its keys,
// names, frame and sort flag.
FrameGrouping grouping_of(const DataFrame& frame, std::vector<std::string> keys, bool sort) {
  FrameGrouping g;
  for (const auto& k : keys) g.key_names.push_back(index::label_name_from_str(k));
  g.keys = std::move(keys);
  g.frame = &frame;
  g.sort = sort;
  return g;
}

// Texts held as loose values.
Column loose_texts(const std::vector<std::string>& texts) {
  std::vector<types::Scalar> values;
  for (const auto& t : texts) values.push_back(types::Scalar::utf8(t));
  return columnar::column_from_scalars(std::move(values));
}

std::string name_of(const Index& index) {
  return index.name() ? index::label_name_into_text(*index.name()) : std::string("<none>");
}

TEST(FastGroupingTest, SpanLimitIsSixteenSlotsPerRowCappedAtTwoToTheTwentyFour) {
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
      {0, 0}, {10, 160}, {1u << 20, 1u << 24}, {(1u << 20) + 1, 1u << 24}, {~std::uint64_t{0}, 1u << 24}};
  for (const auto& [rows, limit] : cases) EXPECT_EQ(dense_span_limit(rows), limit) << rows;
}

TEST(FastGroupingTest, MinimumAndSpanStopAtTheLimitWithoutOverflow) {
  struct Case {
    std::vector<std::int64_t> values;
    std::uint64_t limit;
    std::optional<std::pair<std::int64_t, std::uint64_t>> want;
  };
  const std::vector<Case> cases = {
      {{}, 160, std::nullopt},
      {{7}, 160, std::pair<std::int64_t, std::uint64_t>{7, 1}},
      {{0, 159, 3}, 160, std::pair<std::int64_t, std::uint64_t>{0, 160}},
      {{0, 160, 3}, 160, std::nullopt},
      {{-5, -1, -9}, 9, std::pair<std::int64_t, std::uint64_t>{-9, 9}},
      {{0, std::int64_t{1} << 40}, 1u << 24, std::nullopt},
      // The full 64-bit range is 2^64 slots: must not wrap into a small span.
      {{kMin, kMax}, 1u << 24, std::nullopt},
      {{kMax, kMin}, ~std::uint64_t{0}, std::nullopt},
      {{kMin, kMin + 3, kMin + 1}, 16, std::pair<std::int64_t, std::uint64_t>{kMin, 4}},
      {{kMax - 2, kMax}, 16, std::pair<std::int64_t, std::uint64_t>{kMax - 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(i64_key_min_span(c.values, c.limit), c.want) << ::testing::PrintToString(c.values);

  // A wide value late in the column is still seen, in a later block or the last partial one.
  for (const std::size_t at : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{9000}}) {
    std::vector<std::int64_t> values(9001, 3);
    values[at] = 1000;
    EXPECT_EQ(i64_key_min_span(values, 500), std::nullopt) << at;
  }
}

std::span<const std::int64_t> key_values(const DataFrame& f, const char* name) {
  return *columnar::column_i64_slice(column_store_column(f.store, name));
}

TEST(FastGroupingTest, OneInt64KeyNumbersGroupsByFirstRowAndOrdersByValue) {
  struct Case {
    std::vector<std::int64_t> keys;
    bool sort;
    U64s ids;
    U64s order;
    std::vector<std::string> index;
  };
  const std::vector<Case> cases = {
      {{7, 5, 7, 9}, false, {0, 1, 0, 2}, {0, 1, 2}, {"7", "5", "9"}},
      {{7, 5, 7, 9}, true, {0, 1, 0, 2}, {1, 0, 2}, {"5", "7", "9"}},
      {{-1, -3, -1, -2}, true, {0, 1, 0, 2}, {1, 2, 0}, {"-3", "-2", "-1"}},
      {{kMin + 2, kMin, kMin + 2}, true, {0, 1, 0}, {1, 0}, {std::to_string(kMin), std::to_string(kMin + 2)}},
      {{kMax, kMax - 1}, true, {0, 1}, {1, 0}, {std::to_string(kMax - 1), std::to_string(kMax)}},
  };
  for (const auto& c : cases) {
    const DataFrame f = frame_of({{"k", ints(c.keys)}});
    const auto span = i64_key_min_span(key_values(f, "k"), dense_span_limit(c.keys.size()));
    ASSERT_TRUE(span.has_value());
    const FastGrouping g = dense_key_grouping(grouping_of(f, {"k"}, c.sort), key_values(f, "k"), span->first, span->second);
    EXPECT_EQ(g.ids, c.ids);
    EXPECT_EQ(g.order, c.order);
    EXPECT_EQ(g.group_count, c.order.size());
    ASSERT_TRUE(g.index.has_value());
    EXPECT_EQ(index_texts(*g.index), c.index);
    EXPECT_EQ(name_of(*g.index), "k");
  }
}

TEST(FastGroupingTest, OneTextKeyFromBufferOrLooseValues) {
  for (const bool buffer : {true, false}) {
    const std::vector<std::string> texts = {"b", "a", "b", "", "\xc3\xa9", "B"};
    const DataFrame f = frame_of({{"t", buffer ? text_buffer(texts) : loose_texts(texts)}});
    ASSERT_EQ(columnar::column_utf8_view(column_store_column(f.store, "t")).has_value(), buffer);
    const Column& key = column_store_column(f.store, "t");
    const FastGrouping plain = text_key_grouping(grouping_of(f, {"t"}, false), key);
    EXPECT_EQ(plain.ids, (U64s{0, 1, 0, 2, 3, 4}));
    EXPECT_EQ(plain.order, (U64s{0, 1, 2, 3, 4}));
    EXPECT_EQ(index_texts(*plain.index), (std::vector<std::string>{"b", "a", "", "\xc3\xa9", "B"}));
    const FastGrouping sorted = text_key_grouping(grouping_of(f, {"t"}, true), key);
    EXPECT_EQ(sorted.ids, plain.ids);
    // Bytewise: "" < "B" < "a" < "b" < "é".
    EXPECT_EQ(sorted.order, (U64s{2, 4, 1, 0, 3}));
    EXPECT_EQ(index_texts(*sorted.index), (std::vector<std::string>{"", "B", "a", "b", "\xc3\xa9"}));
    EXPECT_EQ(name_of(*sorted.index), "t");
  }
}

TEST(FastGroupingTest, SeveralInt64KeysCodeInOneTableOrDecline) {
  const DataFrame f = frame_of({{"a", ints({1, 0, 1, 0, 1})}, {"b", ints({-2, 5, -2, -2, 5})}});
  for (const bool sort : {false, true}) {
    const auto g = dense_multi_key_grouping(grouping_of(f, {"a", "b"}, sort));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->ids, (U64s{0, 1, 0, 2, 3}));
    EXPECT_EQ(g->group_count, 4u);
    EXPECT_EQ(g->key_values, (std::vector<std::vector<std::int64_t>>{{1, -2}, {0, 5}, {0, -2}, {1, 5}}));
    EXPECT_EQ(g->order, (sort ? U64s{2, 1, 0, 3} : U64s{0, 1, 2, 3}));
    const auto [index, mi] = dense_multi_key_index(grouping_of(f, {"a", "b"}, sort), *g);
    EXPECT_EQ(index_texts(index), sort ? (std::vector<std::string>{"0|-2", "0|5", "1|-2", "1|5"})
                                       : (std::vector<std::string>{"1|-2", "0|5", "0|-2", "1|5"}));
    EXPECT_EQ(level_texts(mi, 0), sort ? (std::vector<std::string>{"0", "0", "1", "1"})
                                       : (std::vector<std::string>{"1", "0", "0", "1"}));
    EXPECT_EQ(level_texts(mi, 1), sort ? (std::vector<std::string>{"-2", "5", "-2", "5"})
                                       : (std::vector<std::string>{"-2", "5", "-2", "5"}));
    ASSERT_EQ(mi.names.size(), 2u);
    EXPECT_EQ(index::label_name_into_text(*mi.names[1]), "b");
  }

  struct Decline {
    const char* what;
    DataFrame frame;
    std::vector<std::string> keys;
  };
  const std::vector<Decline> declines = {
      // Spans 6 and 6 make 36 slots over 2 rows, past 16 x 2.
      {"span product", frame_of({{"a", ints({0, 5})}, {"b", ints({0, 5})}}), {"a", "b"}},
      {"no rows", frame_of({{"a", ints({})}, {"b", ints({})}}), {"a", "b"}},
      {"one key", frame_of({{"a", ints({1, 2})}}), {"a"}},
      {"text key", frame_of({{"a", ints({1, 2})}, {"b", loose_texts({"x", "y"})}}), {"a", "b"}},
      {"float key", frame_of({{"a", ints({1, 2})}, {"b", columnar::column_from_f64_vec({1.0, 2.0})}}), {"a", "b"}},
      {"full range", frame_of({{"a", ints({kMin, kMax})}, {"b", ints({0, 0})}}), {"a", "b"}},
  };
  for (const auto& d : declines)
    EXPECT_FALSE(dense_multi_key_grouping(grouping_of(d.frame, d.keys, true)).has_value()) << d.what;
  // Spans 4 x 4 = 16 fit the 32 slots of 2 rows.
  const DataFrame fits = frame_of({{"a", ints({0, 3})}, {"b", ints({0, 3})}});
  EXPECT_TRUE(dense_multi_key_grouping(grouping_of(fits, {"a", "b"}, true)).has_value());
}

TEST(FastGroupingTest, Int64AndTextKeysCodeTextsInByteOrder) {
  for (const bool buffer : {true, false}) {
    const std::vector<std::string> texts = {"b", "a", "b"};
    const DataFrame f = frame_of({{"n", ints({1, 1, 0})}, {"t", buffer ? text_buffer(texts) : loose_texts(texts)}});
    for (const bool sort : {false, true}) {
      const auto g = encoded_multi_key_grouping(grouping_of(f, {"n", "t"}, sort));
      ASSERT_TRUE(g.has_value());
      EXPECT_EQ(g->ids, (U64s{0, 1, 2}));
      EXPECT_EQ(g->key_count, 2u);
      EXPECT_EQ(g->order, (sort ? U64s{2, 1, 0} : U64s{0, 1, 2}));
      const auto [index, mi] = encoded_multi_key_index(grouping_of(f, {"n", "t"}, sort), *g);
      if (sort) {
        EXPECT_EQ(index_texts(index), (std::vector<std::string>{"0|b", "1|a", "1|b"}));
        EXPECT_EQ(level_texts(mi, 0), (std::vector<std::string>{"0", "1", "1"}));
        EXPECT_EQ(level_texts(mi, 1), (std::vector<std::string>{"b", "a", "b"}));
        EXPECT_EQ(index::label_name_into_text(*mi.names[0]), "n");
      }
    }
  }
  const DataFrame ints_only = frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}});
  EXPECT_FALSE(encoded_multi_key_grouping(grouping_of(ints_only, {"a", "b"}, true)).has_value());
  const DataFrame wide = frame_of({{"a", ints({0, 99, 5})}, {"b", loose_texts({"x", "y", "x"})}});
  EXPECT_FALSE(encoded_multi_key_grouping(grouping_of(wide, {"a", "b"}, true)).has_value());
  const DataFrame missing = frame_of(
      {{"a", ints({0, 1})}, {"b", columnar::column_from_scalars({types::Scalar::utf8("x"), types::Scalar::null()})}});
  EXPECT_FALSE(encoded_multi_key_grouping(grouping_of(missing, {"a", "b"}, true)).has_value());
  const DataFrame mixed = frame_of(
      {{"a", ints({0, 1})}, {"b", columnar::column_from_scalars({types::Scalar::utf8("x"), types::Scalar::int64(1)})}});
  EXPECT_FALSE(encoded_multi_key_grouping(grouping_of(mixed, {"a", "b"}, true)).has_value());
}

// Sorted output order must be ascending by key tuple whether the table is walked (few
// slots per group) or the group codes are sorted (many).
TEST(FastGroupingTest, SortedOrderIsTupleOrderForDenseAndSparseTables) {
  std::mt19937_64 rng(25);
  for (int round = 0; round < 60; ++round) {
    const std::size_t rows = 1 + rng() % 40;
    const std::int64_t spread = 1 + static_cast<std::int64_t>(rng() % (round % 2 ? 3 : 20));
    std::vector<std::int64_t> a(rows);
    std::vector<std::string> t(rows);
    for (std::size_t i = 0; i < rows; ++i) {
      a[i] = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(spread)) - 1;
      t[i] = std::string(1, static_cast<char>('a' + rng() % 3));
    }
    const DataFrame f = frame_of({{"t", text_buffer(t)}, {"a", ints(a)}});
    const auto g = encoded_multi_key_grouping(grouping_of(f, {"t", "a"}, true));
    if (!g) continue;
    std::map<std::pair<std::string, std::int64_t>, std::uint64_t> first_id;
    for (std::size_t i = 0; i < rows; ++i) {
      const auto [it, fresh] = first_id.try_emplace({t[i], a[i]}, g->ids[i]);
      EXPECT_EQ(it->second, g->ids[i]);
    }
    U64s want;
    for (const auto& [key, id] : first_id) want.push_back(id);
    EXPECT_EQ(g->order, want) << round;
  }
}

}  // namespace fast_grouping_test_local
}  // namespace
}  // namespace qv::frame
