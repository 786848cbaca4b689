#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/searchsorted.h"
#include "label_helpers.h"

namespace qv::index::test::searchsorted_test {
namespace {

template <class F>
std::string error_of(F&& f, IndexEngineError::Kind kind) {
  try {
    f();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), kind);
    return e.message();
  }
  return "<no error>";
}

struct SearchCase {
  const char* what;
  Index index;
  IndexLabel needle;
  std::uint64_t left;
  std::uint64_t right;
};

TEST(Searchsorted, RangesTypedValuesAndLabels) {
  Index typed_built = index_new({I(1), I(2), I(2), I(3)});
  ASSERT_TRUE(index_int64_values(typed_built));
  const std::vector<SearchCase> cases = {
      {"range 4", range_index_from_parts(0, 10, 2), I(4), 2, 3},
      {"range 5", range_index_from_parts(0, 10, 2), I(5), 3, 3},
      {"range -1", range_index_from_parts(0, 10, 2), I(-1), 0, 0},
      {"range 100", range_index_from_parts(0, 10, 2), I(100), 5, 5},
      {"range float 4.0", range_index_from_parts(0, 10, 2), F(4.0), 2, 3},
      {"range float 4.5", range_index_from_parts(0, 10, 2), F(4.5), 3, 3},
      {"range text", range_index_from_parts(0, 10, 2), S("a"), 5, 5},
      {"one label 5", range_index_from_parts(5, 6, 1), I(5), 0, 1},
      {"one label 6", range_index_from_parts(5, 6, 1), I(6), 1, 1},
      {"one label 4", range_index_from_parts(5, 6, 1), I(4), 0, 0},
      {"empty", default_range_index(0), I(4), 0, 0},
      {"unit range huge", index_from_unit_range(INT64_MAX - 9, 10), I(INT64_MAX), 9, 10},
      {"wide step", range_index_from_parts(INT64_MIN, INT64_MAX, INT64_MAX), I(0), 2, 2},
      {"wide step middle label", range_index_from_parts(INT64_MIN, INT64_MAX, INT64_MAX), I(-1), 1, 2},
      {"wide step on label", range_index_from_parts(INT64_MIN, INT64_MAX, INT64_MAX), I(INT64_MIN), 0, 1},
      // Taken as ascending: the bisection ends where it ends.
      {"falling range", range_index_from_parts(9, 0, -3), I(3), 0, 0},
      {"falling range low", range_index_from_parts(9, 0, -3), I(100), 3, 3},
      {"labels", index_new({I(1), I(2), I(2), I(3)}), I(2), 1, 3},
      {"typed built", typed_built, I(2), 1, 3},
      {"typed vec", index_from_int64_vec({1, 2, 2, 3}), I(2), 1, 3},
      {"texts", index_new({S("a"), S("c")}), S("b"), 1, 1},
      {"nan last", index_new({F(1.0), F(kNaN)}), F(2.0), 1, 1},
      {"datetimes", *index_from_datetime_range(0, 10, 5), DT(20), 2, 3},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(index_searchsorted_position(c.index, c.needle, "left"), c.left) << c.what;
    EXPECT_EQ(index_searchsorted_position(c.index, c.needle, "right"), c.right) << c.what;
  }
}

TEST(Searchsorted, LazyIndexesStayLazy) {
  const Index huge = default_range_index(1'000'000'000'000);
  EXPECT_EQ(index_searchsorted_position(huge, I(123'456'789), "left"), 123'456'789u);
  EXPECT_EQ(index_searchsorted_position(huge, F(2.5), "left"), 3u);
  EXPECT_EQ(huge.labels().materialised_if_built(), nullptr);
  EXPECT_FALSE(index_int64_values_if_built(huge).has_value());
}

TEST(Searchsorted, Errors) {
  const Index r = range_index_from_parts(0, 10, 2);
  EXPECT_EQ(error_of([&] { index_searchsorted_position(r, I(1), "middle"); }, IndexEngineError::Kind::InvalidArgument),
            "invalid argument: searchsorted: side must be 'left' or 'right', got middle");
  for (const IndexLabel& missing : {F(kNaN), DT(kNaT), N(), N(NullKind::NaT), P(kNaT, PeriodFreqKind::Daily)})
    EXPECT_EQ(error_of([&] { index_searchsorted_position(r, missing, "left"); },
                       IndexEngineError::Kind::InvalidArgument),
              "invalid argument: searchsorted: needle cannot be missing");
}

