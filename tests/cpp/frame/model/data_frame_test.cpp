#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::error_of;
using testing::first;
using testing::ints;

TEST(Series, LengthCheckAndClone) {
  EXPECT_EQ(error_of([] { series_new_named("s", index::default_range_index(3), ints({1, 2})); }),
            "index length (3) does not match column length (2)");
  Series s = series_new_named("s", index::default_range_index(2), ints({1, 2}));
  EXPECT_FALSE(s.categorical.has_value());
  EXPECT_FALSE(s.name.label.has_value());
  Series c = series_clone(s);
  c.name.text = "t";
  c.index = index_with_name(c.index, index::label_name_from_str("rows"));
  EXPECT_EQ(s.name.text, "s");
  EXPECT_FALSE(s.index.name().has_value());
  EXPECT_EQ(c.index.id(), s.index.id());
  EXPECT_FALSE(index_with_name(c.index, std::nullopt).name().has_value());
}

TEST(DataFrame, ConstructorChecksInOrder) {
  auto map_ab = [] {
    ColumnMap m;
    m.emplace("a", ints({1, 2, 3}));
    m.emplace("b", ints({4, 5, 6}));
    return m;
  };
  DataFrame f = frame_new_plain(index::default_range_index(3), map_ab(), {"b"});
  EXPECT_EQ(frame_column_names_owned(f), (NameList{"b", "a"}));
  EXPECT_EQ(first(*frame_column_at(f, 0)), 4);
  EXPECT_EQ(error_of([&] { frame_new_plain(index::default_range_index(3), map_ab(), {"c"}); }),
            "compatibility gate rejected operation: column 'c' not found in data");
  // The length check comes before the name check.
  EXPECT_EQ(error_of([&] { frame_new_plain(index::default_range_index(5), map_ab(), {"c"}); }),
            "index length (5) does not match column length (3)");
  EXPECT_TRUE(empty_frame().allows_duplicate_labels);
  EXPECT_EQ(frame_shape(empty_frame()), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

TEST(DataFrame, ValidateNamesAndLengths) {
  EagerParts p = column_store_from_pairs({{"a", ints({1})}, {"b", ints({2})}, {"a", ints({3})}});
  EXPECT_EQ(validate_column_names(p, {"a"}), (NameList{"a", "b", "a"}));
  EXPECT_EQ(validate_column_names(p, {"a", "a"}), (NameList{"a", "a", "b"}));
  EXPECT_EQ(validate_column_names(p, {}), (NameList{"a", "b", "a"}));
  EagerParts z = column_store_from_pairs({{"z", ints({1, 2})}, {"a", ints({1})}});
  EXPECT_EQ(error_of([&] { validate_column_lengths(index::default_range_index(3), z); }),
            "index length (3) does not match column length (1)");
  EXPECT_EQ(column_store_from_iter({"x", "y", "w"}, [] {
              std::vector<Column> v;
              v.push_back(ints({1}));
              v.push_back(ints({2}));
              return v;
            }()).entries->size(),
            2u);
}

TEST(DataFrame, DuplicateNamesByPositionAndCloneIsolation) {
  EagerParts p = column_store_from_pairs({{"a", ints({1})}, {"a", ints({3})}, {"b", ints({2})}});
  DataFrame f = frame_from_store(index::default_range_index(1), std::nullopt, p, {"a", "b", "a"}, std::nullopt);
  EXPECT_EQ(first(*frame_column_at(f, 0)), 1);
  EXPECT_EQ(first(*frame_column_at(f, 1)), 2);
  EXPECT_EQ(first(*frame_column_at(f, 2)), 3);
  EXPECT_EQ(frame_column_at(f, 3), nullptr);
  EXPECT_EQ(column_name_count(f, "a"), 2u);
  DataFrame c = frame_clone(f);
  column_store_set(*c.store.eager(), "b", ints({9}));
  EXPECT_EQ(first(*frame_column(f, "b")), 2);
  EXPECT_EQ(first(*frame_column(c, "b")), 9);
}

TEST(ColumnLabels, RangeNamesAndLabels) {
  ColumnLabels r = column_labels_range(5, 3);
  EXPECT_TRUE(types::label_eq(column_label_by_name(r, "6"), IndexLabel::int64(6)));
  EXPECT_TRUE(types::label_eq(column_label_by_name(r, "+6"), IndexLabel::int64(6)));
  EXPECT_TRUE(types::label_eq(column_label_by_name(r, "006"), IndexLabel::int64(6)));
  EXPECT_TRUE(types::label_eq(column_label_by_name(r, "x"), IndexLabel::utf8("x")));
  EXPECT_TRUE(types::label_eq(column_label_by_name(r, "+"), IndexLabel::utf8("+")));
  EXPECT_TRUE(types::label_eq(column_label_by_name(column_labels_from_names({"6"}), "6"), IndexLabel::utf8("6")));
  ColumnLabels m = column_labels_range(-1, 2);
  EXPECT_EQ(column_names_mut(m), (NameList{"-1", "0"}));
  EXPECT_EQ(error_of([] { check_column_label_texts(std::vector<IndexLabel>{IndexLabel::int64(1), IndexLabel::utf8("1")}); }),
            "compatibility gate rejected operation: a frame holding both the column labels Int64(1) and Utf8(\"1\") "
            "(they are keyed by the same text) is not supported by quorvin yet");
}

// A shared name list is copied before a change; a uniquely held one is changed in place
// and its texts are moved out rather than copied.
TEST(ColumnLabels, NameListsAreCopiedOnlyWhenShared) {
  ColumnLabels a = column_labels_from_names({"a", "b"});
  ColumnLabels b = column_labels_clone(a);
  column_names_mut(b)[0] = "z";
  EXPECT_EQ(column_names_into_vec(column_labels_clone(a)), (NameList{"a", "b"}));
  EXPECT_EQ(column_names_into_vec(column_labels_clone(b)), (NameList{"z", "b"}));

  const NameList* before = std::get<TextNames>(b.names).get();
  column_names_mut(b).push_back("c");
  EXPECT_EQ(std::get<TextNames>(b.names).get(), before);
  const char* long_text = column_names_mut(b).emplace_back(std::string(64, 'x')).data();
  EXPECT_EQ(column_names_into_vec(std::move(b)).back().data(), long_text);
}

}  // namespace
}  // namespace qv::frame
