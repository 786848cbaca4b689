#include "index/index_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "label_helpers.h"
#include "types/error.h"

namespace qv::index::test::index_edit_test {
namespace {

constexpr std::int64_t kDay = 86'400'000'000'000;

std::vector<IndexLabel> ints(std::initializer_list<std::int64_t> v) {
  std::vector<IndexLabel> out;
  for (const std::int64_t x : v) out.push_back(I(x));
  return out;
}

Index named(Index index, const char* name) {
  index.set_name(label_name_from_str(name));
  return index;
}

TEST(IndexTake, ArithmeticPositionsKeepRangeStorage) {
  struct Case {
    const char* what;
    Index source;
    std::vector<std::uint64_t> positions;
    std::int64_t start;
    std::int64_t step;
    std::uint64_t len;
  };
  const std::vector<Case> cases = {
      {"backwards by two", index_from_unit_range(0, 10), {4, 2, 0}, 4, -2, 3},
      {"every third of a stepped range", *range_index_storage_index(5, 3, 10), {1, 4, 7}, 8, 9, 3},
      {"one position", *range_index_storage_index(5, 3, 10), {9}, 32, 3, 1},
      {"nothing", *range_index_storage_index(5, 3, 4), {}, 5, 3, 0},
      {"consecutive", index_from_unit_range(-3, 10), {2, 3, 4}, -1, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Index taken = index_take(named(c.source, "r"), c.positions);
    const IndexLabels& l = taken.labels();
    if (const auto* unit = l.source_as<UnitRangeSource>()) {
      EXPECT_EQ(c.step, 1);
      EXPECT_EQ(unit->start, c.start);
      EXPECT_EQ(unit->len, c.len);
    } else {
      const auto* affine = l.source_as<AffineRangeSource>();
      ASSERT_NE(affine, nullptr);
      EXPECT_EQ(affine->start, c.start);
      EXPECT_EQ(affine->step, c.step);
      EXPECT_EQ(affine->len, c.len);
    }
    EXPECT_EQ(taken.name()->text, "r");
    EXPECT_FALSE(taken.range_span().has_value());
  }
}

TEST(IndexTake, IntValuesAndLabelsByPosition) {
  struct Case {
    const char* what;
    Index source;
    std::vector<std::uint64_t> positions;
    std::vector<IndexLabel> expected;
    bool typed;
  };
  const SharedI64 values = columnar::share_vec(std::vector<std::int64_t>{0, 10, 20, 30, 40});
  const std::vector<Case> cases = {
      {"range, repeated positions", index_from_unit_range(0, 5), {1, 1, 3}, ints({1, 1, 3}), true},
      {"two runs", Index(*two_run_int64_storage(AffineRun{0, 1, 3}, AffineRun{100, -1, 3})), {4, 0, 5},
       ints({99, 0, 98}), true},
      {"strided view", Index(*strided_view_storage(values, 1, 2, 2)), {1, 0, 1}, ints({30, 10, 30}), true},
      {"typed values", index_from_int64_vec({5, 6, 7}), {2, 0}, ints({7, 5}), true},
      {"labels", index_new({S("a"), F(1.5), N()}), {2, 1, 2}, {N(), F(1.5), N()}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Index taken = index_take(c.source, c.positions);
    EXPECT_EQ(texts_of(taken), debug_texts(c.expected));
    EXPECT_EQ(taken.labels().source_as<TypedValuesSource>() != nullptr, c.typed);
  }
  // Positions past the end are the caller's fault: a panic, on every source.
  const std::vector<std::uint64_t> bad = {0, 3};
  EXPECT_THROW(index_take(index_new({S("a"), S("b"), S("c")}), bad), qv::Panic);
  EXPECT_THROW(index_take(index_from_int64_vec({1, 2, 3}), bad), qv::Panic);
  EXPECT_THROW(index_take(index_from_unit_range(0, 3), bad), qv::Panic);
}

TEST(IndexTake, FrequencyOnlyForConsecutivePositions) {
  const Index daily =
      index_with_freq(index_with_tz(index_from_datetime_ns({0, kDay, 2 * kDay, 3 * kDay}), "UTC"), "D");
  const std::vector<std::uint64_t> run = {1, 2, 3};
  const std::vector<std::uint64_t> gaps = {1, 3};
  const std::vector<std::uint64_t> one = {2};
  const std::vector<std::uint64_t> none = {};
  EXPECT_EQ(index_take(daily, run).freq(), std::optional<std::string>("D"));
  EXPECT_FALSE(index_take(daily, gaps).freq().has_value());
  EXPECT_EQ(index_take(daily, one).freq(), std::optional<std::string>("D"));
  EXPECT_FALSE(index_take(daily, none).freq().has_value());
  EXPECT_EQ(index_take(daily, gaps).tz(), std::optional<std::string>("UTC"));
}

TEST(IndexTake, CarriesRowMultiIndexRows) {
  const Index rows = index_with_row_multiindex(index_from_unit_range(0, 3),
                                               multiindex_from_arrays({{S("a"), S("b"), S("c")}, ints({1, 2, 3})}));
  const std::vector<std::uint64_t> positions = {2, 0, 2};
  const Index taken = index_take(rows, positions);
  ASSERT_NE(taken.row_multiindex(), nullptr);
  EXPECT_EQ(debug_texts(taken.row_multiindex()->levels[0]), debug_texts({S("c"), S("a"), S("c")}));
  EXPECT_EQ(texts_of(taken), debug_texts(ints({2, 0, 2})));
}

TEST(IndexRepeat, CopiesEachLabelInPlace) {
  const Index dates = named(index_with_freq(index_from_datetime_ns({1, 2}), "D"), "d");
  const Index same = index_repeat(dates, 1);
  EXPECT_EQ(same.id(), dates.id());
  EXPECT_EQ(same.freq(), std::optional<std::string>("D"));

  const Index twice = index_repeat(named(index_new({S("a"), S("b")}), "n"), 2);
  EXPECT_EQ(texts_of(twice), debug_texts({S("a"), S("a"), S("b"), S("b")}));
  EXPECT_EQ(twice.name()->text, "n");
  EXPECT_FALSE(index_repeat(dates, 2).freq().has_value());

  const Index none = index_repeat(dates, 0);
  EXPECT_EQ(index_len(none), 0u);
  EXPECT_EQ(none.name()->text, "d");
  EXPECT_EQ(index_dtype_name(none), "datetime64[ns]");

  const Index ints3 = index_repeat(index_from_unit_range(4, 2), 3);
  EXPECT_NE(ints3.labels().source_as<TypedValuesSource>(), nullptr);
  EXPECT_EQ(texts_of(ints3), debug_texts(ints({4, 4, 4, 5, 5, 5})));
}

TEST(IndexRepeat, OutputsNoMemoryCanHoldRaiseMemoryError) {
  for (const std::uint64_t count : {UINT64_MAX, std::uint64_t{1} << 62}) {
    SCOPED_TRACE(count);
    for (const Index& source : {index_from_unit_range(0, 3), index_new({S("a"), S("b"), S("c")})}) {
      try {
        index_repeat(source, count);
        FAIL() << "expected MemoryError";
      } catch (const qv::Error& e) {
        EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
      }
    }
  }
}

TEST(IndexAppend, SelfMetadataAndZoneRule) {
  const Index tokyo = named(index_with_tz(index_from_datetime_ns({1, 2}), "Asia/Tokyo"), "t");
  const Index paris = index_with_tz(index_from_datetime_ns({3}), "Europe/Paris");
  const Index tokyo2 = index_with_tz(index_from_datetime_ns({4}), "Asia/Tokyo");
  const Index mixed = index_append(tokyo, paris);
  EXPECT_EQ(texts_of(mixed), debug_texts({DT(1), DT(2), DT(3)}));
  EXPECT_FALSE(mixed.tz().has_value());
  EXPECT_EQ(mixed.name()->text, "t");
  EXPECT_EQ(index_append(tokyo, tokyo2).tz(), std::optional<std::string>("Asia/Tokyo"));
  EXPECT_FALSE(index_append(tokyo, index_from_datetime_ns({3})).tz().has_value());

  const Index joined = index_append(index_from_unit_range(0, 2), named(index_from_int64_vec({7}), "other"));
  EXPECT_NE(joined.labels().source_as<TypedValuesSource>(), nullptr);
  EXPECT_EQ(texts_of(joined), debug_texts(ints({0, 1, 7})));
  EXPECT_FALSE(joined.name().has_value());
  EXPECT_EQ(texts_of(index_append(index_new({S("a")}), index_from_unit_range(0, 1))), debug_texts({S("a"), I(0)}));
}

TEST(IndexDrop, RemovesEveryOccurrence) {
  struct Case {
    const char* what;
    Index source;
    std::vector<IndexLabel> drop;
    std::vector<IndexLabel> expected;
  };
  const std::vector<Case> cases = {
      {"sorted ints", index_from_int64_vec({1, 2, 2, 3}), ints({2, 9}), ints({1, 3})},
      {"unsorted ints", index_from_int64_vec({3, 2, 1, 2}), ints({2, 9}), ints({3, 1})},
      {"float never removes an int", index_from_int64_vec({1, 2}), {F(2.0)}, ints({1, 2})},
      {"repeated removals merge once", index_from_unit_range(0, 5), ints({3, 3, 0}), ints({1, 2, 4})},
      {"labels, few", index_new({S("a"), F(1.0), S("b"), F(kNaN)}), {I(1), F(kNaN)}, {S("a"), S("b")}},
      {"labels, many (hashed)", index_new({S("a"), F(1.0), S("b"), F(kNaN)}),
       {I(1), F(kNaN), S("x"), S("y"), S("z"), S("w"), S("v"), S("u")}, {S("a"), S("b")}},
      {"absent labels ignored", index_new({S("a")}), {S("q")}, {S("a")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Index out = index_drop(named(c.source, "n"), c.drop);
    EXPECT_EQ(texts_of(out), debug_texts(c.expected));
    EXPECT_EQ(out.name()->text, "n");
  }
}

TEST(IndexEditHelpers, StringsAndPositionsOfLabel) {
  const Index texts = index_from_strings({"b", "a", "b"});
  EXPECT_EQ(texts_of(texts), debug_texts({S("b"), S("a"), S("b")}));
  EXPECT_EQ(index_positions_of_label(texts, S("b")), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_TRUE(index_positions_of_label(texts, S("c")).empty());
  const Index values = index_from_int64_vec({2, 1, 2});
  EXPECT_EQ(index_positions_of_label(values, F(2.0)), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_TRUE(index_positions_of_label(values, F(kNaN)).empty());
  EXPECT_TRUE(index_positions_of_label(values, S("2")).empty());
  EXPECT_EQ(index_positions_of_label(index_new({F(kNaN), I(1), F(kNaN)}), F(kNaN)), (std::vector<std::uint64_t>{0, 2}));
}

}  // namespace
}  // namespace qv::index::test::index_edit_test
