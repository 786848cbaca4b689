#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "python/indexing/indexing_keys.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/index_label.h"
#include "types/period_freq.h"

namespace qv::py::test {

namespace {

using types::IndexLabel;

const frame::DataFrame& frame_value(nb::handle obj) { return downcast<PyDataFrame>(obj)->value; }

std::string texts_of(const std::optional<std::vector<std::string>>& v) {
  if (!v) return "none";
  std::string out;
  for (const auto& t : *v) out += (out.empty() ? "" : ",") + t;
  return out;
}

IndexLabel month(std::int64_t year, std::int64_t m) {
  return IndexLabel::period(types::PeriodValue{(year - 1970) * 12 + (m - 1), types::PeriodFreq{types::PeriodFreqKind::Monthly, 0}});
}

}  // namespace

TEST(IndexingKeys, KeyLabelListFindsColumnsByTypedLabel) {
  nb::object df = eval("qv.DataFrame({1: [1], 'a': [2], 'b': [3]})");
  const frame::DataFrame& f = frame_value(df);
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"1", "1"},           {"1.0", "1"},          {"True", "none"},      {"1.5", "none"},
      {"1e19", "none"},     {"[1, 'a']", "1,a"},   {"[1, 'zzz']", "none"}, {"['a', 'b']", "none"},
      {"[]", "none"},       {"(1,)", "none"},      {"'a'", "none"},       {"np.array([1])", "none"},
      {"qv.Series([1])", "none"}, {"[[1], 1]", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts_of(key_label_list(f, eval(c.key))), c.want) << c.key;
  }
}

TEST(IndexingKeys, NumberKeysRetryTheOtherNumericKindOnly) {
  nb::object df = eval("qv.DataFrame({1.0: [1], 'x': [2]})");
  EXPECT_EQ(texts_of(key_label_list(frame_value(df), eval("1"))), texts_of(key_label_list(frame_value(df), eval("1.0"))));
  EXPECT_NE(texts_of(key_label_list(frame_value(df), eval("1"))), "none");
  // A column stored under the text "1" is not the integer 1.
  nb::object named = eval("qv.DataFrame({'1': [1], 'x': [2]})");
  EXPECT_EQ(texts_of(key_label_list(frame_value(named), eval("1"))), "none");
  EXPECT_FALSE(column_text_for_label(frame_value(named), IndexLabel::int64(1)));
  EXPECT_EQ(column_text_for_label(frame_value(named), IndexLabel::utf8("1")).value_or("none"), "1");
}

TEST(IndexingKeys, TextKeysOnAMonthlyPeriodIndex) {
  std::vector<IndexLabel> labels;
  for (int m = 1; m <= 12; ++m) labels.push_back(month(2020, m));
  labels.push_back(month(2021, 1));
  ResolvedKey year = resolve_text_label_key(labels, IndexLabel::utf8("2020"));
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint64_t>>(year));
  EXPECT_EQ(std::get<std::vector<std::uint64_t>>(year).size(), 12u);
  ResolvedKey march = resolve_text_label_key(labels, IndexLabel::utf8("2020-03"));
  ASSERT_TRUE(std::holds_alternative<IndexLabel>(march));
  EXPECT_TRUE(types::label_eq(std::get<IndexLabel>(march), month(2020, 3)));
  ResolvedKey number = resolve_text_label_key(labels, IndexLabel::int64(5));
  EXPECT_TRUE(types::label_eq(std::get<IndexLabel>(number), IndexLabel::int64(5)));
  EXPECT_EQ(error_of([&] { resolve_text_label_key(labels, IndexLabel::utf8("1999")); }), "KeyError: '1999'");
  // Missing labels do not choose the route.
  std::vector<IndexLabel> with_nat = {IndexLabel::null(), month(2020, 3)};
  EXPECT_TRUE(std::holds_alternative<IndexLabel>(resolve_text_label_key(with_nat, IndexLabel::utf8("2020-03"))));
}

TEST(IndexingKeys, TextKeysOnOtherIndexesStayLabels) {
  std::vector<IndexLabel> labels = {IndexLabel::utf8("a"), IndexLabel::utf8("b")};
  ResolvedKey k = resolve_text_label_key(labels, IndexLabel::utf8("a"));
  EXPECT_TRUE(types::label_eq(std::get<IndexLabel>(k), IndexLabel::utf8("a")));
  std::vector<IndexLabel> none;
  EXPECT_TRUE(std::holds_alternative<IndexLabel>(resolve_text_label_key(none, IndexLabel::utf8("2020"))));
}

TEST(IndexingKeys, SortKindIsCheckedExactly) {
  for (const char* ok : {"heap", "quick", "merge", "stable", "heapsort", "quicksort", "mergesort"}) {
    EXPECT_EQ(error_of([&] { check_sort_kind(std::string_view(ok)); }), "") << ok;
  }
  EXPECT_EQ(error_of([] { check_sort_kind(std::nullopt); }), "");
  EXPECT_EQ(error_of([] { check_sort_kind(std::string_view("Stable")); }),
            "ValueError: sort kind must be one of 'quick', 'heap', or 'stable' (got 'Stable')");
  EXPECT_EQ(error_of([] { check_sort_kind(std::string_view("timsort")); }),
            "ValueError: sort kind must be one of 'quick', 'heap', or 'stable' (got 'timsort')");
}

}  // namespace qv::py::test
