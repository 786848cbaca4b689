#include <gtest/gtest.h>

#include "frame/select/frame_filter.h"
#include "frame_test_support.h"
#include "index/index_build.h"

namespace qv::frame {
namespace {
namespace frame_filter_test_local {

using testing::column_values;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::names_of;
using testing::rejection_of;
using types::IndexLabel;
using Items = std::optional<std::vector<std::string>>;
using Text = std::optional<std::string>;

// Rows labelled 10, 2, 31, "x" holding 0..3; columns "a", "ab", "b".
DataFrame sample() {
  DataFrame f = frame_of({{"a", ints({0, 1, 2, 3})}, {"ab", ints({4, 5, 6, 7})}, {"b", ints({8, 9, 10, 11})}});
  f.index = index::index_new({IndexLabel::int64(10), IndexLabel::int64(2), IndexLabel::int64(31), IndexLabel::utf8("x")});
  return f;
}

TEST(FrameFilter, ArgumentsAreCheckedBeforeTheAxis) {
  const DataFrame f = sample();
  const std::string one = "filter: exactly one of items, like, regex must be Some";
  struct Case {
    Items items;
    Text like, regex;
    std::uint64_t axis;
    std::string message;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, 0, one},
      {std::nullopt, std::nullopt, std::nullopt, 2, one},
      {Items{{"a"}}, Text{"a"}, std::nullopt, 2, one},
      {std::nullopt, Text{"a"}, Text{"a"}, 1, one},
      {Items{{"a"}}, Text{"a"}, Text{"a"}, 0, one},
      {Items{{"a"}}, std::nullopt, std::nullopt, 2, "filter: axis must be 0 or 1, got 2"},
      {std::nullopt, std::nullopt, Text{"("}, 7, "filter: axis must be 0 or 1, got 7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejection_of([&] { frame_filter(f, c.items, c.like, c.regex, c.axis); }), c.message);
  }
}

TEST(FrameFilter, RowsMatchTheirDisplayText) {
  const DataFrame f = sample();
  struct Case {
    const char* what;
    Items items;
    Text like, regex;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"item 10", Items{{"10"}}, std::nullopt, std::nullopt, {"10"}},
      {"items in their order, each once, absent skipped", Items{{"x", "31", "zz", "x", "10"}}, std::nullopt,
       std::nullopt, {"x", "31", "10"}},
      {"all items absent", Items{{"1", "q"}}, std::nullopt, std::nullopt, {}},
      {"like 1", std::nullopt, Text{"1"}, std::nullopt, {"10", "31"}},
      {"empty like keeps all", std::nullopt, Text{""}, std::nullopt, {"10", "2", "31", "x"}},
      {"regex searches anywhere", std::nullopt, std::nullopt, Text{"1$"}, {"31"}},
      {"regex anchored by the pattern only", std::nullopt, std::nullopt, Text{"^\\d+$"}, {"10", "2", "31"}},
  };
  for (const Case& c : cases) {
    const DataFrame out = frame_filter(f, c.items, c.like, c.regex, 0);
    EXPECT_EQ(index_texts(out.index), c.rows) << c.what;
    EXPECT_EQ(names_of(out), (NameList{"a", "ab", "b"})) << c.what;
  }
  const DataFrame picked = frame_filter(f, Items{{"x", "2"}}, std::nullopt, std::nullopt, 0);
  EXPECT_EQ(column_values(picked, 0), (std::vector<std::int64_t>{3, 1}));
}

TEST(FrameFilter, ColumnsMatchTheirNames) {
  const DataFrame f = sample();
  struct Case {
    const char* what;
    Items items;
    Text like, regex;
    NameList names;
  };
  const Case cases[] = {
      {"items in their order, each once, absent skipped", Items{{"b", "zz", "a", "b"}}, std::nullopt, std::nullopt,
       {"b", "a"}},
      {"all items absent", Items{{"q"}}, std::nullopt, std::nullopt, {}},
      {"like", std::nullopt, Text{"a"}, std::nullopt, {"a", "ab"}},
      {"regex", std::nullopt, std::nullopt, Text{"b$"}, {"ab", "b"}},
  };
  for (const Case& c : cases) {
    const DataFrame out = frame_filter(f, c.items, c.like, c.regex, 1);
    EXPECT_EQ(names_of(out), c.names) << c.what;
    EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"10", "2", "31", "x"})) << c.what;
  }
  const DataFrame picked = frame_filter(f, Items{{"b", "a"}}, std::nullopt, std::nullopt, 1);
  EXPECT_EQ(column_values(picked, 0), (std::vector<std::int64_t>{8, 9, 10, 11}));
}

