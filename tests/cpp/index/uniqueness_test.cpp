#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "index/alignment.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/uniqueness.h"
#include "label_helpers.h"

namespace qv::index::test::uniqueness_test {
namespace {

using Mask = DuplicateMask;

// Reference: equal labels by label_eq, scanned pairwise.
Mask naive_mask(std::span<const IndexLabel> labels, DuplicateKeep keep) {
  Mask out(labels.size(), 0);
  for (std::size_t i = 0; i < labels.size(); ++i)
    for (std::size_t j = 0; j < labels.size(); ++j) {
      if (i == j || !types::label_eq(labels[i], labels[j])) continue;
      if (keep == DuplicateKeep::Neither || (keep == DuplicateKeep::First && j < i) ||
          (keep == DuplicateKeep::Last && j > i))
        out[i] = 1;
    }
  return out;
}

struct UniqueCase {
  const char* what;
  Index index;
  std::vector<std::string> unique;  // debug texts
  std::uint64_t nunique;
};

TEST(IndexUniqueness, EveryKeyKindAgreesWithLabelEquality) {
  const std::int64_t t = 1'600'000'000'000'000'000;
  const std::vector<UniqueCase> cases = {
      {"empty", index_new({}), {}, 0},
      {"texts", index_new({S("a"), S("b"), S("a")}), {"Utf8(\"a\")", "Utf8(\"b\")"}, 2},
      {"float NaNs", index_new({F(kNaN), F(1.0), F(-kNaN)}), {"Float64(OrderedF64(NaN))", "Float64(OrderedF64(1.0))"},
       1},
      {"signed zeros", index_new({F(-0.0), F(0.0)}), {"Float64(OrderedF64(-0.0))"}, 1},
      {"int then float", index_new({I(1), F(1.0)}), {"Int64(1)"}, 1},
      {"typed ints", index_from_int64_vec({3, 1, 3, 2, 1}), {"Int64(3)", "Int64(1)", "Int64(2)"}, 3},
      {"spread ints", index_from_int64_vec({INT64_MAX, INT64_MIN, INT64_MAX}), {"Int64(9223372036854775807)",
                                                                               "Int64(-9223372036854775808)"},
       2},
      {"datetimes with NaT", index_from_datetime_ns({t, kNaT, t, kNaT}), {"Datetime64(" + std::to_string(t) + ")",
                                                                          "Datetime64(-9223372036854775808)"},
       1},
      {"datetimes", index_from_datetime_ns({5, 1, 5}), {"Datetime64(5)", "Datetime64(1)"}, 2},
      {"durations", index_from_timedelta_ns({5, 5}), {"Timedelta64(5)"}, 1},
      {"null kinds", index_new({N(NullKind::NaN), N(NullKind::NaT), N(NullKind::NaN)}),
       {"Null(NaN)", "Null(NaT)"}, 0},
      {"datetime and duration of one value", index_new({DT(1), TD(1), DT(1)}), {"Datetime64(1)", "Timedelta64(1)"},
       2},
      {"descending range", *range_index_storage_index(9, -3, 3), {"Int64(9)", "Int64(6)", "Int64(3)"}, 3},
  };
  for (const UniqueCase& c : cases) {
    EXPECT_EQ(texts_of(index_unique(c.index)), c.unique) << c.what;
    EXPECT_EQ(index_nunique(c.index), c.nunique) << c.what;
    const auto labels = index_values_slice(c.index);
    for (const DuplicateKeep keep : {DuplicateKeep::First, DuplicateKeep::Last, DuplicateKeep::Neither}) {
      const Mask mask = index_duplicated(c.index, keep);
      EXPECT_EQ(mask, naive_mask(labels, keep)) << c.what << " keep " << int(keep);
      std::vector<std::string> kept;
      for (std::size_t i = 0; i < labels.size(); ++i)
        if (!mask[i]) kept.push_back(types::index_label_debug_fmt(labels[i]));
      EXPECT_EQ(texts_of(index_drop_duplicates(c.index, keep)), kept) << c.what << " keep " << int(keep);
    }
  }
}

TEST(IndexUniqueness, KeepRules) {
  const Index abc = index_new({S("a"), S("b"), S("a")});
  EXPECT_EQ(index_duplicated(abc, DuplicateKeep::First), (Mask{0, 0, 1}));
  EXPECT_EQ(index_duplicated(abc, DuplicateKeep::Last), (Mask{1, 0, 0}));
  EXPECT_EQ(index_duplicated(abc, DuplicateKeep::Neither), (Mask{1, 0, 1}));
  EXPECT_EQ(texts_of(index_drop_duplicates(abc, DuplicateKeep::Last)),
            (std::vector<std::string>{"Utf8(\"b\")", "Utf8(\"a\")"}));
  EXPECT_EQ(texts_of(index_drop_duplicates(abc, DuplicateKeep::Neither)), (std::vector<std::string>{"Utf8(\"b\")"}));
  const Index ints = index_from_int64_vec({1, 2, 1});
  EXPECT_EQ(texts_of(index_drop_duplicates(ints, DuplicateKeep::Last)),
            (std::vector<std::string>{"Int64(2)", "Int64(1)"}));
  EXPECT_TRUE(index_has_int64_backing(index_drop_duplicates(ints, DuplicateKeep::First)));
}

TEST(IndexUniqueness, KnownUniqueIndexesAnswerWithACopy) {
  Index range = range_index_from_parts(0, 6, 2);
  range.set_freq("2D");
  const Index r = index_unique(range);
  EXPECT_EQ(r.id(), range.id());
  EXPECT_EQ(r.freq(), std::optional<std::string>("2D"));
  EXPECT_EQ(index_drop_duplicates(range, DuplicateKeep::Neither).id(), range.id());
  EXPECT_EQ(index_duplicated(range, DuplicateKeep::First), (Mask{0, 0, 0}));
  EXPECT_EQ(range.labels().materialised_if_built(), nullptr);

  Index sorted_texts = index_new({S("a"), S("b")});
  EXPECT_EQ(index_unique(sorted_texts).id(), sorted_texts.id());

  // Unique but unsorted (or floats): a new index with the name, without the frequency.
  Index unsorted = index_new({S("b"), S("a")});
  unsorted.set_name(label_name_from_str("n"));
  unsorted.set_freq("D");
  const Index u = index_unique(unsorted);
  EXPECT_NE(u.id(), unsorted.id());
  EXPECT_EQ(u.name()->text, "n");
  EXPECT_FALSE(u.freq().has_value());
  EXPECT_NE(index_unique(index_new({F(1.0), F(2.0)})).id(), 0u);

  // Datetime results keep the zone; an empty result keeps the dtype.
  const Index dts = index_with_tz(index_from_datetime_ns({3, 3}), "UTC");
  EXPECT_EQ(index_unique(dts).tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(index_dtype_name(index_unique(index_from_timedelta_ns({4, 4}))), "timedelta64[ns]");
}

TEST(IndexUniqueness, DatetimeRangesCountNaTExactly) {
  EXPECT_EQ(index_nunique(*index_from_datetime_range(kNaT, 1, 5)), 4u);
  EXPECT_EQ(index_nunique(*index_from_datetime_range(0, 1, 5)), 5u);
  EXPECT_EQ(index_nunique(*index_from_datetime_range(kNaT, 0, 1)), 0u);
  EXPECT_EQ(index_nunique(*index_from_datetime_range(5, 0, 1)), 1u);
  EXPECT_EQ(index_nunique(*index_from_datetime_range(5, 0, 0)), 0u);
  // 2, 2 - (2^62 + 1), NaT: the distance from the start to NaT leaves the 64-bit range.
  const std::int64_t step = -(std::int64_t{1} << 62) - 1;
  EXPECT_EQ(index_nunique(*index_from_datetime_range(2, step, 3)), 2u);
  EXPECT_EQ(index_nunique(*index_from_datetime_range(kNaT + 4, -1, 5)), 4u);
  EXPECT_EQ(index_nunique(default_range_index(1'000'000'000'000)), 1'000'000'000'000u);
}

TEST(IndexUniqueness, KernelsAgreeWithAReference) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 40; ++round) {
    const std::size_t n = rng() % 80;
    const std::int64_t spread = round % 2 ? 1 : 3'000'000'000'000'000;
    std::vector<std::int64_t> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back((static_cast<std::int64_t>(rng() % 30) - 15) * spread);
    LabelVec labels;
    for (const std::int64_t k : keys) labels.push_back(I(k));
    std::vector<std::int64_t> first_seen;
    for (std::size_t i = 0; i < n; ++i)
      if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i), keys[i]) ==
          keys.begin() + static_cast<std::ptrdiff_t>(i))
        first_seen.push_back(keys[i]);
    EXPECT_EQ(int64_unique_values(keys), first_seen);
    EXPECT_EQ(int64_count_distinct(keys), first_seen.size());
    for (const DuplicateKeep keep : {DuplicateKeep::First, DuplicateKeep::Last, DuplicateKeep::Neither})
      EXPECT_EQ(int64_duplicated_mask(keys, keep), naive_mask(labels, keep));
  }
}

