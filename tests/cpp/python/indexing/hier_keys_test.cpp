// Row keys of a row MultiIndex: which forms are handled, the rows they name and the errors
// of keys that name missing rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "index/label_name.h"
#include "index/multi_index.h"
#include "python/indexing/hier_keys.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace hier_keys_test_local {

using types::IndexLabel;
using Rows = std::optional<std::vector<std::uint64_t>>;

constexpr std::int64_t kDay = 86400LL * 1000000000LL;

index::MultiIndex letters_by_numbers() {
  index::LabelVec a, b;
  for (const char* s : {"a", "a", "b", "b", "c"}) a.push_back(IndexLabel::utf8(s));
  for (std::int64_t v : {1, 2, 1, 2, 1}) b.push_back(IndexLabel::int64(v));
  index::MultiIndex mi = index::multiindex_from_arrays({std::move(a), std::move(b)});
  return index::multiindex_with_names(std::move(mi), {index::label_name_from_str("a"), index::label_name_from_str("b")});
}

// 2020-02-28, 2020-03-01, 2020-03-15 12:00, 2020-04-01 over 1, 2, 3, 4.
index::MultiIndex dates_by_numbers() {
  const std::int64_t mar1 = 1583020800LL * 1000000000LL;
  index::LabelVec d = {IndexLabel::datetime64(mar1 - 2 * kDay), IndexLabel::datetime64(mar1),
                       IndexLabel::datetime64(mar1 + 14 * kDay + kDay / 2), IndexLabel::datetime64(mar1 + 31 * kDay)};
  index::LabelVec n = {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(3), IndexLabel::int64(4)};
  return index::multiindex_from_arrays({std::move(d), std::move(n)});
}

Rows key_rows(const index::MultiIndex& mi, const std::string& key, bool per_level = true) {
  return multiindex_key_rows(mi, eval(key), per_level);
}

std::vector<std::uint64_t> rows(std::initializer_list<std::uint64_t> r) { return r; }

}  // namespace hier_keys_test_local
}  // namespace

using namespace hier_keys_test_local;
using ::testing::HasSubstr;

TEST(HierKeys, LevelScalarsAreFloatsIntsAndTexts) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1.5", true},         {"7", true},        {"'x'", true},          {"np.float64(2.0)", true},
      {"np.str_('x')", true}, {"True", false},   {"None", false},        {"(1,)", false},
      {"[1]", false},        {"slice(1)", false}, {"np.int64(1)", false}, {"datetime.datetime(2020, 1, 1)", false},
  };
  for (const auto& [expr, expected] : cases) EXPECT_EQ(is_level_scalar(eval(expr)), expected) << expr;
}

TEST(HierKeys, LeadingLevelPathsAndUnhandledForms) {
  const index::MultiIndex mi = letters_by_numbers();
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"('a', 1)", rows({0})},
      {"('a',)", rows({0, 1})},
      {"'b'", rows({2, 3})},
      {"('a', 1, 5)", std::nullopt},        // longer than the levels
      {"('a', True)", std::nullopt},        // bools are no level labels
      {"('a', np.int64(1))", std::nullopt},  // nor numpy integers
      {"'zz'", std::nullopt},               // a path naming nothing is left to the caller
      {"()", std::nullopt},
  };
  for (const auto& [expr, expected] : cases) EXPECT_EQ(key_rows(mi, expr), expected) << expr;
}