TEST(FrameFilter, ItemsRefuseRepeatedLabelsButPatternsDoNot) {
  DataFrame rows = sample();
  rows.index = index::index_new({IndexLabel::utf8("p"), IndexLabel::utf8("q"), IndexLabel::utf8("p"),
                                 IndexLabel::utf8("r")});
  EXPECT_EQ(rejection_of([&] { frame_filter(rows, Items{{"q"}}, std::nullopt, std::nullopt, 0); }),
            "filter: axis=0 items cannot reindex duplicate labels");
  EXPECT_EQ(index_texts(frame_filter(rows, std::nullopt, Text{"p"}, std::nullopt, 0).index),
            (std::vector<std::string>{"p", "p"}));

  const DataFrame cols = frame_of({{"a", ints({1})}, {"b", ints({2})}, {"a", ints({3})}});
  EXPECT_EQ(rejection_of([&] { frame_filter(cols, Items{{"b"}}, std::nullopt, std::nullopt, 1); }),
            "filter: axis=1 items cannot reindex duplicate labels");
  const DataFrame both = frame_filter(cols, std::nullopt, std::nullopt, Text{"a"}, 1);
  EXPECT_EQ(names_of(both), (NameList{"a", "a"}));
  EXPECT_EQ(column_values(both, 1), (std::vector<std::int64_t>{3}));
}

TEST(FrameFilter, RegexFailuresAreErrors) {
  const DataFrame f = sample();
  const std::string bad = rejection_of([&] { frame_filter(f, std::nullopt, std::nullopt, Text{"(a"}, 1); });
  EXPECT_EQ(bad, "filter: invalid regex: missing closing parenthesis");
  // A name that is not UTF-8 cannot be searched: that is an error, never "no match".
  const DataFrame odd = frame_of({{"ok", ints({1})}, {std::string("\xff\xfe"), ints({2})}});
  const std::string failed = rejection_of([&] { frame_filter(odd, std::nullopt, std::nullopt, Text{"z"}, 1); });
  EXPECT_EQ(failed.rfind("regex match failed: ", 0), 0u) << failed;
  // A substring needs no decoding.
  EXPECT_EQ(names_of(frame_filter(odd, std::nullopt, Text{"o"}, std::nullopt, 1)), (NameList{"ok"}));
}

TEST(FrameFilter, ColumnMultiIndexIsRestrictedToTheChosenColumns) {
  DataFrame f = frame_of({{"a|x", ints({1})}, {"a|y", ints({2})}, {"b|x", ints({3})}});
  f.column_multiindex = index::multiindex_from_arrays(
      {{IndexLabel::utf8("a"), IndexLabel::utf8("a"), IndexLabel::utf8("b")},
       {IndexLabel::utf8("x"), IndexLabel::utf8("y"), IndexLabel::utf8("x")}});
  const DataFrame out = frame_filter(f, std::nullopt, std::nullopt, Text{"x$"}, 1);
  EXPECT_EQ(names_of(out), (NameList{"a|x", "b|x"}));
  ASSERT_TRUE(out.column_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*out.column_multiindex, 0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(testing::level_texts(*out.column_multiindex, 1), (std::vector<std::string>{"x", "x"}));

  const DataFrame listed = frame_filter(f, Items{{"b|x", "a|y"}}, std::nullopt, std::nullopt, 1);
  ASSERT_TRUE(listed.column_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*listed.column_multiindex, 1), (std::vector<std::string>{"x", "y"}));
}

TEST(FrameFilter, KeepsTheDuplicateLabelFlag) {
  DataFrame f = sample();
  f.allows_duplicate_labels = false;
  EXPECT_FALSE(frame_filter(f, std::nullopt, Text{"a"}, std::nullopt, 1).allows_duplicate_labels);
  EXPECT_FALSE(frame_filter(f, std::nullopt, Text{"1"}, std::nullopt, 0).allows_duplicate_labels);
}

}  // namespace frame_filter_test_local
}  // namespace
}  // namespace qv::frame