TEST(IndexUniqueness, BitsetAndHashingGiveIdenticalResults) {
  // 2^22 keys within 2^26 slots: direct addressing; the same keys spread by a large
  // factor: hashing. The maps are injective, so the answers must match.
  constexpr std::size_t kN = 4'194'304;
  std::mt19937_64 rng(5);
  std::vector<std::int64_t> dense(kN);
  for (std::int64_t& k : dense) k = static_cast<std::int64_t>(rng() % 67'108'864);
  dense[0] = 0;
  dense[1] = 67'108'863;
  std::vector<std::int64_t> spread(kN);
  for (std::size_t i = 0; i < kN; ++i) spread[i] = dense[i] * 100'000'000;
  ASSERT_TRUE(dense_key_range(dense).has_value());
  ASSERT_FALSE(dense_key_range(spread).has_value());
  EXPECT_EQ(int64_count_distinct(dense), int64_count_distinct(spread));
  const std::vector<std::int64_t> u_dense = int64_unique_values(dense);
  const std::vector<std::int64_t> u_spread = int64_unique_values(spread);
  ASSERT_EQ(u_dense.size(), u_spread.size());
  for (std::size_t i = 0; i < u_dense.size(); ++i) ASSERT_EQ(u_dense[i] * 100'000'000, u_spread[i]);
  for (const DuplicateKeep keep : {DuplicateKeep::First, DuplicateKeep::Last, DuplicateKeep::Neither})
    EXPECT_EQ(int64_duplicated_mask(dense, keep), int64_duplicated_mask(spread, keep)) << int(keep);
}

