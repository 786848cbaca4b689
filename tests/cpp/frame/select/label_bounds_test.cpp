#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/model/frame_error.h"
#include "frame/select/label_bounds.h"
#include "index/index.h"
#include "index/index_errors.h"
#include "types/calendar.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace label_bounds_test_local {

using testing::rejection_of;
using types::IndexLabel;
using types::IntervalClosed;
using Key = std::optional<IndexLabel>;
using Labels = std::vector<IndexLabel>;

IndexLabel s(const char* t) { return IndexLabel::utf8(t); }
IndexLabel i(std::int64_t v) { return IndexLabel::int64(v); }
IndexLabel f(double v) { return IndexLabel::float64(v); }
IndexLabel day(std::int64_t y, std::uint32_t m, std::uint32_t d, std::int64_t hours = 0) {
  return IndexLabel::datetime64((types::days_from_civil(y, m, d) * 24 + hours) * 3'600'000'000'000LL);
}
IndexLabel iv(double l, double r, IntervalClosed c = IntervalClosed::Right) {
  return IndexLabel::interval({l, r, c, types::IntervalSubtype::Float64});
}

// Positions of the slice, or the error text.
std::string slice_of(const Labels& labels, const Key& start, const Key& stop) {
  std::string out;
  try {
    for (std::uint64_t p : loc_slice_positions(index::index_new(labels), start, stop)) {
      out += (out.empty() ? "" : ",") + std::to_string(p);
    }
  } catch (const FrameError& e) {
    return e.text();
  } catch (const qv::Error& e) {
    return e.message();
  }
  return "[" + out + "]";
}

struct SliceCase {
  const char* name;
  Labels labels;
  Key start;
  Key stop;
  std::string expected;
};

