#include "frame/select/label_helpers.h"

#include <gtest/gtest.h>

#include "frame_test_support.h"
#include "index/index_build.h"
#include "index/label_name.h"
#include "index/multi_index.h"

namespace qv::frame {
namespace {

using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::names_of;
using types::IndexLabel;

Index texts(std::vector<std::string> v) {
  index::LabelVec labels;
  for (auto& s : v) labels.push_back(IndexLabel::utf8(s));
  return index::index_new(std::move(labels));
}

TEST(DropLabelPositions, KeptPositionsAndMissingLabels) {
  const Index range = index::default_range_index(6);
  // Repeats dropped once, out-of-order labels sorted, unknown labels listed in order.
  const std::vector<IndexLabel> asked{IndexLabel::int64(4), IndexLabel::int64(1), IndexLabel::int64(9),
                                      IndexLabel::int64(1), IndexLabel::int64(0), IndexLabel::int64(-2)};
  const auto got = drop_label_positions(range, asked);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->kept, (std::vector<std::uint64_t>{2, 3, 5}));
  ASSERT_EQ(got->missing.size(), 2u);
  EXPECT_EQ(types::label_to_string(got->missing[0]), "9");
  EXPECT_EQ(types::label_to_string(got->missing[1]), "-2");

  const Index t = texts({"a", "b", "c", "d", "e"});
  const std::vector<IndexLabel> four{IndexLabel::utf8("b"), IndexLabel::utf8("x"), IndexLabel::utf8("b"),
                                     IndexLabel::utf8("e")};
  const auto some = drop_label_positions(t, four);
  ASSERT_TRUE(some.has_value());
  EXPECT_EQ(some->kept, (std::vector<std::uint64_t>{0, 2, 3}));
  ASSERT_EQ(some->missing.size(), 1u);

  // Not applicable: five labels on a text index, or any repeated index label.
  std::vector<IndexLabel> five = four;
  five.push_back(IndexLabel::utf8("a"));
  EXPECT_FALSE(drop_label_positions(t, five).has_value());
  EXPECT_FALSE(drop_label_positions(texts({"a", "a"}), std::vector<IndexLabel>{IndexLabel::utf8("a")}).has_value());
}

TEST(SetIndexAppend, OldIndexLevelThenKeys) {
  DataFrame f = frame_of({{"b", ints({5, 6})}, {"c", ints({1, 2})}});
  f.index.set_name(index::label_name_from_str("a"));
  const DataFrame out = frame_set_index_append(f, {"b"}, true, "/");
  ASSERT_TRUE(out.row_multiindex.has_value());
  ASSERT_EQ(out.row_multiindex->names.size(), 2u);
  EXPECT_EQ(out.row_multiindex->names[0]->text, "a");
  EXPECT_EQ(out.row_multiindex->names[1]->text, "b");
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"0/5", "1/6"}));
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"c"}));

  // Appending again keeps both old levels.
  const DataFrame twice = frame_set_index_append(out, {"c"}, false, "/");
  EXPECT_EQ(index::multiindex_nlevels(*twice.row_multiindex), 3u);
  EXPECT_EQ(index_texts(twice.index), (std::vector<std::string>{"0/5/1", "1/6/2"}));

  EXPECT_EQ(testing::rejection_of([&] { frame_set_index_append(f, {"zz"}, true, "/"); }), "column 'zz' not found");
}

}  // namespace
}  // namespace qv::frame
