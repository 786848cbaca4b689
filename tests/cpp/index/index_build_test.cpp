#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "label_helpers.h"
#include "types/error.h"

namespace qv::index::test::index_build_test {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::vector<std::int64_t> ints_of(const Index& index) {
  std::vector<std::int64_t> out;
  for (const IndexLabel& l : index_values_slice(index)) out.push_back(l.as_int64());
  return out;
}

std::vector<std::int64_t> durations_of(const Index& index) {
  std::vector<std::int64_t> out;
  for (const IndexLabel& l : index_values_slice(index)) out.push_back(l.as_timedelta_ns());
  return out;
}

TEST(RangeIndex, LengthNeverOverflows) {
  struct Case {
    std::int64_t start, stop, step;
    std::uint64_t len;
  };
  const std::vector<Case> cases = {
      {0, 10, 3, 4},      {10, 0, -3, 4},      {0, 10, -1, 0},    {10, 0, 1, 0},          {5, 5, 1, 0},
      {0, 0, 0, 0},       {0, 10, 0, 0},       {kMin, kMax, 1, UINT64_MAX},                {kMax, kMin, -1, UINT64_MAX},
      {kMin, kMax, kMax, 3}, {kMax, kMin, kMin, 2}, {-3, 3, 2, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(range_length(c.start, c.stop, c.step), c.len) << c.start << " " << c.stop << " " << c.step;
}

TEST(RangeIndex, ConstructorsBuildTheLabelsAndSpan) {
  const Index down = range_index_from_parts(10, 0, -3);
  EXPECT_EQ(ints_of(down), (std::vector<std::int64_t>{10, 7, 4, 1}));
  EXPECT_EQ(down.range_span(), (RangeSpan{10, 0, -3}));
  EXPECT_FALSE(index_has_duplicates(down));
  EXPECT_EQ(down.sorted_kind_cell().get(), nullptr);  // not known at construction

  const Index up = range_index_from_parts(0, 10, 3);
  EXPECT_EQ(ints_of(up), (std::vector<std::int64_t>{0, 3, 6, 9}));
  EXPECT_EQ(*up.sorted_kind_cell().get(), SortedKind::Int64);

  const Index zero_step = range_index_from_parts(3, 9, 0);
  EXPECT_TRUE(index_is_empty(zero_step));
  EXPECT_FALSE(zero_step.stored_range_span().has_value());

  const Index empty = default_range_index(0);
  EXPECT_TRUE(index_is_empty(empty));
  EXPECT_EQ(empty.range_span(), (RangeSpan{0, 0, 1}));

  const Index whole = range_index_from_parts(kMin, kMax, 1);
  EXPECT_EQ(index_len(whole), UINT64_MAX);
  EXPECT_EQ(whole.range_span(), (RangeSpan{kMin, kMax, 1}));
  EXPECT_EQ(types::index_label_debug_fmt(whole.labels().label_at(UINT64_MAX - 1)), "Int64(9223372036854775806)");

  const Index unit = index_from_unit_range(kMax - 1, 2);
  EXPECT_EQ(ints_of(unit), (std::vector<std::int64_t>{kMax - 1, kMax}));
  EXPECT_EQ(*unit.has_duplicates_cell().get(), false);
  EXPECT_EQ(*unit.sorted_kind_cell().get(), SortedKind::Int64);

  EXPECT_FALSE(range_index_storage_index(0, 0, 2).has_value());
  EXPECT_FALSE(range_index_storage_index(kMax, 2, 2).has_value());
  const std::optional<Index> single = range_index_storage_index(7, -5, 1);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(*single->sorted_kind_cell().get(), SortedKind::Int64);
}

TEST(RangeIndex, UnitRangeBoundsAreChecked) {
  for (const auto& [start, len] : {std::pair<std::int64_t, std::int64_t>{0, -1}, {kMax, 2}}) {
    try {
      (void)index_from_unit_range(start, len);
      ADD_FAILURE() << start << " " << len;
    } catch (const qv::Panic& p) {
      EXPECT_EQ(p.message(), "validated Int64 unit range bounds");
    }
  }
}

TEST(RangeIndex, TripleQuestions) {
  try {
    (void)range_index_new(0, 10, 0);
    ADD_FAILURE();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::InvalidArgument);
    EXPECT_STREQ(e.what(), "invalid argument: RangeIndex step must be non-zero");
  }
  const RangeIndexSpec a = range_index_new(0, 10, 3);
  const RangeIndexSpec b = range_index_new(10, 0, -3);
  const RangeIndexSpec wide = range_index_new(kMin, kMax, 2);
  struct Case {
    RangeIndexSpec range;
    std::int64_t v;
    bool in;
  };
  for (const Case& c : std::vector<Case>{{a, 9, true},
                                         {a, 10, false},
                                         {a, 4, false},
                                         {a, 0, true},
                                         {a, -3, false},
                                         {b, 1, true},
                                         {b, 10, true},
                                         {b, 0, false},
                                         {wide, kMax - 1, true},
                                         {wide, kMax, false},
                                         {wide, kMin, true},
                                         {range_index_new(kMax, kMin, -1), kMin, false},
                                         {range_index_new(kMax, kMin, -1), kMin + 1, true}})
    EXPECT_EQ(range_spec_contains(c.range, c.v), c.in) << c.range.start << " " << c.range.step << " " << c.v;
  EXPECT_EQ(range_spec_nbytes(a), 32u);
  EXPECT_EQ(range_spec_memory_usage(range_index_new(5, 5, 1)), 0u);
  EXPECT_EQ(range_spec_nbytes(range_index_new(kMin, kMax, 1)), UINT64_MAX);
}

TEST(RangeIndex, RangeSpanChecksTheLabels) {
  Index labels = index_new({I(0), I(5), I(2)});
  labels.set_range_span(RangeSpan{0, 3, 1});
  EXPECT_EQ(labels.range_span(), (RangeSpan{0, 3, 1}));  // only the ends are checked
  labels.set_range_span(RangeSpan{0, 4, 1});
  EXPECT_FALSE(labels.range_span().has_value());  // length differs
  labels.set_range_span(RangeSpan{0, 3, 0});
  EXPECT_FALSE(labels.range_span().has_value());

  Index floats = index_new({F(0.0), F(1.0)});
  floats.set_range_span(RangeSpan{0, 2, 1});
  EXPECT_EQ(floats.range_span(), (RangeSpan{0, 2, 1}));  // label equality: 0.0 is 0

  Index shifted = index_from_unit_range(1, 3);
  shifted.set_range_span(RangeSpan{0, 3, 1});
  EXPECT_FALSE(shifted.range_span().has_value());
  Index stepped = *range_index_storage_index(0, 2, 3);
  stepped.set_range_span(RangeSpan{0, 6, 2});
  EXPECT_EQ(stepped.range_span(), (RangeSpan{0, 6, 2}));
  stepped.set_range_span(RangeSpan{0, 9, 3});
  EXPECT_FALSE(stepped.range_span().has_value());
  Index one = index_from_int64_vec({4});
  one.set_range_span(RangeSpan{4, 5, 7});
  EXPECT_EQ(one.range_span(), (RangeSpan{4, 5, 7}));
  EXPECT_FALSE(index_new({I(1)}).range_span().has_value());
}

TEST(RangeIndex, AffineSpanOfLabels) {
  struct Case {
    const char* what;
    Index index;
    std::optional<RangeSpan> span;
  };
  const std::vector<Case> cases = {
      {"step 2", index_new({I(5), I(7), I(9)}), RangeSpan{5, 11, 2}},
      {"typed descending", index_from_int64_vec({9, 6, 3}), RangeSpan{9, 0, -3}},
      {"repeat", index_new({I(5), I(5)}), std::nullopt},
      {"broken run", index_new({I(1), I(2), I(4)}), std::nullopt},
      {"one label", index_new({I(4)}), RangeSpan{4, 5, 1}},
      {"no labels", index_new({}), RangeSpan{0, 0, 1}},
      {"floats", index_new({F(1.0), F(2.0)}), std::nullopt},
      {"texts", index_new({S("a")}), std::nullopt},
      {"unit range", index_from_unit_range(3, 4), RangeSpan{3, 7, 1}},
      {"affine range", *range_index_storage_index(10, -5, 3), RangeSpan{10, -5, -5}},
      {"difference overflows", index_new({I(kMin), I(kMax)}), std::nullopt},
      {"stop overflows", index_new({I(kMax - 1), I(kMax)}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(index_affine_span(c.index), c.span) << c.what;
}

TEST(RangeIndex, RangeSlice) {
  const Index r = default_range_index(100);
  EXPECT_EQ(index_range_slice(r, 10, 15, 1), (RangeSpan{10, 15, 1}));
  const Index stepped = range_index_from_parts(0, 30, 3);
  EXPECT_EQ(index_range_slice(stepped, 2, 5, 1), (RangeSpan{6, 15, 3}));
  EXPECT_EQ(index_range_slice(stepped, 4, 0, -2), (RangeSpan{12, 0, -6}));
  EXPECT_FALSE(index_range_slice(stepped, kMax, 0, 1).has_value());
  EXPECT_FALSE(index_range_slice(index_from_unit_range(0, 5), 0, 2, 1).has_value());  // no span
}

TEST(TypedConstructors, DatetimeAndDurationIndexes) {
  const Index empty_dt = index_from_datetime_ns({});
  EXPECT_EQ(index_dtype_name(empty_dt), "datetime64[ns]");
  EXPECT_EQ(index_dtype_name(index_from_timedelta_ns_forward({})), "timedelta64[ns]");
  const Index dt = index_from_datetime_ns_forward({5, kNaT});
  EXPECT_EQ(texts_of(dt), (std::vector<std::string>{"Datetime64(5)", "Datetime64(-9223372036854775808)"}));
  EXPECT_EQ(dt.dtype_hint(), DtypeHint::None);
  EXPECT_EQ(texts_of(index_from_timedelta_ns({-1})), (std::vector<std::string>{"Timedelta64(-1)"}));

  EXPECT_FALSE(index_from_datetime_range(0, 0, 2).has_value());
  EXPECT_FALSE(index_from_datetime_range(kMax, 1, 2).has_value());
  const Index range = *index_from_datetime_range(100, 10, 3);
  EXPECT_EQ(texts_of(range), (std::vector<std::string>{"Datetime64(100)", "Datetime64(110)", "Datetime64(120)"}));
  EXPECT_EQ(*range.sorted_kind_cell().get(), SortedKind::Datetime64);
  EXPECT_FALSE(*range.has_duplicates_cell().get());
  const Index down = *index_from_datetime_range(100, -10, 3);
  EXPECT_EQ(down.sorted_kind_cell().get(), nullptr);
  const Index none = *index_from_datetime_range(100, 10, 0);
  EXPECT_EQ(none.dtype_hint(), DtypeHint::Datetime64);
}

TEST(TypedConstructors, TimedeltaRange) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> start, end;
    std::optional<std::uint64_t> periods;
    std::int64_t step;
    std::vector<std::int64_t> values;
  };
  const std::vector<Case> cases = {
      {"start and end", 0, 10, std::nullopt, 3, {0, 3, 6, 9}},
      {"start and end, end on the grid", 0, 9, std::nullopt, 3, {0, 3, 6, 9}},
      {"end and periods", std::nullopt, 0, 3, 2, {-4, -2, 0}},
      {"start and periods", 5, std::nullopt, 3, -5, {5, 0, -5}},
      {"descending start and end", 0, -10, std::nullopt, -3, {0, -3, -6, -9}},
      {"end before start", 10, 0, std::nullopt, 1, {}},
      {"end after start with negative step", 0, 10, std::nullopt, -1, {}},
      {"no periods", std::nullopt, 7, 0, 1, {}},
      {"the whole nanosecond range by halves", kMin, kMax, std::nullopt, kMax, {kMin, -1, kMax - 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Index index = timedelta_range_index(c.start, c.end, c.periods, c.step, std::nullopt);
    EXPECT_EQ(durations_of(index), c.values);
    EXPECT_EQ(index_dtype_name(index), "timedelta64[ns]");
    EXPECT_FALSE(index.name().has_value());
  }
  const Index named = timedelta_range_index(0, std::nullopt, 1, 1, std::string("d"));
  ASSERT_TRUE(named.name().has_value());
  EXPECT_EQ(named.name()->text, "d");
  EXPECT_FALSE(named.name()->label.has_value());
}

TEST(TypedConstructors, TimedeltaRangeErrors) {
  const auto message_of = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const RangeParameterError& e) {
      return e.what();
    }
    return "<none>";
  };
  EXPECT_EQ(message_of([] { timedelta_range_index(0, std::nullopt, std::nullopt, 1, std::nullopt); }),
            "must specify at least two of start, end, periods");
  EXPECT_EQ(message_of([] { timedelta_range_index(0, 5, 3, 1, std::nullopt); }),
            "must specify no more than two of start, end, periods");
  EXPECT_EQ(message_of([] { timedelta_range_index(0, 5, std::nullopt, 0, std::nullopt); }), "freq must be non-zero");

  // Values past the 64-bit range are refused, never wrapped.
  EXPECT_THROW(timedelta_range_index(kMax - 1, std::nullopt, 3, 1, std::nullopt), qv::Panic);
  EXPECT_THROW(timedelta_range_index(std::nullopt, kMin, 3, 1, std::nullopt), qv::Panic);
  // Sizes are checked before anything is allocated.
  for (const auto& make : std::vector<std::function<Index()>>{
           [] { return timedelta_range_index(0, std::nullopt, std::uint64_t{1} << 62, 1, std::nullopt); },
           [] { return timedelta_range_index(kMin, kMax, std::nullopt, 1, std::nullopt); }}) {
    try {
      (void)make();
      ADD_FAILURE();
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
    }
  }
}

}  // namespace
}  // namespace qv::index::test::index_build_test
