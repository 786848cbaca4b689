#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "label_helpers.h"

namespace qv::index::test::index_meta_test {
namespace {

constexpr std::int64_t kDay = 86'400'000'000'000;

template <class F>
std::string error_text(F&& f) {
  try {
    f();
  } catch (const qv::Error& e) {
    return e.message();
  }
  return "<no error>";
}

TEST(IndexFacts, UnitRangeAnswersWithoutScanning) {
  const Index r = default_range_index(5);
  EXPECT_TRUE(index_is_monotonic_increasing(r));
  EXPECT_FALSE(index_is_monotonic_decreasing(r));
  EXPECT_FALSE(index_has_duplicates(r));
  EXPECT_TRUE(index_is_unique(r));
  EXPECT_EQ(index_label_kinds(r), kKindInt64);
  EXPECT_EQ(index_sorted_kind(r), SortedKind::Int64);
  EXPECT_EQ(index_dtype_name(r), "int64");
  EXPECT_FALSE(index_hasnans(r));
  EXPECT_EQ(r.labels().materialised_if_built(), nullptr);
  EXPECT_FALSE(index_int64_values_if_built(r).has_value());

  const Index one = default_range_index(1);
  EXPECT_TRUE(index_is_monotonic_decreasing(one));
  const Index down = *range_index_storage_index(9, -3, 3);
  EXPECT_FALSE(index_is_monotonic_increasing(down));
  EXPECT_TRUE(index_is_monotonic_decreasing(down));
  EXPECT_FALSE(index_has_duplicates(down));
  EXPECT_EQ(index_sorted_kind(down), SortedKind::None);
}

struct OrderCase {
  const char* what;
  Index index;
  bool increasing;
  bool decreasing;
  SortedKind sorted;
  bool duplicates;
};

TEST(IndexFacts, MonotonicSortedKindAndDuplicates) {
  const std::vector<OrderCase> cases = {
      {"empty", index_new({}), true, true, SortedKind::Int64, false},
      {"floats with NaN last", index_new({F(1.0), F(2.0), F(kNaN)}), true, false, SortedKind::None, false},
      {"repeated int", index_new({I(1), I(1)}), true, true, SortedKind::None, true},
      {"typed descending", index_from_int64_vec({3, 2, 2}), false, true, SortedKind::None, true},
      {"typed strictly increasing", index_from_int64_vec({-5, 0, 7}), true, false, SortedKind::Int64, false},
      {"texts", index_new({S("a"), S("ab"), S("b")}), true, false, SortedKind::Utf8, false},
      {"texts equal", index_new({S("b"), S("b")}), true, true, SortedKind::None, true},
      {"datetimes", index_from_datetime_ns({1, 2, 3}), true, false, SortedKind::Datetime64, false},
      {"datetimes with NaT first", index_from_datetime_ns({kNaT, 1, 2}), false, false, SortedKind::Datetime64, false},
      {"datetimes with NaT last", index_from_datetime_ns({3, 2, kNaT}), false, false, SortedKind::None, false},
      {"single NaT", index_from_datetime_ns({kNaT}), false, false, SortedKind::Datetime64, false},
      {"NaT and text", index_new({DT(kNaT), S("a")}), false, false, SortedKind::None, false},
      {"durations", index_from_timedelta_ns({5, 1}), false, true, SortedKind::None, false},
      {"datetime range holding NaT", *index_from_datetime_range(kNaT, 1, 5), false, false, SortedKind::Datetime64,
       false},
      {"datetime range down", *index_from_datetime_range(100, -1, 3), false, true, SortedKind::None, false},
      {"int and float equal", index_new({I(1), F(1.0)}), true, true, SortedKind::None, true},
      {"mixed kinds", index_new({I(2), S("a"), N()}), true, false, SortedKind::None, false},
      {"float NaNs", index_new({F(kNaN), F(-kNaN)}), true, true, SortedKind::None, true},
      {"zeros", index_new({F(-0.0), F(0.0)}), true, true, SortedKind::None, true},
      {"null kinds", index_new({N(NullKind::NaN), N(NullKind::NaT)}), true, false, SortedKind::None, false},
      {"utf8 buffer",
       Index(utf8_buffer_storage(columnar::share_vec(std::vector<char>{'b', 'a', 'b'}),
                                 columnar::share_vec(std::vector<std::uint64_t>{0, 1, 2, 3}))),
       false, false, SortedKind::None, true},
      {"two runs", Index(*two_run_int64_storage(AffineRun{0, 1, 3}, AffineRun{2, 1, 2})), true, false,
       SortedKind::None, true},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Index copy = index_clone(c.index);
    EXPECT_EQ(index_is_monotonic_increasing(c.index), c.increasing);
    EXPECT_EQ(index_is_monotonic_decreasing(c.index), c.decreasing);
    EXPECT_EQ(index_sorted_kind(c.index), c.sorted);
    EXPECT_EQ(index_has_duplicates(c.index), c.duplicates);
    EXPECT_EQ(index_compute_has_duplicates(c.index), c.duplicates);
    // The monotonic flags live in the block the copy shares.
    ASSERT_NE(copy.monotonic().increasing.get(), nullptr);
    EXPECT_EQ(*copy.monotonic().decreasing.get(), c.decreasing);
  }
}

TEST(IndexFacts, ConcurrentFirstQuestionsAgree) {
  std::vector<std::int64_t> values(100'000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int64_t>(i * 7 % 100'003);
  const Index index = index_from_int64_vec(values);
  std::vector<int> answers(8, -1);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < answers.size(); ++t)
    threads.emplace_back([&, t] {
      const Index copy = index_clone(index);
      answers[t] = index_has_duplicates(copy) * 4 + index_is_monotonic_increasing(copy) * 2 +
                   (index_sorted_kind(copy) == SortedKind::None);
    });
  for (auto& th : threads) th.join();
  for (int a : answers) EXPECT_EQ(a, 1);
}

TEST(DenseKeys, RuleAndDuplicateKernelsAgree) {
  const std::uint64_t n = std::uint64_t{1} << 22;
  EXPECT_EQ(dense_key_range_of(0, (1 << 26) - 1, n)->span, kDenseKeyMaxSpan);
  EXPECT_FALSE(dense_key_range_of(0, 1 << 26, n).has_value());  // span 2^26 + 1
  EXPECT_EQ(dense_key_range_of(-8, 7, 1)->span, 16u);
  EXPECT_FALSE(dense_key_range_of(-8, 8, 1).has_value());
  EXPECT_FALSE(dense_key_range_of(INT64_MIN, INT64_MAX, UINT64_MAX).has_value());
  EXPECT_EQ(dense_key_range_of(INT64_MAX, INT64_MAX, 1)->min, INT64_MAX);
  EXPECT_FALSE(dense_key_range(std::vector<std::int64_t>{}).has_value());
  const std::vector<std::int64_t> keys = {5, -3, 9};
  EXPECT_EQ(dense_key_range(keys)->min, -3);
  EXPECT_EQ(dense_key_range(keys)->span, 13u);

  // The same keys, packed (bitset) and spread (hash set), give the same answers.
  const std::uint64_t m = std::uint64_t{1} << 16;
  std::vector<std::int64_t> packed(m);
  for (std::uint64_t i = 0; i < m; ++i) packed[i] = static_cast<std::int64_t>(i * 16);
  std::vector<std::int64_t> spread(packed);
  for (auto& k : spread) k *= 1'000'003;
  ASSERT_TRUE(dense_key_range(packed).has_value());
  ASSERT_FALSE(dense_key_range(spread).has_value());
  EXPECT_FALSE(int64_has_duplicate(packed));
  EXPECT_FALSE(int64_has_duplicate(spread));
  packed.push_back(packed[12345]);
  spread.push_back(spread[12345]);
  EXPECT_TRUE(int64_has_duplicate(packed));
  EXPECT_TRUE(int64_has_duplicate(spread));
  EXPECT_TRUE(int64_has_duplicate(std::vector<std::int64_t>{INT64_MIN, INT64_MAX, INT64_MIN}));
  EXPECT_FALSE(int64_has_duplicate(std::vector<std::int64_t>{INT64_MIN, INT64_MAX}));
}

TEST(IndexFacts, LabelKindsAndMissingLabels) {
  EXPECT_EQ(index_label_kinds(index_new({I(1), N(NullKind::NaT), S("a")})), 515);
  EXPECT_EQ(index_label_kinds(index_new({N(NullKind::NaN), F(1.5), B(true), P(1, PeriodFreqKind::Daily)})),
            kKindOtherNull | kKindFloat64 | kKindBool | kKindPeriod);
  EXPECT_EQ(index_label_kinds(index_new({})), 0);
  EXPECT_EQ(index_label_kinds(*index_from_datetime_range(0, 1, 3)), kKindDatetime64);
  EXPECT_EQ(index_label_kinds(index_from_int64_vec({1})), kKindInt64);
  // Asked again, the cached answer is the same.
  const Index mixed = index_new({IV(0, 1), TD(1)});
  EXPECT_EQ(index_label_kinds(mixed), kKindInterval | kKindTimedelta64);
  EXPECT_EQ(index_label_kinds(index_clone(mixed)), kKindInterval | kKindTimedelta64);
  // A datetime index found increasing records its kinds.
  const Index dt = index_from_datetime_ns({1, 2});
  EXPECT_TRUE(index_is_monotonic_increasing(dt));
  EXPECT_EQ(index_label_kinds(dt), kKindDatetime64);

  EXPECT_FALSE(index_hasnans(index_from_int64_vec({1, 2})));
  EXPECT_FALSE(index_hasnans(index_new({S("a"), I(1)})));
  EXPECT_TRUE(index_hasnans(index_new({F(1.0), F(kNaN)})));
  EXPECT_TRUE(index_hasnans(*index_from_datetime_range(kNaT, 1, 2)));
  EXPECT_TRUE(index_hasnans(*index_from_datetime_range(kNaT + 10, -5, 3)));
  EXPECT_FALSE(index_hasnans(*index_from_datetime_range(kNaT + 10, -5, 2)));
  // A long datetime range answers without building its labels.
  const std::optional<Index> long_range = index_from_datetime_range(0, 1000, 1'000'000'000'000);
  ASSERT_TRUE(long_range.has_value());
  const Index& days = *long_range;
  EXPECT_FALSE(index_hasnans(days));
  EXPECT_FALSE(index_has_duplicates(*index_from_datetime_range(0, -1, 1'000'000'000'000)));
  EXPECT_EQ(index_dtype_name(days), "datetime64[ns]");
  EXPECT_EQ(index_memory_usage(days, true), 8'000'000'000'000u);
  EXPECT_EQ(days.labels().materialised_if_built(), nullptr);
  EXPECT_TRUE(index_hasnans(index_new({P(kNaT, PeriodFreqKind::Monthly)})));
}

struct EqualsCase {
  const char* what;
  Index a;
  Index b;
  bool equal;
};

Index with_tz(Index index, const char* tz) {
  index.set_tz(std::string(tz));
  return index;
}

TEST(IndexEquality, AnswersNeverDependOnStorage) {
  const std::vector<EqualsCase> cases = {
      {"empty ranges with different steps", *range_index_storage_index(0, 1, 0), *range_index_storage_index(5, -7, 0),
       true},
      {"range and float labels", index_from_unit_range(0, 3), index_new({F(0.0), F(1.0), F(2.0)}), true},
      {"int and float labels", index_new({I(0), I(1), I(2)}), index_new({F(0.0), F(1.0), F(2.0)}), true},
      {"range and typed values", *range_index_storage_index(4, -2, 3), index_from_int64_vec({4, 2, 0}), true},
      {"range and typed values differ", index_from_unit_range(0, 3), index_from_int64_vec({0, 1, 3}), false},
      {"range and text", index_from_unit_range(0, 1), index_new({S("0")}), false},
      {"ranges of one label", *range_index_storage_index(3, 9, 1), index_from_unit_range(3, 1), true},
      {"different ranges", index_from_unit_range(0, 3), *range_index_storage_index(0, 2, 3), false},
      {"lengths differ", index_new({I(1)}), index_new({I(1), I(1)}), false},
      {"strided and two-run",
       Index(*strided_view_storage(columnar::share_vec(std::vector<std::int64_t>{1, 9, 2, 9, 3}), 0, 2, 3)),
       Index(*two_run_int64_storage(AffineRun{1, 1, 2}, AffineRun{3, 1, 1})), true},
      {"text buffer and labels",
       Index(utf8_buffer_storage(columnar::share_vec(std::vector<char>{'a', 'b'}),
                                 columnar::share_vec(std::vector<std::uint64_t>{0, 1, 2}))),
       index_new({S("a"), S("b")}), true},
      {"NaN equals NaN", index_new({F(kNaN)}), index_new({F(-kNaN)}), true},
      {"empty, different time zones", with_tz(index_new({}), "UTC"), index_new({}), false},
      {"same time zone", with_tz(index_from_datetime_ns({1}), "UTC"), with_tz(index_from_datetime_ns({1}), "UTC"), true},
  };
  for (const EqualsCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(index_equals(c.a, c.b), c.equal);
    EXPECT_EQ(index_equals_forward(c.b, c.a), c.equal);  // the cached pair answers alike
    EXPECT_TRUE(index_equals(c.a, index_clone(c.a)));
  }
}

TEST(IndexEquality, IdenticalComparesNames) {
  Index a = index_new({I(1)});
  Index b = index_new({F(1.0)});
  EXPECT_TRUE(index_identical(a, b));
  a.set_name(label_name_from_label(I(1)));
  EXPECT_FALSE(index_identical(a, b));
  b.set_name(label_name_from_str("1"));
  EXPECT_FALSE(index_identical(a, b));  // a text name against a name made from 1
  b.set_name(label_name_from_label(I(1)));
  EXPECT_TRUE(index_identical(a, b));
  EXPECT_FALSE(index_identical(a, index_new({I(2)})));
}

TEST(IndexDtype, NamesAndInferredTypes) {
  struct Case {
    const char* what;
    Index index;
    const char* inferred;
    const char* dtype;
  };
  Index hinted = index_new({S("a")});
  hinted.set_dtype_hint(DtypeHint::Int32);
  Index spanned = index_new({S("a")});
  spanned.set_range_span(RangeSpan{0, 1, 1});
  const std::vector<Case> cases = {
      {"empty", index_new({}), "empty", "object"},
      {"ints and a null", index_new({I(1), N()}), "integer", "int64"},
      {"texts and a null", index_new({S("a"), N()}), "mixed", "object"},
      {"texts", index_new({S("a")}), "string", "object"},
      {"bools", index_new({B(true)}), "boolean", "bool"},
      {"bools and NaN", index_new({B(true), F(kNaN)}), "mixed", "object"},
      {"NaT instants", index_from_datetime_ns({kNaT, kNaT}), "datetime64", "datetime64[ns]"},
      {"NaT nulls", index_new({N(NullKind::NaT)}), "datetime64", "datetime64[ns]"},
      {"NaN and None", index_new({F(kNaN), N()}), "floating", "float64"},
      {"Nones", index_new({N(), N()}), "mixed", "object"},
      {"int and float", index_new({I(1), F(1.5)}), "mixed", "object"},
      {"durations", index_from_timedelta_ns({1, kNaT}), "timedelta64", "timedelta64[ns]"},
      {"periods of one freq", index_new({P(1, PeriodFreqKind::Monthly, 1), P(2, PeriodFreqKind::Monthly, 3)}),
       "period", "object"},
      {"periods of two anchors", index_new({P(1, PeriodFreqKind::Weekly, 1), P(2, PeriodFreqKind::Weekly, 3)}),
       "mixed", "object"},
      {"intervals", index_new({IV(0, 1)}), "interval", "object"},
      {"object cell", index_new({IndexLabel::object(types::ObjectValue::bytes("x"))}), "mixed", "object"},
      {"range", index_from_unit_range(0, 2), "integer", "int64"},
      {"hint wins", std::move(hinted), "string", "int32"},
      {"span means int64", std::move(spanned), "string", "int64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(index_inferred_type(c.index), c.inferred);
    EXPECT_EQ(index_dtype_name(c.index), c.dtype);
    EXPECT_EQ(index_is_object_dtype(c.index), std::string(c.dtype) == "object");
  }
}

TEST(IndexDtype, MemoryUsage) {
  EXPECT_EQ(index_memory_usage(default_range_index(10), false), 80u);
  EXPECT_EQ(index_memory_usage(range_index_from_parts(INT64_MIN, INT64_MAX, 1), true), UINT64_MAX);
  const Index texts = index_new({S("ab"), S("c"), B(true), F(1.0)});
  EXPECT_EQ(index_memory_usage_forward(texts), 24u + 24 + 1 + 8);
  EXPECT_EQ(index_memory_usage(texts, true), 26u + 25 + 1 + 8);
}

TEST(IndexMetadata, TimeZones) {
  EXPECT_EQ(index_tz(index_with_tz(index_new({}), "UTC")), "UTC");
  EXPECT_EQ(index_tz(index_with_tz(index_from_datetime_ns({1, kNaT}), "Europe/Paris")), "Europe/Paris");
  EXPECT_EQ(index_tz(index_with_tz(index_new({DT(1), N(NullKind::NaT)}), "+05:30")), "+05:30");
  EXPECT_EQ(index_tz(index_with_tz_forward(*index_from_datetime_range(0, kDay, 3), "UTC")), "UTC");
  EXPECT_FALSE(index_tz(index_with_tz(with_tz(index_new({}), "UTC"), std::nullopt)).has_value());

  EXPECT_EQ(error_text([] { index_with_tz(index_new({S("a")}), "UTC"); }),
            "invalid argument: a time zone ('UTC') describes datetime labels only");
  EXPECT_EQ(error_text([] { index_with_tz(index_from_unit_range(0, 2), "UTC"); }),
            "invalid argument: a time zone ('UTC') describes datetime labels only");
  EXPECT_EQ(error_text([] { index_with_tz(index_new({N(NullKind::NaN)}), "UTC"); }),
            "invalid argument: a time zone ('UTC') describes datetime labels only");
  // Unknown and path-like names are refused before any zone file is looked up.
  for (const char* zone : {"Mars/Base", "../../etc/passwd", "Europe/../etc"}) {
    try {
      (void)index_with_tz(index_new({}), zone);
      ADD_FAILURE() << zone;
    } catch (const IndexEngineError& e) {
      EXPECT_EQ(e.kind(), IndexEngineError::Kind::TimeZone);
      EXPECT_EQ(e.message(), std::string("'") + zone + "'");
      EXPECT_EQ(e.category(), ErrorCategory::KeyError);
    }
  }

  const Index paris = with_tz(index_new({}), "Europe/Paris");
  const Index utc = with_tz(index_new({}), "UTC");
  EXPECT_EQ(combined_tz(utc, paris), "UTC");
  EXPECT_EQ(combined_tz(paris, paris), "Europe/Paris");
  EXPECT_EQ(combined_tz(paris, with_tz(index_new({}), "UTC")), "UTC");
  EXPECT_FALSE(combined_tz(paris, index_new({})).has_value());
}

TEST(IndexMetadata, FrequencyTexts) {
  const std::optional<std::string> day = "D";
  struct Case {
    std::optional<std::string> freq;
    std::vector<std::int64_t> positions;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {day, {0, 2, 4}, "2D"},      {day, {4, 2, 0}, "-2D"},       {day, {0, 1, 3}, std::nullopt},
      {day, {5}, "D"},             {day, {}, "D"},                {std::nullopt, {0, 1}, std::nullopt},
      {day, {1, 1}, std::nullopt}, {day, {-1, 0}, std::nullopt},  {std::string("2h"), {0, 1}, "2h"},
      {std::string("2h"), {1, 0}, "-2h"}, {std::string("-1h"), {1, 0}, "h"}, {std::string("x"), {0, 3}, "3x"},
      {std::string("12"), {0, 2}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(freq_after_take(c.freq, c.positions), c.out) << c.freq.value_or("-");

  struct Split {
    const char* text;
    std::optional<std::pair<std::int64_t, std::string>> out;
  };
  const std::vector<Split> splits = {
      {"min", std::pair<std::int64_t, std::string>{1, "min"}},
      {"-3h", std::pair<std::int64_t, std::string>{-3, "h"}},
      {"+2D", std::pair<std::int64_t, std::string>{2, "D"}},
      {"-h", std::pair<std::int64_t, std::string>{-1, "h"}},
      {"-9223372036854775808ns", std::pair<std::int64_t, std::string>{INT64_MIN, "ns"}},
      {"9223372036854775808ns", std::nullopt},
      {"12", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
  };
  for (const Split& s : splits) {
    const std::optional<FreqMultiplier> got = split_freq_multiplier(s.text);
    ASSERT_EQ(got.has_value(), s.out.has_value()) << s.text;
    if (got) {
      EXPECT_EQ(std::make_pair(got->multiplier, got->unit), *s.out) << s.text;
    }
  }
  EXPECT_EQ(scale_freq_text("D", 2), "2D");
  EXPECT_EQ(scale_freq_text("2h", -1), "-2h");
  EXPECT_EQ(scale_freq_text("-9223372036854775808ns", -1), std::nullopt);
  EXPECT_EQ(index_freq(index_with_freq(index_new({}), "W")), "W");
  EXPECT_FALSE(index_freq(index_replace_freq(index_with_freq(index_new({}), "W"), std::nullopt)).has_value());
}

TEST(IndexMetadata, Categories) {
  const IndexCategories abc{{S("a"), S("b"), S("c")}, true};
  const Index ok = index_with_categories(index_new({S("b"), N(), S("a"), F(kNaN)}), abc);
  ASSERT_NE(ok.categories(), nullptr);
  EXPECT_TRUE(ok.categories()->ordered);
  EXPECT_EQ(index_with_categories(index_clone(ok), std::nullopt).categories(), nullptr);
  EXPECT_EQ(error_text([&] { index_with_categories(index_new({S("d")}), abc); }),
            "invalid argument: a categorical index's labels must be among its categories");
  // With no categories only missing labels fit.
  EXPECT_NO_THROW(index_with_categories(index_new({N(NullKind::NaT)}), IndexCategories{}));
  EXPECT_NO_THROW(index_with_categories(index_new({}), IndexCategories{}));
  EXPECT_THROW(index_with_categories(index_new({I(1)}), IndexCategories{}), IndexEngineError);
  // Membership follows label equality: the category 1 admits the label 1.0.
  EXPECT_NO_THROW(index_with_categories(index_new({F(1.0)}), IndexCategories{{I(1)}, false}));
}

TEST(IndexMetadata, DerivedIndexesInheritWhatStillFits) {
  Index source = index_from_datetime_ns({1, 2});
  source.set_name(label_name_from_str("when"));
  source.set_tz("UTC");
  source.set_freq("D");
  source.set_range_span(RangeSpan{0, 2, 1});

  const Index texts = index_from_labels_like(source, {S("a")});
  EXPECT_EQ(texts.name()->text, "when");
  EXPECT_FALSE(texts.tz().has_value());
  EXPECT_FALSE(texts.freq().has_value());
  EXPECT_FALSE(texts.stored_range_span().has_value());
  EXPECT_NE(texts.id(), source.id());

  EXPECT_EQ(index_from_labels_like(source, {DT(5), N(NullKind::NaT)}).tz(), "UTC");
  EXPECT_EQ(index_from_labels_like(source, {}).tz(), "UTC");
  EXPECT_EQ(index_inherit_metadata(source, *index_from_datetime_range(0, 1, 2)).tz(), "UTC");

  // A derived name replaces the new index's own; no name on the source clears it.
  Index named = index_new({I(1)});
  named.set_name(label_name_from_str("own"));
  EXPECT_FALSE(index_inherit_metadata(index_new({}), std::move(named)).name().has_value());

  // Categories are shared while the new labels fit them.
  Index categorical = index_with_categories(index_new({S("a")}), IndexCategories{{S("a"), S("b")}, false});
  EXPECT_EQ(index_from_labels_like(categorical, {S("b"), N()}).categories(), categorical.categories());
  EXPECT_EQ(index_from_labels_like(categorical, {S("z")}).categories(), nullptr);
}

TEST(IndexMetadata, DtypeHintInheritance) {
  struct Case {
    const char* what;
    DtypeHint source_hint;
    Index source;
    Index derived;
    DtypeHint expected;
  };
  const std::vector<Case> cases = {
      {"empty from datetimes", DtypeHint::None, index_from_datetime_ns({1}), index_new({}), DtypeHint::Datetime64},
      {"empty from floats", DtypeHint::None, index_new({F(1.5)}), index_new({}), DtypeHint::Float64},
      {"empty from mixed", DtypeHint::None, index_new({F(1.5), S("a")}), index_new({}), DtypeHint::Object},
      {"empty from hinted", DtypeHint::Bool, index_new({}), index_new({}), DtypeHint::Bool},
      {"object always", DtypeHint::Object, index_new({I(1)}), index_from_int64_vec({1}), DtypeHint::Object},
      {"int32 to ints and nulls", DtypeHint::Int32, index_new({I(1)}), index_new({I(2), N()}), DtypeHint::Int32},
      {"int32 to a range", DtypeHint::Int32, index_new({I(1)}), index_from_unit_range(0, 3), DtypeHint::Int32},
      {"int32 not to floats", DtypeHint::Int32, index_new({I(1)}), index_new({F(2.5)}), DtypeHint::None},
      {"int32 to an empty index", DtypeHint::Int32, index_new({I(1)}), index_new({}),
       DtypeHint::Int32},
      {"other hints not to labels", DtypeHint::Float64, index_new({}), index_new({F(1.0)}), DtypeHint::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Index source = c.source;
    source.set_dtype_hint(c.source_hint);
    EXPECT_EQ(index_inherit_dtype_hint(source, c.derived).dtype_hint(), c.expected);
  }
  Index own = index_new({});
  own.set_dtype_hint(DtypeHint::Bool);
  EXPECT_EQ(index_inherit_dtype_hint(index_from_datetime_ns({}), std::move(own)).dtype_hint(), DtypeHint::Bool);
  EXPECT_EQ(index_dtype_name(index_from_labels_like(index_from_datetime_ns({5}), {})), "datetime64[ns]");
}

}  // namespace
}  // namespace qv::index::test::index_meta_test