TEST(HierKeys, PerLevelKeys) {
  const index::MultiIndex mi = letters_by_numbers();
  EXPECT_EQ(key_rows(mi, "(slice('a', 'b'), [2])"), rows({1, 3}));
  EXPECT_EQ(key_rows(mi, "(slice('aa', 'zz'), slice(None, 1))"), rows({2, 4}));  // bounds need not occur
  EXPECT_EQ(key_rows(mi, "(slice(None), [])"), rows({}));
  EXPECT_EQ(key_rows(mi, "(['c', 'a'],)"), rows({0, 1, 4}));
  EXPECT_EQ(key_rows(mi, "(slice(None), 2)"), rows({1, 3}));
  // A text bound does not order against integer labels: nothing lies inside.
  EXPECT_EQ(key_rows(mi, "(slice(None), slice('a', None))"), rows({}));
  // Not allowed: the tuple is no path, so it is not handled.
  EXPECT_EQ(key_rows(mi, "(slice('a', 'b'), [2])", false), std::nullopt);
  EXPECT_EQ(error_of([&] { key_rows(mi, "('zz', slice(None))"); }), "KeyError: 'zz'");
  EXPECT_EQ(error_of([&] { key_rows(mi, "(slice('a', 'c', 2), [1])"); }),
            "NotImplementedError: MultiIndex level slices with a step is not supported by quorvin yet");
}

TEST(HierKeys, ListsOfTuplesKeepListOrderAndReportMissing) {
  const index::MultiIndex mi = letters_by_numbers();
  EXPECT_EQ(key_rows(mi, "[('b', 2), ('a', 1), ('a', 1)]"), rows({3, 0, 0}));
  EXPECT_EQ(key_rows(mi, "[('a',), 'c']"), rows({0, 1, 4}));
  EXPECT_EQ(key_rows(mi, "[]"), rows({}));
  EXPECT_EQ(key_rows(mi, "[('a', 1), True]"), std::nullopt);
  EXPECT_EQ(error_of([&] { key_rows(mi, "[('a', 1), ('zz', 9), ('zz', 9)]"); }),
            "KeyError: \"[('zz', 9)] not in index\"");
  EXPECT_EQ(error_of([&] { key_rows(mi, "[('zz', 9)]"); }),
            "KeyError: \"None of [MultiIndex([('zz', 9)], names=['a', 'b'])] are in the [index]\"");
  // A short tuple among the missing keys gives the plain form.
  EXPECT_EQ(error_of([&] { key_rows(mi, "[('zz',)]"); }), "KeyError: \"[('zz',)] not in index\"");
}

TEST(HierKeys, SlicesBetweenPathsAreContiguous) {
  const index::MultiIndex mi = letters_by_numbers();
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"slice(('a', 2), ('b', 1))", rows({1, 2})},
      {"slice(('b', 1), ('a', 2))", rows({})},
      {"slice('b', None)", rows({2, 3, 4})},
      {"slice('a', 'b')", rows({0, 1, 2, 3})},
      {"slice(None, ('a',))", rows({0, 1})},
      {"slice('zz', None)", rows({})},
      {"slice(None, None, 2)", std::nullopt},
  };
  for (const auto& [expr, expected] : cases) EXPECT_EQ(key_rows(mi, expr), expected) << expr;
}

TEST(HierKeys, PartialDateTextsMatchTheirPeriod) {
  const index::MultiIndex mi = dates_by_numbers();
  EXPECT_EQ(key_rows(mi, "'2020-03'"), rows({1, 2}));
  EXPECT_EQ(key_rows(mi, "('2020-03', 3)"), rows({2}));
  // Inside a list only the period's first instant matches.
  EXPECT_EQ(key_rows(mi, "['2020-03']"), rows({1}));
  const std::vector<IndexLabel> path = {IndexLabel::utf8("2020-03")};
  const LevelKeyRows found = leading_level_rows(mi, path, false);
  EXPECT_EQ(found.rows, rows({1, 2}));
  EXPECT_EQ(found.partial_date_keys, std::vector<std::size_t>{0});
  EXPECT_EQ(key_rows(mi, "'not a date'"), std::nullopt);

  // A text that is itself a label is matched exactly.
  index::MultiIndex mixed = index::multiindex_clone(mi);
  mixed.levels[0][3] = IndexLabel::utf8("2020-03");
  EXPECT_EQ(key_rows(mixed, "'2020-03'"), rows({3}));
}

}  // namespace qv::py::test