TEST(LocSliceBounds, SortedUnsortedAndExactRules) {
  const Labels abd{s("a"), s("b"), s("d")};
  const Labels bac{s("b"), s("a"), s("c")};
  const Labels dec{i(3), i(2), i(1)};
  const std::vector<SliceCase> cases{
      {"key between labels", abd, s("c"), s("d"), "[2]"},
      {"keys past the end", abd, s("e"), s("f"), "[]"},
      {"open start", abd, std::nullopt, s("b"), "[0,1]"},
      {"open both", abd, std::nullopt, std::nullopt, "[0,1,2]"},
      {"decreasing", dec, i(2), i(1), "[1,2]"},
      {"decreasing reversed keys", dec, i(1), i(2), "[]"},
      {"decreasing absent keys", dec, f(2.5), f(0.5), "[1,2]"},
      {"unsorted exact", bac, s("a"), s("c"), "[1,2]"},
      {"unsorted missing start", bac, s("x"), s("c"), "loc slice start label not found: Utf8(\"x\")"},
      {"unsorted missing stop", bac, s("a"), s("y"), "loc slice stop label not found: Utf8(\"y\")"},
      {"unsorted stop before start", bac, s("c"), s("b"), "[]"},
      {"repeats take first and last", {s("b"), s("a"), s("b"), s("c"), s("a")}, s("a"), s("b"), "[1,2]"},
      {"int key on float labels", {f(0.5), f(1.5), f(2.5)}, i(1), i(2), "[1]"},
      {"text key on ints is exact", {i(1), i(2), i(3)}, s("2"), std::nullopt,
       "loc slice start label not found: Utf8(\"2\")"},
      {"mixed kinds are exact", {i(1), s("a"), i(3)}, s("a"), i(3), "[1,2]"},
      {"empty without keys", {}, std::nullopt, std::nullopt, "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(slice_of(c.labels, c.start, c.stop), c.expected) << c.name;
}

TEST(LocSliceBounds, EmptyLabelListWithKey) {
  // The positions of an empty index are empty before the keys are read; the bounds still
  // refuse a start that is not there.
  EXPECT_EQ(slice_of({}, i(1), std::nullopt), "[]");
  EXPECT_EQ(rejection_of([] { loc_slice_bounds({}, i(1), std::nullopt); }), "loc slice start label not found: Int64(1)");
  EXPECT_FALSE(loc_slice_bounds({}, std::nullopt, std::nullopt).non_empty);
}

TEST(LocSliceBounds, DatetimeTextKeysArePartialDates) {
  const Labels sorted{day(2020, 2, 29), day(2020, 3, 15), day(2020, 4, 1)};
  EXPECT_EQ(slice_of(sorted, s("2020-03"), s("2020-03")), "[1]");
  EXPECT_EQ(slice_of(sorted, s("2020-3"), s("2020-04")), "[1,2]");
  EXPECT_EQ(slice_of(sorted, std::nullopt, s("2020-02-29")), "[0]");
  EXPECT_EQ(slice_of(sorted, s("2020-03-15 00:00:01"), std::nullopt), "[2]");
  // Unsorted: the instants must be labels themselves.
  const Labels unsorted{day(2020, 3, 15), day(2020, 2, 29), day(2020, 4, 1)};
  EXPECT_EQ(slice_of(unsorted, s("2020-02-29"), s("2020-04-01 00:00:00")), "loc slice stop label not found: " +
                                                                                  types::index_label_debug_fmt(
                                                                                      IndexLabel::datetime64(
                                                                                          day(2020, 4, 1)
                                                                                              .as_datetime_ns() +
                                                                                          999'999'999)));
  EXPECT_EQ(slice_of(unsorted, s("2020-03-15"), std::nullopt), "[0,1,2]");
  // Not a date: the reader's error, not a silent empty range.
  EXPECT_NE(slice_of(sorted, s("March"), std::nullopt).front(), '[');
}

TEST(LocSliceBounds, IntervalLabels) {
  const Labels right{iv(0, 1), iv(1, 2), iv(2, 3)};
  const Labels left{iv(0, 1, IntervalClosed::Left), iv(1, 2, IntervalClosed::Left), iv(2, 3, IntervalClosed::Left)};
  const Labels falling{iv(2, 3), iv(1, 2), iv(0, 1)};
  const std::vector<SliceCase> cases{
      {"inside", right, f(1.5), f(2.5), "[1,2]"},
      {"on a closed right end", right, i(1), i(2), "[0,1]"},
      {"on an open left end", left, i(1), i(2), "[1,2]"},
      {"below and above all", right, i(-5), i(9), "[0,1,2]"},
      {"open right end, integer probe", left, std::nullopt, i(3), "[0,1,2]"},
      {"open right end, float probe", left, std::nullopt, f(3.0), "[0,1,2]"},
      {"decreasing intervals", falling, f(2.5), f(0.5), "[0,1,2]"},
      {"empty range", right, f(2.5), f(0.5), "[]"},
      {"overlapping, key outside", {iv(0, 2), iv(1, 3)}, i(5), std::nullopt,
       "can only get slices from an IntervalIndex if bounds are non-overlapping and all monotonic increasing or "
       "decreasing"},
      {"non-unique", {iv(0, 2), iv(5, 6), iv(1, 3)}, f(1.5), std::nullopt,
       "Cannot get left slice bound for non-unique label: 1.5"},
      {"non-unique integer key", {iv(0, 2), iv(5, 6), iv(1, 3)}, std::nullopt, i(2),
       "Cannot get right slice bound for non-unique label: 2"},
      // A text key leaves the interval rule for the exact one.
      {"text key", right, s("a"), std::nullopt, "loc slice start label not found: Utf8(\"a\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(slice_of(c.labels, c.start, c.stop), c.expected) << c.name;
  EXPECT_EQ(std::string("can only get slices from an IntervalIndex if bounds are non-overlapping and all monotonic "
                        "increasing or decreasing")
                .size(),
            114U);
}

TEST(LocSliceBounds, IntervalErrorsAreIndexKeyErrors) {
  const std::vector<types::IntervalValue> overlap{{0, 2, IntervalClosed::Right, types::IntervalSubtype::Int64},
                                                  {1, 3, IntervalClosed::Right, types::IntervalSubtype::Int64}};
  try {
    interval_slice_bound(i(5), overlap, SliceSide::Start);
    FAIL() << "no error";
  } catch (const index::IndexEngineError& e) {
    EXPECT_EQ(e.kind(), index::IndexEngineError::Kind::KeyError);
  }
}

TEST(LocSliceBounds, IntegerProbeAtTheLimitDoesNotWrap) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const std::vector<types::IntervalValue> ivs{{0, 1, IntervalClosed::Left, types::IntervalSubtype::Int64}};
  // x + 1 would overflow: the probe moves to the next float instead.
  EXPECT_EQ(interval_slice_bound(i(big), ivs, SliceSide::Start), 1U);
  EXPECT_EQ(interval_slice_bound(i(std::numeric_limits<std::int64_t>::min()), ivs, SliceSide::Stop), 0U);
}

}  // namespace label_bounds_test_local
}  // namespace
}  // namespace qv::frame
