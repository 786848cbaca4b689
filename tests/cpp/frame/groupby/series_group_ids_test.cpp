// Dense ids of a key: one per row by first appearance, from every fast storage path,
// computed once per grouping and always the grouping of the keyed road.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "columnar/storage/utf8_dictionary.h"
#include "series_groupby_test_support.h"

namespace qv::frame::testing {
namespace {
namespace series_group_ids_test_local {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kDay = 86'400'000'000'000;

// A text buffer whose stored dictionary is the one given (codes per row, entries).
Column text_with_dictionary(const std::vector<std::string>& rows, std::vector<std::uint64_t> codes,
                            const std::vector<std::string>& entries) {
  Column column = text_buffer(rows);
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets{0};
  for (const auto& t : entries) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    offsets.push_back(bytes.size());
  }
  const auto* buffer = column.storage().get_if<columnar::Utf8Buffer>();
  EXPECT_NE(buffer, nullptr);
  buffer->facts->dictionary.set(columnar::Utf8Dictionary{columnar::share_vec(std::move(codes)),
                                                         columnar::share_vec(std::move(bytes)),
                                                         columnar::share_vec(std::move(offsets))});
  return column;
}

// Ids equal to the group number factorize_series_key gives each row.
void expect_same_grouping(const SeriesGrouping& g, const char* what) {
  const auto ids = series_key_group_ids(g);
  ASSERT_TRUE(ids.has_value()) << what;
  const SeriesGroupKeys keys = factorize_series_key(g);
  ASSERT_EQ(ids->groups, keys.group_count()) << what;
  std::vector<std::uint64_t> expected(columnar::column_len(g.key.values), std::numeric_limits<std::uint64_t>::max());
  for (std::uint64_t k = 0; k < keys.group_count(); ++k)
    for (const auto row : keys.rows_of(keys.keys[k])) expected[row] = k;
  EXPECT_EQ(*ids->ids, expected) << what;
  EXPECT_EQ(ids->len, expected.size()) << what;
}

}  // namespace series_group_ids_test_local
}  // namespace

