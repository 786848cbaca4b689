#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "index/index.h"
#include "index/index_build.h"
#include "label_helpers.h"
#include "types/error.h"

namespace qv::index::test::index_record_test {
namespace {

template <class F>
std::string panic_text(F&& f) {
  try {
    f();
  } catch (const qv::Panic& p) {
    return p.message();
  }
  return "<no panic>";
}

SharedI64 shared_i64(std::vector<std::int64_t> v) { return columnar::share_vec(std::move(v)); }

IndexLabels utf8_storage(std::string bytes, std::vector<std::uint64_t> offsets) {
  return utf8_buffer_storage(columnar::share_vec(std::vector<char>(bytes.begin(), bytes.end())),
                             columnar::share_vec(std::move(offsets)));
}

TEST(IndexRecord, IdsAreFreshPerIndexAndKeptByCopies) {
  const Index a = index_new({I(1), I(2)});
  const Index b = index_new({I(1), I(2)});
  EXPECT_GE(a.id(), 1u);
  EXPECT_EQ(b.id(), a.id() + 1);
  const Index c = index_clone(a);
  EXPECT_EQ(c.id(), a.id());
  EXPECT_EQ(index_clone_without_row_multiindex(a).id(), a.id());
  EXPECT_GT(next_index_id(), b.id());
}

// Every source gives the same labels through label_at, values() and the typed values.
struct SourceCase {
  const char* what;
  IndexLabels storage;
  std::vector<std::string> labels;
  bool typed;
};

TEST(IndexRecord, SourcesAgreeOnTheirLabels) {
  const SharedI64 base = shared_i64({10, 11, 12, 13, 14, 15, 16});
  const std::vector<SourceCase> cases = {
      {"unit range", *affine_int64_storage(-2, 1, 3), {"Int64(-2)", "Int64(-1)", "Int64(0)"}, true},
      {"affine range", *affine_int64_storage(10, -3, 4), {"Int64(10)", "Int64(7)", "Int64(4)", "Int64(1)"}, true},
      {"empty affine range with step 0", *affine_int64_storage(4, 0, 0), {}, true},
      {"two runs",
       *two_run_int64_storage(AffineRun{0, 1, 3}, AffineRun{100, 2, 4}),
       {"Int64(0)", "Int64(1)", "Int64(2)", "Int64(100)", "Int64(102)", "Int64(104)", "Int64(106)"},
       true},
      {"strided view", *strided_view_storage(base, 1, 3, 2), {"Int64(11)", "Int64(14)"}, true},
      {"strided view of one value, stride 0", *strided_view_storage(base, 6, 0, 1), {"Int64(16)"}, true},
      {"datetime range", *datetime_range_storage(100, 10, 3), {"Datetime64(100)", "Datetime64(110)", "Datetime64(120)"},
       false},
      {"utf8 buffer", utf8_storage("abc", {0, 1, 1, 3}), {"Utf8(\"a\")", "Utf8(\"\")", "Utf8(\"bc\")"}, false},
      {"utf8 buffer without offsets", utf8_storage("", {}), {}, false},
      {"typed values", IndexLabels::from_int64_values({5, 3, 5}), {"Int64(5)", "Int64(3)", "Int64(5)"}, true},
      {"label array", IndexLabels::from_labels({I(1), F(1.5)}), {"Int64(1)", "Float64(OrderedF64(1.5))"}, false},
      {"all-int label array", IndexLabels::from_labels({I(4), I(-4)}), {"Int64(4)", "Int64(-4)"}, true},
      {"slice view", *slice_view_storage(std::make_shared<const LabelVec>(LabelVec{S("x"), I(2), I(3)}), 1, 2),
       {"Int64(2)", "Int64(3)"}, true},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const IndexLabels& s = c.storage;
    ASSERT_EQ(s.len(), c.labels.size());
    for (std::uint64_t i = 0; i < s.len(); ++i) EXPECT_EQ(types::index_label_debug_fmt(s.label_at(i)), c.labels[i]);
    EXPECT_EQ(debug_texts(LabelVec(s.values().begin(), s.values().end())), c.labels);
    const SharedI64 typed = s.int64_values();
    EXPECT_EQ(typed != nullptr, c.typed);
    if (typed) {
      ASSERT_EQ(typed->size(), c.labels.size());
      for (std::uint64_t i = 0; i < typed->size(); ++i)
        EXPECT_EQ(c.labels[i], "Int64(" + std::to_string((*typed)[i]) + ")");
    }
    EXPECT_EQ(index_labels_clone(s).len(), s.len());
  }
}

TEST(IndexRecord, BuildersRefuseImpossibleSources) {
  const SharedI64 base = shared_i64({1, 2, 3});
  EXPECT_FALSE(affine_int64_storage(0, 0, 2).has_value());
  EXPECT_FALSE(affine_int64_storage(0, 1, -1).has_value());
  EXPECT_FALSE(affine_int64_storage(INT64_MAX, 1, 2).has_value());
  EXPECT_FALSE(affine_int64_storage(0, INT64_MAX, 3).has_value());
  EXPECT_TRUE(affine_int64_storage(INT64_MAX, 1, 1).has_value());
  EXPECT_TRUE(affine_int64_storage(INT64_MIN, 1, 0).has_value());
  EXPECT_FALSE(strided_view_storage(base, 0, 0, 2).has_value());
  EXPECT_FALSE(strided_view_storage(base, 1, 1, 3).has_value());
  EXPECT_FALSE(strided_view_storage(base, 0, UINT64_MAX, 2).has_value());
  EXPECT_TRUE(strided_view_storage(base, 9, 1, 0).has_value());
  EXPECT_FALSE(datetime_range_storage(0, 0, 2).has_value());
  EXPECT_FALSE(datetime_range_storage(INT64_MAX - 5, 3, 3).has_value());
  EXPECT_FALSE(two_run_int64_storage(AffineRun{0, 1, UINT64_MAX}, AffineRun{0, 1, 2}).has_value());
  EXPECT_FALSE(two_run_int64_storage(AffineRun{0, 0, 2}, AffineRun{0, 1, 2}).has_value());
  auto labels = std::make_shared<const LabelVec>(LabelVec{I(1), I(2)});
  EXPECT_FALSE(slice_view_storage(labels, 1, 2).has_value());
  EXPECT_FALSE(slice_view_storage(labels, 3, 0).has_value());
  EXPECT_TRUE(slice_view_storage(labels, 2, 0).has_value());
}

TEST(IndexRecord, BrokenTextBuffersPanicWhenRead) {
  EXPECT_EQ(panic_text([] { (void)utf8_storage("a\xff", {0, 2}).values(); }), "contiguous utf8 index buffer is valid");
  EXPECT_EQ(panic_text([] { (void)utf8_storage("ab", {0, 3}).values(); }),
            "contiguous utf8 index offsets within the buffer");
  EXPECT_EQ(panic_text([] { (void)utf8_storage("ab", {2, 1}).label_at(0); }),
            "contiguous utf8 index offsets within the buffer");
  EXPECT_EQ(panic_text([] { (void)IndexLabels::from_labels({I(1)}).label_at(1); }), "index label position in bounds");
  // A failed read leaves nothing half-built: a good buffer still reads after a bad one.
  EXPECT_EQ(utf8_storage("ok", {0, 2}).values().size(), 1u);
}

TEST(IndexRecord, RangesAnswerLengthWithoutBuildingLabels) {
  const Index big = index_from_unit_range(0, 1'000'000'000'000);
  EXPECT_EQ(index_len(big), 1'000'000'000'000u);
  EXPECT_FALSE(index_is_empty(big));
  EXPECT_EQ(big.labels().materialised_if_built(), nullptr);
  EXPECT_FALSE(index_int64_values_if_built(big).has_value());
  EXPECT_EQ(types::index_label_debug_fmt(big.labels().label_at(999'999'999'999)), "Int64(999999999999)");
  // Building the labels of 10^12 positions is refused as a memory error, not an abort.
  try {
    (void)index_values_slice(big);
    ADD_FAILURE() << "materialised 10^12 labels";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
  }
  EXPECT_EQ(big.labels().materialised_if_built(), nullptr);
}

TEST(IndexRecord, MaterialisationIsSharedByEveryCopy) {
  const Index range = index_from_unit_range(5, 100);
  const Index early_copy = index_clone(range);
  const auto labels = index_values_slice(range);
  EXPECT_EQ(index_values_slice(early_copy).data(), labels.data());
  EXPECT_EQ(index_clone(range).labels().materialised_if_built().get(), range.labels().materialised_if_built().get());

  // A slice view reads its shared array and never fills its own cache.
  const Index sliced(*slice_view_storage(range.labels().materialised_if_built(), 10, 5));
  EXPECT_EQ(index_values_slice(sliced).data(), labels.data() + 10);
  EXPECT_EQ(sliced.labels().materialised_if_built(), nullptr);

  // Typed values computed through one copy are shared with later copies only.
  const Index typed_copy_before = index_clone(range);
  const SharedI64 values = index_int64_values(range);
  EXPECT_EQ(*index_int64_values_if_built(index_clone(range)), values);
  EXPECT_FALSE(index_int64_values_if_built(typed_copy_before).has_value());
}

TEST(IndexRecord, ConcurrentFirstReadersBuildOnce) {
  const Index range = index_from_unit_range(0, 200'000);
  std::vector<const IndexLabel*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] { seen[t] = index_values_slice(index_clone(range)).data(); });
  for (auto& th : threads) th.join();
  for (const IndexLabel* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(index_values_slice(range).back().as_int64(), 199'999);
}

TEST(IndexRecord, TypedValues) {
  EXPECT_EQ(index_int64_values(index_new({I(1), F(2.0)})), nullptr);
  const SharedI64 empty = index_int64_values(index_new({}));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->empty());

  std::vector<std::int64_t> v = {4, 5, 6};
  const std::int64_t* data = v.data();
  const Index typed = index_from_int64_vec(std::move(v));
  EXPECT_EQ(index_int64_values(typed)->data(), data);  // no copy
  EXPECT_EQ(index_len(typed), 3u);
  EXPECT_TRUE(typed.labels().is_int64_source());

  // The label-array source is typed only from its own labels, never built otherwise.
  const Index texts = index_new({S("a")});
  EXPECT_FALSE(index_int64_values_if_built(texts).has_value());
  EXPECT_EQ(index_int64_values(texts), nullptr);
  ASSERT_TRUE(index_int64_values_if_built(texts).has_value());
  EXPECT_EQ(*index_int64_values_if_built(texts), nullptr);
}

TEST(IndexRecord, CloneCopiesMetadataAndSharesBlocks) {
  Index a = index_new({I(1), I(2)});
  a.set_name(label_name_from_str("n"));
  a.set_tz("UTC");
  a.set_freq("D");
  a.set_dtype_hint(DtypeHint::Int32);
  a.set_range_span(RangeSpan{1, 3, 1});
  a.set_categories(std::make_shared<const IndexCategories>(IndexCategories{{I(1), I(2)}, true}));
  const int owner = 0;
  a.set_row_multiindex(std::shared_ptr<const MultiIndex>(std::make_shared<int>(owner),
                                                         reinterpret_cast<const MultiIndex*>(&owner)));
  (void)a.has_duplicates_cell().set(false);

  const Index b = index_clone(a);
  EXPECT_EQ(b.name()->text, "n");
  EXPECT_EQ(b.tz(), "UTC");
  EXPECT_EQ(b.freq(), "D");
  EXPECT_EQ(b.dtype_hint(), DtypeHint::Int32);
  EXPECT_EQ(b.stored_range_span(), (RangeSpan{1, 3, 1}));
  EXPECT_EQ(b.categories().get(), a.categories().get());
  EXPECT_EQ(b.row_multiindex().get(), a.row_multiindex().get());
  EXPECT_EQ(&b.monotonic(), &a.monotonic());
  ASSERT_NE(b.has_duplicates_cell().get(), nullptr);
  EXPECT_FALSE(*b.has_duplicates_cell().get());
  EXPECT_EQ(b.sorted_kind_cell().get(), nullptr);
  EXPECT_EQ(index_clone_without_row_multiindex(a).row_multiindex(), nullptr);

  // A fresh index starts with fresh blocks.
  const Index fresh = index_new({I(1)});
  EXPECT_NE(&fresh.monotonic(), &a.monotonic());
  EXPECT_EQ(fresh.dtype_hint(), DtypeHint::None);
  EXPECT_FALSE(fresh.name() || fresh.tz() || fresh.freq() || fresh.stored_range_span() || fresh.categories() ||
               fresh.row_multiindex());
}

TEST(IndexRecord, FirstPositionsFollowLabelEquality) {
  const Index index = index_new({S("a"), S("b"), S("a"), I(1), F(1.0), F(kNaN), F(-kNaN), F(-0.0), I(0)});
  const LabelPositionMap map = index_label_first_positions(index);
  EXPECT_EQ(map.size(), 5u);
  EXPECT_EQ(map.at(S("a")), 0u);
  EXPECT_EQ(map.at(S("b")), 1u);
  EXPECT_EQ(map.at(F(1.0)), 3u);
  EXPECT_EQ(map.at(F(kNaN)), 5u);
  EXPECT_EQ(map.at(I(0)), 7u);
  EXPECT_FALSE(map.contains(S("c")));
}

}  // namespace
}  // namespace qv::index::test::index_record_test