TEST(IndexUniqueness, KeyArrays) {
  EXPECT_FALSE(float_label_keys(std::vector<IndexLabel>{F(1.0), I(1)}).has_value());
  const auto keys = float_label_keys(std::vector<IndexLabel>{F(-0.0), F(0.0), F(kNaN), F(-kNaN), F(1.5)});
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ((*keys)[0], (*keys)[1]);
  EXPECT_EQ((*keys)[2], (*keys)[3]);
  EXPECT_NE((*keys)[0], (*keys)[4]);
  EXPECT_FALSE(index_nat_free_ns(index_from_datetime_ns({1, kNaT}), IndexLabelKind::Datetime64).has_value());
  EXPECT_FALSE(index_nat_free_ns(index_from_datetime_ns({}), IndexLabelKind::Datetime64).has_value());
  EXPECT_FALSE(index_nat_free_ns(index_from_datetime_ns({1}), IndexLabelKind::Timedelta64).has_value());
  EXPECT_EQ(index_nat_free_ns(*index_from_datetime_range(10, -5, 3), IndexLabelKind::Datetime64),
            (std::vector<std::int64_t>{10, 5, 0}));
  EXPECT_EQ(count_present_labels(std::vector<IndexLabel>{F(kNaN), N(), I(1), DT(kNaT), S("")}, true), 2u);
  EXPECT_EQ(count_present_labels(std::vector<IndexLabel>{F(kNaN), N()}, false), 2u);
}

}  // namespace
}  // namespace qv::index::test::uniqueness_test