TEST(SeriesGroupIds, EachPathNumbersGroupsByFirstAppearance) {
  using namespace series_group_ids_test_local;
  struct Case {
    const char* what;
    Column key;
    const char* ids;
  };
  const Case cases[] = {
      {"int64 direct", ints({5, 3, 5, 9}), "0,1,0,2/3"},
      {"first appearance, not sorted", ints({3, 1, 3, 2}), "0,1,0,2/3"},
      {"int64 beyond the direct table", ints({0, 1'000'000'000'000, 0}), "0,1,0/2"},
      {"int64 smallest value", ints({kMin, 0, kMin, 1'000'000'000'000'000}), "0,1,0,2/3"},
      {"smallest value not first", ints({4, kMin, 4, kMin}), "0,1,0,1/2"},
      {"int64 empty", ints({}), "/0"},
      {"int64 with a missing row", nullable_ints({1, std::nullopt}), "none"},
      {"float", column_from_f64_vec({1.0, 1.0}), "none"},
      {"categorical", categorical({2, 0, 2}, texts_as_scalars({"x", "y", "z"})), "0,1,0/2"},
      {"categorical, equal categories share", categorical({1, 0, 1}, texts_as_scalars({"a", "a"})), "0,0,0/1"},
      {"categorical with -1", categorical({0, -1}, texts_as_scalars({"x"})), "none"},
      {"text buffer", text_buffer({"b", "a", "b"}), "0,1,0/2"},
      {"text scalars", text_scalars({"b", "a", "b"}), "0,1,0/2"},
      {"text with a missing row",
       columnar::column_new(types::DType(types::DTypeKind::Utf8), {Scalar::utf8("x"), Scalar::null()}), "none"},
      {"datetime", columnar::column_from_datetime_vec({kDay, 0, kDay}), "0,1,0/2"},
      {"datetime wide", columnar::column_from_datetime_vec({0, 1000 * kDay, 0}), "0,1,0/2"},
      {"datetime with NaT", columnar::column_from_datetime_vec({kDay, types::kNaT}), "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(ids_text(series_key_group_ids(grouping_of(c.key))), c.ids) << c.what;
}

TEST(SeriesGroupIds, DictionaryCodesAreRenumberedByFirstUse) {
  using namespace series_group_ids_test_local;
  // Rows x, y, x with a dictionary that lists y first and holds an entry no row uses.
  const Column key = text_with_dictionary({"x", "y", "x"}, {2, 0, 2}, {"y", "unused", "x"});
  const SeriesGrouping g = grouping_of(key);
  const auto ids = series_key_group_ids(g);
  EXPECT_EQ(ids_text(ids), "0,1,0/2");
  const auto labels = group_labels_from_ids(g.key, *ids->ids, ids->len, ids->groups);
  ASSERT_TRUE(labels.has_value());
  ASSERT_EQ(labels->size(), 2u);
  EXPECT_EQ((*labels)[0].as_utf8(), "x");
  EXPECT_EQ((*labels)[1].as_utf8(), "y");
}

TEST(SeriesGroupIds, EveryFastPathAgreesWithTheKeyedGroupingOnRandomKeys) {
  using namespace series_group_ids_test_local;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937_64 rng(seed);
    const std::uint64_t n = 200 + seed * 37;
    const auto pick = [&](std::uint64_t m) { return rng() % m; };
    std::vector<std::int64_t> small, wide, strided, with_min, stamps;
    std::vector<std::int32_t> codes;
    std::vector<std::string> texts;
    for (std::uint64_t i = 0; i < n; ++i) {
      small.push_back(static_cast<std::int64_t>(pick(50)) - 25);
      wide.push_back(static_cast<std::int64_t>(pick(40) * 25'000'000'000ULL));
      strided.push_back(static_cast<std::int64_t>(pick(64)) << 40);
      with_min.push_back(pick(5) == 0 ? kMin : static_cast<std::int64_t>(pick(1ULL << 62)) - (1LL << 61));
      stamps.push_back(static_cast<std::int64_t>(pick(30)) * kDay);
      codes.push_back(static_cast<std::int32_t>(pick(6)));
      texts.push_back("t" + std::to_string(pick(20)));
    }
    Column dictionary_text = text_buffer(texts);
    {
      const auto* b = dictionary_text.storage().get_if<columnar::Utf8Buffer>();
      ASSERT_NE(b, nullptr);
      b->facts->dictionary.set(columnar::utf8_dictionary_codes(*b->bytes, *b->offsets));
    }
    std::vector<std::int64_t> deltas(stamps);
    expect_same_grouping(grouping_of(ints(small)), "int64 direct");
    expect_same_grouping(grouping_of(ints(wide)), "int64 open addressing");
    expect_same_grouping(grouping_of(ints(strided)), "int64 strided");
    expect_same_grouping(grouping_of(ints(with_min)), "int64 with the smallest value");
    expect_same_grouping(grouping_of(categorical(codes, texts_as_scalars({"a", "b", "a", "c", "d", "b"}))),
                         "categorical");
    expect_same_grouping(grouping_of(text_buffer(texts)), "text buffer");
    expect_same_grouping(grouping_of(text_scalars(texts)), "text scalars");
    expect_same_grouping(grouping_of(dictionary_text), "dictionary text");
    expect_same_grouping(grouping_of(columnar::column_from_datetime_vec(stamps)), "datetime");
    expect_same_grouping(
        grouping_of(columnar::column_from_timedelta_vec_with_validity(deltas, columnar::validity_new_all_valid(n))),
        "timedelta");
  }
}

TEST(SeriesGroupIds, TheCellComputesOnceAndIsSharedByGroupingsOfOneKey) {
  const SeriesGrouping g = grouping_of(ints({0, 1'000'000'000'000, 0}));
  EXPECT_EQ(g.ids_cell->get(), nullptr);
  const auto& first = series_grouping_ids(g);
  ASSERT_TRUE(first.has_value());
  const SeriesGrouping again = grouping_of(ints({0, 1'000'000'000'000, 0}), g.ids_cell);
  const auto& second = series_grouping_ids(again);
  EXPECT_EQ(first->ids.get(), second->ids.get());
  // A key without a fast path keeps its answer: none.
  const SeriesGrouping floats = grouping_of(column_from_f64_vec({1.0}));
  EXPECT_FALSE(series_grouping_ids(floats).has_value());
  ASSERT_NE(floats.ids_cell->get(), nullptr);
}

TEST(SeriesGroupIds, DirectTableLimitAndSpanScan) {
  using namespace series_group_ids_test_local;
  EXPECT_EQ(series_direct_table_limit(3), 48u);
  EXPECT_EQ(series_direct_table_limit(1u << 20), 1u << 24);
  EXPECT_EQ(series_direct_table_limit(1u << 30), 1u << 24);
  const std::vector<std::int64_t> full{kMin, std::numeric_limits<std::int64_t>::max()};
  EXPECT_FALSE(series_i64_key_span(full, 1u << 24).has_value());
  const auto span = series_i64_key_span(std::vector<std::int64_t>{-3, 4, 0}, 48);
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(span->min, -3);
  EXPECT_EQ(span->span, 8u);
  EXPECT_FALSE(series_i64_key_span(std::vector<std::int64_t>{}, 48).has_value());
}

}  // namespace qv::frame::testing
