#include "index/index_join.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "label_helpers.h"

namespace qv::index::test::index_join_test {
namespace {

Index named(Index index, const char* name) {
  index.set_name(label_name_from_str(name));
  return index;
}

TEST(IndexJoinHow, ByExactHowText) {
  const Index self = named(index_with_freq(index_new({S("a"), S("b")}), "D"), "s");
  const Index other = index_new({S("b"), S("c")});
  const Index left = index_join_how(self, other, "left");
  EXPECT_EQ(left.id(), self.id());
  EXPECT_EQ(left.name()->text, "s");
  EXPECT_EQ(left.freq(), std::optional<std::string>("D"));
  EXPECT_EQ(index_join_how(self, other, "right").id(), other.id());
  EXPECT_EQ(texts_of(index_join_how(self, other, "inner")), debug_texts({S("b")}));
  EXPECT_EQ(texts_of(index_join_how(self, other, "outer")), debug_texts({S("a"), S("b"), S("c")}));

  for (const char* how : {"LEFT", "", "lef", "outerr", "cross"}) {
    SCOPED_TRACE(how);
    try {
      index_join_how(self, other, how);
      FAIL() << "expected InvalidArgument";
    } catch (const IndexEngineError& e) {
      EXPECT_EQ(e.kind(), IndexEngineError::Kind::InvalidArgument);
      EXPECT_EQ(e.text(), std::string("join: how must be 'left', 'right', 'inner', or 'outer', got ") + how);
    }
  }
}

TEST(IndexSorted, AscendingCopyWithSourceMetadata) {
  const Index down = named(*range_index_storage_index(10, -2, 3), "r");
  const Index up = index_sorted(down);
  const auto* affine = up.labels().source_as<AffineRangeSource>();
  ASSERT_NE(affine, nullptr);
  EXPECT_EQ(affine->start, 6);
  EXPECT_EQ(affine->step, 2);
  EXPECT_EQ(affine->len, 3u);
  EXPECT_EQ(up.name()->text, "r");

  const Index unit = default_range_index(4);
  EXPECT_EQ(index_sorted(unit).id(), unit.id());
  // The mirror of a step that cannot be negated falls back to sorting the values.
  const Index extreme = *range_index_storage_index(0, INT64_MIN, 2);
  EXPECT_EQ(texts_of(index_sorted(extreme)), debug_texts({I(INT64_MIN), I(0)}));

  const Index ints = index_sorted(named(index_from_int64_vec({3, 1, 2}), "i"));
  EXPECT_EQ(texts_of(ints), debug_texts({I(1), I(2), I(3)}));
  EXPECT_EQ(ints.name()->text, "i");
  EXPECT_NE(ints.labels().source_as<TypedValuesSource>(), nullptr);

  const Index dates = index_sorted(index_with_tz(index_from_datetime_ns({20, kNaT, 10}), "UTC"));
  EXPECT_EQ(texts_of(dates), debug_texts({DT(kNaT), DT(10), DT(20)}));
  EXPECT_EQ(dates.tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(texts_of(index_sorted(index_from_timedelta_ns({5, -5}))), debug_texts({TD(-5), TD(5)}));

  EXPECT_EQ(texts_of(index_sorted(index_new({S("b"), F(kNaN), I(2), F(1.5)}))),
            debug_texts({F(1.5), I(2), F(kNaN), S("b")}));
}

TEST(IndexSortWithIndexer, SortedLabelsAndTheirPositions) {
  const SortedWithIndexer r = index_sort_with_indexer(named(index_new({S("b"), S("c"), S("a")}), "n"));
  EXPECT_EQ(texts_of(r.sorted), debug_texts({S("a"), S("b"), S("c")}));
  EXPECT_EQ(r.positions, (std::vector<std::uint64_t>{2, 0, 1}));
  EXPECT_EQ(r.sorted.name()->text, "n");

  const SortedWithIndexer range = index_sort_with_indexer(*range_index_storage_index(9, -3, 4));
  EXPECT_EQ(range.positions, (std::vector<std::uint64_t>{3, 2, 1, 0}));
  // Taking a range by an arithmetic run of positions keeps range storage.
  EXPECT_NE(range.sorted.labels().source_as<AffineRangeSource>(), nullptr);
  EXPECT_EQ(texts_of(range.sorted), debug_texts({I(0), I(3), I(6), I(9)}));
}

}  // namespace
}  // namespace qv::index::test::index_join_test