TEST(SliceBound, MonotonicRunsAndDecreasing) {
  EXPECT_EQ(index_slice_bound(range_index_from_parts(0, 10, 2), I(4), "left"), 2u);
  EXPECT_EQ(index_slice_bound(range_index_from_parts(0, 10, 2), I(5), "right"), 3u);
  const Index mixed = index_new({S("c"), S("a"), S("a"), S("b")});
  EXPECT_EQ(index_slice_bound(mixed, S("a"), "left"), 1u);
  EXPECT_EQ(index_slice_bound(mixed, S("a"), "right"), 3u);
  const Index down = index_new({I(5), I(3), I(1)});
  EXPECT_EQ(index_slice_bound(down, I(4), "left"), 1u);
  EXPECT_EQ(index_slice_bound(down, I(4), "right"), 1u);
  EXPECT_EQ(index_slice_bound(down, I(3), "left"), 1u);
  EXPECT_EQ(index_slice_bound(down, I(3), "right"), 2u);
  EXPECT_EQ(index_slice_bound(down, I(0), "right"), 3u);
  const Index falling = range_index_from_parts(1'000'000, 0, -2);
  EXPECT_EQ(index_slice_bound(falling, I(999'999), "left"), 1u);
  EXPECT_EQ(index_slice_bound(falling, I(999'998), "right"), 2u);
  EXPECT_EQ(index_slice_bound(falling, F(999'997.5), "right"), 2u);
  EXPECT_EQ(falling.labels().materialised_if_built(), nullptr);
}

TEST(SliceBound, Errors) {
  const Index twice = index_new({S("b"), S("a"), S("b")});
  EXPECT_EQ(error_of([&] { index_slice_bound(twice, S("b"), "left"); }, IndexEngineError::Kind::KeyError),
            "Cannot get left slice bound for non-unique label: 'b'");
  const Index ints = index_new({I(2), I(1), I(2)});
  EXPECT_EQ(error_of([&] { index_slice_bound(ints, F(2.0), "right"); }, IndexEngineError::Kind::KeyError),
            "Cannot get right slice bound for non-unique label: 2.0");
  EXPECT_EQ(error_of([&] { index_slice_bound(index_new({I(3), I(1), I(5)}), I(7), "left"); },
                     IndexEngineError::Kind::LabelNotFound),
            "7");
  EXPECT_EQ(error_of([&] { index_slice_bound(index_new({I(5), I(3)}), F(kNaN), "left"); },
                     IndexEngineError::Kind::LabelNotFound),
            "NaN");
  EXPECT_EQ(error_of([&] { index_slice_bound(ints, I(1), "up"); }, IndexEngineError::Kind::InvalidArgument),
            "invalid argument: Invalid value for side kwarg, must be either 'left' or 'right': up");
  EXPECT_EQ(error_of([&] { index_slice_bound(default_range_index(3), F(kNaN), "left"); },
                     IndexEngineError::Kind::InvalidArgument),
            "invalid argument: searchsorted: needle cannot be missing");
}

TEST(SliceLocs, BoundsAndFirstError) {
  const Index r = range_index_from_parts(0, 10, 2);
  EXPECT_EQ(index_slice_locs(r, std::nullopt, std::nullopt), (std::pair<std::uint64_t, std::uint64_t>{0, 5}));
  EXPECT_EQ(index_slice_locs(r, I(2), I(6)), (std::pair<std::uint64_t, std::uint64_t>{1, 4}));
  const Index unsorted = index_new({S("b"), S("a"), S("b")});
  // The start's error is reported before the end is looked at.
  EXPECT_EQ(error_of([&] { index_slice_locs(unsorted, S("z"), S("b")); }, IndexEngineError::Kind::LabelNotFound), "z");
}

}  // namespace
}  // namespace qv::index::test::searchsorted_test
