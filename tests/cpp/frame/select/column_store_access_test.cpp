#include "frame/select/column_store_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "frame/model/column_meta.h"
#include "frame/model/lazy_transpose.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace column_store_access_test_local {

using testing::first;
using testing::frame_of;
using testing::ints;
using testing::rejection_of;
using types::IndexLabel;
using types::IndexLabelKind;

// Equal labels, shown by their debug form when they differ.
::testing::AssertionResult same_label(const IndexLabel& got, const IndexLabel& want) {
  if (types::label_eq(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << types::index_label_debug_fmt(got) << " vs " << types::index_label_debug_fmt(want);
}

// Three int64 columns of 3 rows, transposed lazily and named 10, 11, 12.
DataFrame lazy_frame() {
  std::vector<Column> sources{ints({0, 1, 2}), ints({100, 101, 102})};
  return DataFrame{index::default_range_index(2), std::nullopt,
                   column_store_lazy(transpose_plan_new(types::DType(types::DTypeKind::Int64), sources, 3), 10),
                   column_labels_range(10, 3), std::nullopt, true};
}

TEST(ColumnStoreAccess, RepeatedNamesMapFramePositionToTheKthNamesake) {
  const DataFrame aaa = frame_of({{"a", ints({1})}, {"a", ints({2})}, {"a", ints({3})}});
  const EagerParts& parts = frame_column_store(aaa);
  EXPECT_EQ(first(*column_store_get(parts, "a")), 1);
  EXPECT_EQ(column_store_get(parts, "b"), nullptr);
  EXPECT_EQ(store_position_of_column(aaa, parts, 2), 2u);
  EXPECT_EQ(store_position_of_column(aaa, parts, 3), std::nullopt);

  // Labels b, a, a over entries a(1), b(2), a(3): no entry sits at its label position
  // but the last, so the lookup goes through the name map.
  DataFrame shuffled = frame_of({{"b", ints({0})}});
  const EagerParts store = column_store_from_pairs({{"a", ints({1})}, {"b", ints({2})}, {"a", ints({3})}});
  shuffled.columns = column_labels_from_names({"b", "a", "a"});
  const struct {
    std::uint64_t position;
    std::optional<std::uint64_t> entry;
  } cases[] = {{0, 1}, {1, 0}, {2, 2}, {3, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(store_position_of_column(shuffled, store, c.position), c.entry) << c.position;
  // A third a in the labels has no third entry.
  shuffled.columns = column_labels_from_names({"a", "b", "a", "a"});
  EXPECT_EQ(store_position_of_column(shuffled, store, 3), std::nullopt);
  EXPECT_EQ(store_position_of_column(shuffled, store, 2), 2u);
}

TEST(ColumnStoreAccess, RangeNamesFindTheirEntriesInAByteOrderedStore) {
  // A built transpose keeps its entries in byte order: 10, 11, 8, 9.
  std::vector<Column> sources{ints({8, 9, 10, 11})};
  DataFrame t{index::default_range_index(1), std::nullopt,
              column_store_lazy(transpose_plan_new(types::DType(types::DTypeKind::Int64), sources, 4), 8),
              column_labels_range(8, 4), std::nullopt, true};
  const EagerParts eager = column_store_into_eager(column_store_clone(t.store));
  const std::optional<std::uint64_t> want[] = {2, 3, 0, 1, std::nullopt};
  for (std::uint64_t p = 0; p < 5; ++p) EXPECT_EQ(store_position_of_column(t, eager, p), want[p]) << p;
  EXPECT_EQ(first((*eager.entries)[*store_position_of_column(t, eager, 1)].column), 9);
}

TEST(ColumnStoreAccess, IterListsNamesInByteOrder) {
  const DataFrame f = frame_of({{"a", ints({1})}, {"aa", ints({2})}, {"B", ints({3})}, {"a", ints({4})}});
  const ColumnStoreNames names = column_store_iter(frame_column_store(f));
  std::vector<std::string> order;
  for (const auto& [name, positions] : names) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "aa"}));
  EXPECT_EQ(names.map->at("a"), (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(names.entry_count, 4u);
  EXPECT_TRUE(names.has_repeats());
  EXPECT_FALSE(column_store_iter(empty_eager_parts()).has_repeats());
}

TEST(ColumnStoreAccess, LazyStoreBuildsOncePerNeed) {
  const DataFrame t = lazy_frame();
  // One position reads one page; the store stays unbuilt.
  EXPECT_EQ(first(lazy_plan_column_at(*t.store.lazy()->plan, 2)), 2);
  EXPECT_EQ(t.store.lazy()->built.get(), nullptr);
  // Membership needs the eager form: built once, the store stays lazy.
  EXPECT_TRUE(column_store_contains(t.store, "11"));
  EXPECT_FALSE(column_store_contains(t.store, "13"));
  ASSERT_NE(t.store.lazy()->built.get(), nullptr);
  const EagerParts eager = column_store_into_eager(column_store_clone(t.store));
  EXPECT_EQ(eager.entries, t.store.lazy()->built.get()->entries);  // shared, not rebuilt
  EXPECT_EQ(column_store_into_eager(lazy_frame().store).entries->size(), 3u);

  DataFrame w = lazy_frame();
  frame_store_set_column(w, "12", ints({7, 7}));
  frame_store_set_column(w, "new", ints({8, 8}));
  ASSERT_FALSE(w.store.is_lazy());
  EXPECT_EQ(first(*column_store_get(*w.store.eager(), "12")), 7);
  EXPECT_EQ(first(*column_store_get(*w.store.eager(), "new")), 8);
  EXPECT_EQ(first(*column_store_get(*w.store.eager(), "11")), 1);
}

TEST(ColumnStoreAccess, WritesNeverShowThroughAClone) {
  const DataFrame src = frame_of({{"a", ints({1})}, {"a", ints({2})}});
  DataFrame copy = frame_clone(src);
  EagerParts& parts = *copy.store.eager();
  ASSERT_EQ(parts.entries, frame_column_store(src).entries);
  *store_column_mut(parts, 1) = ints({9});
  EXPECT_EQ(store_column_mut(parts, 2), nullptr);
  EXPECT_EQ(first(*frame_column_at(copy, 1)), 9);
  EXPECT_EQ(first(*frame_column_at(src, 1)), 2);

  DataFrame both = frame_clone(src);
  frame_store_set_column(both, "a", ints({5}));
  EXPECT_EQ(first(*frame_column_at(both, 0)), 5);
  EXPECT_EQ(first(*frame_column_at(both, 1)), 5);
  EXPECT_EQ(first(*frame_column_at(src, 0)), 1);
}

TEST(ColumnStoreAccess, TypedLabelsOfNames) {
  const DataFrame listed = frame_of({{"1", ints({0})}});
  DataFrame ranged = frame_of({{"0", ints({0})}, {"1", ints({0})}});
  ranged.columns = column_labels_range(0, 2);
  EXPECT_TRUE(column_label_by_name(ranged.columns, "1").is(IndexLabelKind::Int64));
  EXPECT_TRUE(column_label_by_name(listed.columns, "1").is(IndexLabelKind::Utf8));
  ASSERT_TRUE(column_label_name(ranged, "1").label);
  EXPECT_TRUE(same_label(*column_label_name(ranged, "1").label, IndexLabel::int64(1)));
  EXPECT_FALSE(column_label_name(listed, "1").label);
  EXPECT_EQ(column_label_name(listed, "1").text, "1");
  EXPECT_EQ(column_label_texts(ranged.columns), (NameList{"0", "1"}));

  // Text labels that already read as text store nothing.
  DataFrame plain = frame_of({{"x", ints({0})}, {"y", ints({0})}});
  plain = frame_with_two_column_labels(std::move(plain), IndexLabel::utf8("x"), IndexLabel::utf8("y"));
  EXPECT_EQ(plain.columns.label_map, nullptr);
  DataFrame typed = frame_of({{"x", ints({0})}, {"2", ints({0})}});
  typed = frame_with_two_column_labels(std::move(typed), IndexLabel::utf8("x"), IndexLabel::int64(2));
  ASSERT_NE(typed.columns.label_map, nullptr);
  EXPECT_EQ(typed.columns.label_map->size(), 1u);
  EXPECT_TRUE(same_label(column_label_by_name(typed.columns, "2"), IndexLabel::int64(2)));
}

TEST(ColumnStoreAccess, ColumnRangeRegistersLabelsAndSkipsOverflow) {
  DataFrame zero = frame_with_column_range(frame_of({{"5", ints({0})}, {"5", ints({0})}}), {5, 6, 0});
  EXPECT_TRUE(same_label(column_label_by_name(zero.columns, "5"), IndexLabel::int64(5)));
  EXPECT_EQ(frame_column_range(zero), std::nullopt);  // step 0 is no range

  // The second label would pass INT64_MAX: left out rather than wrapped to INT64_MIN.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  DataFrame top = frame_with_column_range(frame_of({{"9223372036854775807", ints({0})}, {"x", ints({0})}}),
                                          {kMax, kMax, 1});
  EXPECT_TRUE(same_label(column_label_by_name(top.columns, "9223372036854775807"), IndexLabel::int64(kMax)));
  EXPECT_FALSE(top.columns.label_map->contains("-9223372036854775808"));
  EXPECT_EQ(top.columns.range->start, kMax);
}

TEST(ColumnStoreAccess, DuplicateNameTest) {
  const struct {
    std::vector<std::string> names;
    bool repeated;
  } cases[] = {{{}, false}, {{"a", "b"}, false}, {{"a", "b", "a"}, true}, {{"a", "A"}, false}};
  for (const auto& c : cases) {
    DataFrame f = frame_of({{"z", ints({0})}});
    f.columns = column_labels_from_names(c.names);
    EXPECT_EQ(frame_has_duplicate_column_names(f), c.repeated) << c.names.size();
  }
}

TEST(ColumnStoreAccess, ColumnMultiIndexForLabels) {
  DataFrame f = frame_of({{"a", ints({0})}, {"b", ints({0})}, {"a", ints({0})}});
  f.column_multiindex = index::multiindex_from_tuples({{IndexLabel::utf8("x"), IndexLabel::int64(1)},
                                                      {IndexLabel::utf8("y"), IndexLabel::int64(2)},
                                                      {IndexLabel::utf8("z"), IndexLabel::int64(3)}});
  const auto own = frame_column_labels(f);
  const auto whole = column_multiindex_for_labels(f, own);
  ASSERT_TRUE(whole);
  EXPECT_EQ(index::multiindex_height(*whole), 3u);
  // With a repeated label, only the frame's own list answers.
  EXPECT_FALSE(column_multiindex_for_labels(f, std::vector<IndexLabel>{IndexLabel::utf8("b")}));
  DataFrame g = frame_of({{"a", ints({0})}, {"b", ints({0})}});
  g.column_multiindex = index::multiindex_from_tuples(
      {{IndexLabel::utf8("x"), IndexLabel::int64(1)}, {IndexLabel::utf8("y"), IndexLabel::int64(2)}});
  const auto picked = column_multiindex_for_labels(g, std::vector<IndexLabel>{IndexLabel::utf8("b")});
  ASSERT_TRUE(picked);
  EXPECT_EQ(testing::level_texts(*picked, 0), (std::vector<std::string>{"y"}));
  EXPECT_FALSE(column_multiindex_for_labels(g, std::vector<IndexLabel>{IndexLabel::utf8("q")}));
  EXPECT_FALSE(column_multiindex_for_labels(frame_of({{"a", ints({0})}}), own));
}

TEST(ColumnStoreAccess, RowIndexCarriesAFittingRowMultiIndexOnly) {
  DataFrame f = frame_of({{"a", ints({1, 2})}});
  f.row_multiindex = index::multiindex_from_tuples(
      {{IndexLabel::utf8("x"), IndexLabel::int64(1)}, {IndexLabel::utf8("y"), IndexLabel::int64(2)}});
  EXPECT_NE(frame_row_index(f).row_multiindex(), nullptr);
  f.row_multiindex = index::multiindex_from_tuples({{IndexLabel::utf8("x"), IndexLabel::int64(1)}});
  const Index flat = frame_row_index(f);
  EXPECT_EQ(flat.row_multiindex(), nullptr);
  EXPECT_EQ(index::index_len(flat), 2u);
}

TEST(ColumnStoreAccess, ConstructorChecksInOrder) {
  ColumnLabels ab = column_labels_from_names({"a", "b"});
  const auto two_rows = [] { return index::default_range_index(2); };
  const auto mi = [](std::uint64_t n) {
    std::vector<std::vector<IndexLabel>> rows;
    for (std::uint64_t i = 0; i < n; ++i) rows.push_back({IndexLabel::int64(static_cast<std::int64_t>(i))});
    return index::multiindex_from_tuples(rows);
  };
  const auto parts = [](std::vector<std::int64_t> b) {
    return column_store_from_pairs({{"a", ints({1, 2})}, {"b", ints(std::move(b))}});
  };
  const struct {
    const char* what;
    std::function<void()> build;
    std::string message;
  } cases[] = {
      {"length first", [&] { frame_from_handles_with_labels(two_rows(), mi(3), parts({1}), ab, mi(5)); },
       "index length (2) does not match column length (1)"},
      {"row height", [&] { frame_from_handles_with_labels(two_rows(), mi(3), parts({1, 2}), ab, mi(5)); },
       "row MultiIndex height 3 does not match index length 2"},
      {"names",
       [&] { frame_from_handles_with_labels(two_rows(), mi(2), parts({1, 2}), column_labels_from_names({"q"}), mi(5)); },
       "column 'q' not found in data"},
      {"column width", [&] { frame_from_handles_with_labels(two_rows(), mi(2), parts({1, 2}), ab, mi(5)); },
       "column MultiIndex width 5 does not match column count 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(rejection_of(c.build), c.message) << c.what;

  ColumnLabels tmpl = column_labels_from_names({"b", "1"});
  tmpl.range = index::RangeSpan{0, 2, 1};
  tmpl.name = index::label_name_from_str("cols");
  merge_column_label_map(tmpl, std::vector<IndexLabel>{IndexLabel::int64(1)});
  const DataFrame out = frame_from_handles_with_labels(
      two_rows(), std::nullopt, column_store_from_pairs({{"1", ints({1, 2})}, {"b", ints({3, 4})}}), tmpl, std::nullopt);
  EXPECT_EQ(testing::names_of(out), (NameList{"b", "1"}));
  EXPECT_EQ(first(*frame_column_at(out, 0)), 3);
  EXPECT_TRUE(same_label(column_label_by_name(out.columns, "1"), IndexLabel::int64(1)));
  EXPECT_EQ(out.columns.name->text, "cols");
  EXPECT_EQ(out.columns.range->stop, 2);
  EXPECT_TRUE(out.allows_duplicate_labels);
}

TEST(ColumnStoreAccess, FinishDerivedFrameCarriesFlagLabelsAndHint) {
  DataFrame source = frame_with_column_range(frame_of({{"0", ints({0})}, {"1", ints({0})}}), {0, 2, 1});
  source.allows_duplicate_labels = false;
  const DataFrame kept = finish_derived_frame(frame_of({{"1", ints({0})}}), source);
  EXPECT_FALSE(kept.allows_duplicate_labels);
  EXPECT_TRUE(same_label(column_label_by_name(kept.columns, "1"), IndexLabel::int64(1)));
  ASSERT_TRUE(kept.columns.range);  // a hint only: it no longer fits one column
  EXPECT_EQ(frame_column_range(kept), std::nullopt);
  DataFrame own = frame_of({{"1", ints({0})}});
  own.columns.range = index::RangeSpan{1, 2, 1};
  EXPECT_EQ(finish_derived_frame(std::move(own), source).columns.range->start, 1);
}

}  // namespace column_store_access_test_local
}  // namespace
}  // namespace qv::frame
