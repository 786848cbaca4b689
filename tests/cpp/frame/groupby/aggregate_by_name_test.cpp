#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_keys.h"
#include "frame/groupby/groupby_test_support.h"
#include "frame/model/frame_error.h"
#include "types/scalar_convert.h"

namespace qv::frame {
namespace {
namespace aggregate_by_name_test_local {

using testing::floats;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::kNaN;
using testing::names_of;
using testing::objects;
using testing::rejection_of;
using testing::text_buffer;
using testing::texts;
using types::DTypeKind;
using types::Scalar;
using Strings = std::vector<std::string>;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// Column j's cells as texts ("NaN" for missing, "<null>" for a Null of kind Null).
Strings cells(const DataFrame& f, std::uint64_t j) {
  Strings out;
  for (const Scalar& v : columnar::column_values(*frame_column_at(f, j))) {
    out.push_back(v.is(types::ScalarTag::Null) && v.null_kind() == types::NullKind::Null ? "<null>"
                                                                                          : testing::cell_text(v));
  }
  return out;
}

DataFrame by_name(const DataFrame& df, std::vector<std::string> keys, std::string_view name, bool as_index = true,
                  bool sort = true) {
  return groupby_aggregate_by_name(frame_groupby(df, std::move(keys), as_index, sort, true), name);
}

// Keys 2, 1, 2, 1, 3 with a complete Float64 and Int64 column, a Float64 column with a
// hole and a text column.
DataFrame mixed_frame() {
  return frame_of({{"k", ints({2, 1, 2, 1, 3})},
                   {"f", floats({1.5, 2.0, 3.5, 4.0, 8.0})},
                   {"i", ints({10, -2, 7, 5, 4})},
                   {"h", floats({kNaN, 1.0, 2.0, kNaN, kNaN})}});
}

TEST(AggregateByNameGeneral, ReducesEveryNameOverCodedAndScalarColumns) {
  struct Row {
    const char* name;
    Strings f, i, h;
  };
  // Groups in key order 1, 2, 3: f {2, 4} {1.5, 3.5} {8}; i {-2, 5} {10, 7} {4}; h {1} {2} {}.
  const std::vector<Row> rows = {
      {"sum", {"6", "5", "8"}, {"3", "17", "4"}, {"1", "2", "0"}},
      {"mean", {"3", "2.5", "8"}, {"1.5", "8.5", "4"}, {"1", "2", "NaN"}},
      {"min", {"2", "1.5", "8"}, {"-2", "7", "4"}, {"1", "2", "NaN"}},
      {"max", {"4", "3.5", "8"}, {"5", "10", "4"}, {"1", "2", "NaN"}},
      {"prod", {"8", "5.25", "8"}, {"-10", "70", "4"}, {"1", "2", "1"}},
      {"count", {"2", "2", "1"}, {"2", "2", "1"}, {"1", "1", "0"}},
      {"size", {"2", "2", "1"}, {"2", "2", "1"}, {"2", "2", "1"}},
      {"first", {"2", "1.5", "8"}, {"-2", "10", "4"}, {"1", "2", "NaN"}},
      {"last", {"4", "3.5", "8"}, {"5", "7", "4"}, {"1", "2", "NaN"}},
      {"median", {"3", "2.5", "8"}, {"1.5", "8.5", "4"}, {"1", "2", "NaN"}},
      {"quantile", {"3", "2.5", "8"}, {"1.5", "8.5", "4"}, {"1", "2", "NaN"}},
      {"var", {"2", "2", "NaN"}, {"24.5", "4.5", "NaN"}, {"NaN", "NaN", "NaN"}},
      {"nunique", {"2", "2", "1"}, {"2", "2", "1"}, {"1", "1", "0"}},
      {"idxmax", {"3", "2", "4"}, {"3", "0", "4"}, {"1", "2", "NaN"}},
      {"idxmin", {"1", "0", "4"}, {"1", "2", "4"}, {"1", "2", "NaN"}},
  };
  const DataFrame df = mixed_frame();
  for (const Row& r : rows) {
    const DataFrame out = by_name(df, {"k"}, r.name);
    EXPECT_EQ(index_texts(out.index), (Strings{"1", "2", "3"})) << r.name;
    EXPECT_EQ(names_of(out), (Strings{"f", "i", "h"})) << r.name;
    EXPECT_EQ(cells(out, 0), r.f) << r.name;
    EXPECT_EQ(cells(out, 1), r.i) << r.name;
    EXPECT_EQ(cells(out, 2), r.h) << r.name;
  }
}

// The typed loops over dense codes and the per-group Scalar reductions agree: an Int64
// key is coded, the same key as Float64 is not.
TEST(AggregateByNameGeneral, TypedLoopsMatchScalarReductions) {
  const std::vector<std::int64_t> keys = {5, 3, 5, 9, 3, 3, 9, 5, 1, 5, 3, 9};
  std::vector<double> fkeys(keys.begin(), keys.end());
  const Column f = floats({0.1, 1e16, 2.5, -3.0, 1.0, -1e16, 7.25, 0.3, 4.0, 0.7, 1.0, 2.0});
  const Column i = ints({kI64Max, 3, 1, -4, 8, 6, 0, 2, 9, -7, 1, 5});
  const DataFrame coded = frame_of({{"k", ints(keys)}, {"f", f}, {"i", i}});
  const DataFrame loose = frame_of({{"k", floats(fkeys)}, {"f", f}, {"i", i}});
  for (const char* name : {"sum", "mean", "min", "max", "var", "std", "prod", "count", "first", "last", "median"}) {
    for (const bool sort : {true, false}) {
      const DataFrame a = by_name(coded, {"k"}, name, true, sort);
      const DataFrame b = by_name(loose, {"k"}, name, true, sort);
      for (std::uint64_t j = 0; j < 2; ++j) {
        EXPECT_EQ(testing::kind_at(a, j), testing::kind_at(b, j)) << name << " column " << j;
        const auto x = columnar::column_values(*frame_column_at(a, j));
        const auto y = columnar::column_values(*frame_column_at(b, j));
        ASSERT_EQ(x.size(), y.size());
        for (std::size_t r = 0; r < x.size(); ++r) {
          const double u = types::scalar_to_number(x[r]).value_or(kNaN);
          const double v = types::scalar_to_number(y[r]).value_or(kNaN);
          if (std::isnan(u) || std::isnan(v)) {
            EXPECT_EQ(std::isnan(u), std::isnan(v)) << name << " column " << j << " row " << r;
          } else {
            EXPECT_NEAR(u, v, 1e-9 * std::max(1.0, std::abs(u))) << name << " column " << j << " row " << r;
          }
        }
      }
    }
  }
}

TEST(AggregateByNameGeneral, IntegerSumsLeave64BitsAsFloat64) {
  const DataFrame df = frame_of({{"k", ints({1, 1, 2})}, {"v", ints({kI64Max, 1, 4})}});
  const DataFrame coded = by_name(df, {"k"}, "sum");
  EXPECT_EQ(testing::kind_at(coded, 0), DTypeKind::Float64);
  EXPECT_EQ(cells(coded, 0), (Strings{"9.223372036854776e+18", "4"}));
  const DataFrame loose = by_name(frame_of({{"k", floats({1, 1, 2})}, {"v", ints({kI64Max, 1, 4})}}), {"k"}, "sum");
  EXPECT_EQ(testing::kind_at(loose, 0), DTypeKind::Float64);
  EXPECT_EQ(cells(loose, 0), (Strings{"9.223372036854776e+18", "4"}));
}

TEST(AggregateByNameGeneral, MissingFirstAndTruthOfNaNGroups) {
  const DataFrame df = frame_of({{"k", ints({1, 1, 2})},
                                 {"t", texts({std::nullopt, std::nullopt, "x"})},
                                 {"f", floats({kNaN, kNaN, 0.0})}});
  const DataFrame first = by_name(df, {"k"}, "first");
  EXPECT_EQ(cells(first, 0), (Strings{"<null>", "x"}));
  EXPECT_EQ(cells(first, 1), (Strings{"NaN", "0"}));
  EXPECT_EQ(cells(by_name(df, {"k"}, "all"), 1), (Strings{"True", "False"}));
  EXPECT_EQ(cells(by_name(df, {"k"}, "any"), 1), (Strings{"False", "False"}));
  const DataFrame sum = by_name(df, {"k"}, "sum");
  EXPECT_EQ(testing::kind_at(sum, 0), DTypeKind::Utf8);
  EXPECT_EQ(cells(sum, 0), (Strings{"0", "x"}));
}

TEST(AggregateByNameGeneral, UnknownNameFailsEvenWithoutValueColumns) {
  const DataFrame with_values = mixed_frame();
  const DataFrame keys_only = frame_of({{"k", ints({1, 2})}});
  for (const char* name : {"Sum", "sum ", "MEAN", "ohlc2"}) {
    const std::string expected = std::string("unsupported groupby aggregation: '") + name + "'";
    EXPECT_EQ(rejection_of([&] { by_name(with_values, {"k"}, name); }), expected);
    EXPECT_EQ(rejection_of([&] { by_name(keys_only, {"k"}, name); }), expected);
  }
  const DataFrame empty = by_name(keys_only, {"k"}, "sum");
  EXPECT_EQ(index_texts(empty.index), (Strings{"1", "2"}));
  EXPECT_TRUE(names_of(empty).empty());
}

TEST(AggregateByNameGeneral, NumericNamesRefuseTextValueColumns) {
  const DataFrame df = frame_of({{"k", ints({1, 2})}, {"v", floats({1, 2})}, {"t", texts({"p", "q"})}});
  EXPECT_EQ(rejection_of([&] { by_name(df, {"k"}, "mean"); }), "agg function failed [how->mean,dtype->object]");
  EXPECT_EQ(rejection_of([&] { by_name(df, {"k"}, "median"); }), "agg function failed [how->median,dtype->object]");
  EXPECT_EQ(rejection_of([&] { by_name(df, {"k"}, "std"); }), "could not convert string to float: 'p'");
  // A text key is not a value column.
  EXPECT_EQ(cells(by_name(df, {"t"}, "mean"), 1), (Strings{"1", "2"}));
}

TEST(AggregateByNameGeneral, NamesakeValueColumnsStayApart) {
  const DataFrame df = frame_of({{"v", ints({1, 2, 3})}, {"k", ints({7, 7, 8})}, {"v", floats({0.5, 0.25, kNaN})}});
  for (const char* name : {"sum", "size", "any"}) {
    const DataFrame out = by_name(df, {"k"}, name);
    EXPECT_EQ(names_of(out), (Strings{"v", "v"})) << name;
  }
  const DataFrame sum = by_name(df, {"k"}, "sum");
  EXPECT_EQ(cells(sum, 0), (Strings{"3", "3"}));
  EXPECT_EQ(cells(sum, 1), (Strings{"0.75", "0"}));
  EXPECT_EQ(value_column_names(frame_groupby(df, {"k"}, true, true, true)), (Strings{"v", "v"}));
}

TEST(AggregateByNameGeneral, KeysBecomeLeadingColumnsWithoutAsIndex) {
  struct Case {
    std::vector<std::string> keys;
    Strings names;
    std::vector<Strings> columns;
  };
  const DataFrame df = frame_of({{"a", texts({"y", "x", "y", "x"})},
                                 {"b", ints({1, 1, 1, 2})},
                                 {"v", floats({1, 2, 3, 4})}});
  const std::vector<Case> cases = {
      {{"a"}, {"a", "b", "v"}, {{"x", "y"}, {"3", "2"}, {"6", "4"}}},
      {{"b"}, {"b", "a", "v"}, {{"1", "2"}, {"yxy", "x"}, {"6", "4"}}},
      {{"a", "b"}, {"a", "b", "v"}, {{"x", "x", "y"}, {"1", "2", "1"}, {"2", "4", "4"}}},
  };
  for (const Case& c : cases) {
    const DataFrame out = by_name(df, c.keys, "sum", false);
    EXPECT_EQ(names_of(out), c.names);
    EXPECT_EQ(index_texts(out.index), ([&] {
                Strings r;
                for (std::size_t i = 0; i < c.columns[0].size(); ++i) r.push_back(std::to_string(i));
                return r;
              })());
    for (std::size_t j = 0; j < c.columns.size(); ++j) EXPECT_EQ(cells(out, j), c.columns[j]) << c.names[j];
  }
}

TEST(AggregateByNameGeneral, SeveralKeysCodedOrNot) {
  // Int64 x Int64 (mixed radix), Int64 x buffered text (encoded), loose text and
  // Float64 keys (no codes).
  const Column v = ints({1, 2, 3, 4, 5, 6});
  const std::vector<DataFrame> frames = {
      frame_of({{"a", ints({2, 1, 2, 1, 2, 1})}, {"b", ints({0, 0, 0, 9, 9, 0})}, {"v", v}}),
      frame_of({{"a", ints({2, 1, 2, 1, 2, 1})}, {"b", text_buffer({"0", "0", "0", "9", "9", "0"})}, {"v", v}}),
      frame_of({{"a", ints({2, 1, 2, 1, 2, 1})}, {"b", texts({"0", "0", "0", "9", "9", "0"})}, {"v", v}}),
      frame_of({{"a", floats({2, 1, 2, 1, 2, 1})}, {"b", texts({"0", "0", "0", "9", "9", "0"})}, {"v", v}}),
  };
  for (const DataFrame& df : frames) {
    const DataFrame sorted = by_name(df, {"a", "b"}, "sum");
    EXPECT_EQ(cells(sorted, 0), (Strings{"8", "4", "4", "5"}));
    const DataFrame unsorted = by_name(df, {"a", "b"}, "sum", true, false);
    EXPECT_EQ(cells(unsorted, 0), (Strings{"4", "8", "4", "5"}));
    EXPECT_EQ(cells(by_name(df, {"a", "b"}, "first", true, false), 0), (Strings{"1", "2", "4", "5"}));
  }
}

TEST(AggregateByNameGeneral, IdxmaxComparesEveryKindExactly) {
  constexpr std::int64_t k53 = std::int64_t{1} << 53;
  const DataFrame df = frame_of({{"k", ints({1, 1, 1, 2, 2})},
                                 {"i", ints({k53, k53 + 1, k53, 4, 4})},
                                 {"m", objects({Scalar::float64(9007199254740992.0), Scalar::int64(k53 + 1),
                                                Scalar::utf8("skip"), Scalar::int64(3), Scalar::float64(3.5)})},
                                 {"d", columnar::column_from_datetime_vec({5, types::kNaT, 9, -1, -2})},
                                 {"t", texts({"b", "B", "ba", std::nullopt, "a"})}});
  const DataFrame max = by_name(df, {"k"}, "idxmax");
  EXPECT_EQ(cells(max, 0), (Strings{"1", "3"}));  // ties keep the earliest row
  EXPECT_EQ(cells(max, 1), (Strings{"1", "4"}));
  EXPECT_EQ(cells(max, 2), (Strings{"2", "3"}));
  EXPECT_EQ(cells(max, 3), (Strings{"2", "4"}));
  const DataFrame min = by_name(df, {"k"}, "idxmin");
  EXPECT_EQ(cells(min, 0), (Strings{"0", "3"}));
  EXPECT_EQ(cells(min, 1), (Strings{"0", "3"}));
  EXPECT_EQ(cells(min, 2), (Strings{"0", "4"}));
  EXPECT_EQ(cells(min, 3), (Strings{"1", "4"}));
}

TEST(AggregateByNameGeneral, MissingKeysFormAGroupWithoutDropna) {
  const DataFrame df = frame_of({{"k", floats({1, kNaN, 1, kNaN})}, {"v", ints({1, 2, 3, 4})}});
  const DataFrame kept = groupby_aggregate_by_name(frame_groupby(df, {"k"}, true, true, false), "sum");
  EXPECT_EQ(index_texts(kept.index), (Strings{"1.0", "NaN"}));
  EXPECT_EQ(cells(kept, 0), (Strings{"4", "6"}));
  const DataFrame dropped = groupby_aggregate_by_name(frame_groupby(df, {"k"}, true, true, true), "sum");
  EXPECT_EQ(cells(dropped, 0), (Strings{"4"}));
}

TEST(AggregateByNameRouting, NonReductionNamesGoToTheirBodies) {
  const DataFrame df =
      frame_of({{"k", ints({1, 1, 1, 1, 1, 1, 2})}, {"t", texts({"a", "b", "c", "d", "e", "f", "g"})}});
  // head and tail keep five rows per group and skip the text gate.
  EXPECT_EQ(index_texts(by_name(df, {"k"}, "head").index), (Strings{"0", "1", "2", "3", "4", "6"}));
  EXPECT_EQ(index_texts(by_name(df, {"k"}, "tail").index), (Strings{"1", "2", "3", "4", "5", "6"}));
  for (const char* name : {"cumsum", "cumprod", "cummax", "cummin", "diff", "pct_change", "rank"}) {
    EXPECT_EQ(rejection_of([&] { by_name(df, {"k"}, name); }),
              std::string("groupby aggregation '") + name + "' is not available yet");
  }
  EXPECT_FALSE(route_non_reduction_name(frame_groupby(df, {"k"}, true, true, true), "sum").has_value());
}

TEST(AggregateByNameRouting, PairwiseAndOhlcNamesGiveTheirBodiesFrames) {
  const DataFrame df =
      frame_of({{"k", ints({1, 2, 1, 2, 1})}, {"a", floats({1, 4, 2, 3, 7})}, {"b", ints({5, 1, 4, 2, 0})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  const std::vector<std::pair<const char*, DataFrame>> cases = {
      {"cov", groupby_cov(gb)}, {"corr", groupby_corr(gb)}, {"ohlc", groupby_ohlc(gb)}};
  for (const auto& [name, body] : cases) {
    const DataFrame routed = groupby_aggregate_by_name(gb, name);
    ASSERT_EQ(names_of(routed), names_of(body)) << name;
    EXPECT_EQ(index_texts(routed.index), index_texts(body.index)) << name;
    for (std::uint64_t j = 0; j < names_of(body).size(); ++j) EXPECT_EQ(cells(routed, j), cells(body, j)) << name;
  }
  EXPECT_EQ(names_of(groupby_aggregate_by_name(gb, "ohlc")).front(), "a_open");
}

TEST(AggregateByNameEntries, ThinEntriesUseTheirNames) {
  const DataFrame df = mixed_frame();
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  EXPECT_EQ(cells(groupby_sum(gb), 1), (Strings{"3", "17", "4"}));
  EXPECT_EQ(cells(groupby_mean(gb), 1), (Strings{"1.5", "8.5", "4"}));
  EXPECT_EQ(cells(groupby_prod(gb), 1), (Strings{"-10", "70", "4"}));
  EXPECT_EQ(cells(groupby_median(gb), 0), (Strings{"3", "2.5", "8"}));
}

TEST(ValueColumns, KeysAreLeftOutBytewise) {
  const DataFrame df = frame_of({{"K", ints({1})}, {"k", ints({1})}, {"v", ints({1})}, {"k ", ints({1})}});
  EXPECT_EQ(value_column_names(frame_groupby(df, {"k"}, true, true, true)), (Strings{"K", "v", "k "}));
  EXPECT_EQ(value_column_names(frame_groupby(df, {"v", "K", "k", "k "}, true, true, true)), Strings{});
  for (const char* name : {"sum", "min", "max", "var", "std", "mean", "last", "prod", "count", "first", "median"}) {
    EXPECT_TRUE(is_fast_path_agg_name(name)) << name;
  }
  using namespace std::string_view_literals;
  for (const std::string_view name : {"Sum"sv, "size"sv, "nunique"sv, "sem"sv, "quantile"sv, ""sv, "sum\0"sv, "su"sv}) {
    EXPECT_FALSE(is_fast_path_agg_name(name)) << name;
  }
}

// The selected coding gives the groups of GroupKeys in the same order, labelled alike.
TEST(FastGroupingSelection, CodesTheGroupsOfGroupKeys) {
  const Column v = ints({0, 0, 0, 0, 0, 0});
  struct Case {
    const char* what;
    DataFrame df;
    std::vector<std::string> keys;
    bool available;
  };
  const std::vector<Case> cases = {
      {"dense Int64", frame_of({{"k", ints({40, 7, 40, 9, 7, 50})}, {"v", v}}), {"k"}, true},
      {"Int64 span past 16 x rows", frame_of({{"k", ints({0, 7, 40, 9, 7, 96})}, {"v", v}}), {"k"}, false},
      {"buffered text", frame_of({{"k", text_buffer({"b", "a", "b", "B", "a", ""})}, {"v", v}}), {"k"}, true},
      {"loose text", frame_of({{"k", texts({"b", "a", "b", "B", "a", ""})}, {"v", v}}), {"k"}, true},
      {"text with a hole", frame_of({{"k", texts({"b", "a", std::nullopt, "B", "a", ""})}, {"v", v}}), {"k"}, false},
      {"Float64", frame_of({{"k", floats({1, 2, 1, 2, 1, 2})}, {"v", v}}), {"k"}, false},
      {"two Int64", frame_of({{"a", ints({2, 1, 2, 1, 2, 1})}, {"b", ints({0, 0, 0, 9, 9, 0})}}), {"a", "b"}, true},
      {"Int64 and text",
       frame_of({{"a", ints({2, 1, 2, 1, 2, 1})}, {"b", text_buffer({"0", "0", "0", "9", "9", "0"})}}),
       {"a", "b"}, true},
      {"Int64 and Float64", frame_of({{"a", ints({2, 1, 2, 1, 2, 1})}, {"b", floats({0, 0, 0, 9, 9, 0})}}),
       {"a", "b"}, false},
  };
  for (const Case& c : cases) {
    for (const bool sort : {true, false}) {
      const FrameGrouping gb = frame_groupby(c.df, c.keys, true, sort, true);
      const auto selected = select_fast_grouping(gb);
      ASSERT_EQ(selected.has_value(), c.available) << c.what;
      if (!selected) continue;
      const GroupKeys groups = group_frame_by_keys(gb);
      ASSERT_EQ(selected->groups.order.size(), groups.group_count()) << c.what;
      ASSERT_EQ(selected->groups.slots, groups.group_count()) << c.what;
      Strings expected;
      for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
        expected.push_back(types::label_to_string(group_key_value(gb, groups.first_row(g))));
        // Every row of group g carries the id the order lists for it.
        for (const std::uint64_t r : groups.rows[g]) {
          EXPECT_EQ(selected->groups.ids[r], selected->groups.order[g]) << c.what << " row " << r;
        }
      }
      EXPECT_EQ(index_texts(selected->index), expected) << c.what << (sort ? " sorted" : "");
      EXPECT_EQ(selected->row_multiindex.has_value(), c.keys.size() > 1) << c.what;
    }
  }
  const DataFrame empty = frame_of({{"k", ints({})}});
  EXPECT_FALSE(select_fast_grouping(frame_groupby(empty, {"k"}, true, true, true)).has_value());
}

}  // namespace aggregate_by_name_test_local
}  // namespace
}  // namespace qv::frame
