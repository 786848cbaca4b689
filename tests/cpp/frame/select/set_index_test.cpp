#include "frame/select/set_index.h"

#include <gtest/gtest.h>

#include <cmath>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame_test_support.h"
#include "index/index_meta.h"
#include "index/multi_index.h"

namespace qv::frame {
namespace {
namespace set_index_test_local {

using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::names_of;
using testing::rejection_of;

DataFrame abc() {
  return frame_of({{"a", ints({3, 1, 2})}, {"b", ints({10, 20, 30})}, {"c", ints({7, 7, 8})}});
}

TEST(SetIndexColumns, KeyColumnBecomesNamedIndexAndDropChoosesColumns) {
  const DataFrame kept = set_index_columns(abc(), "b", false, false);
  EXPECT_EQ(index_texts(kept.index), (std::vector<std::string>{"10", "20", "30"}));
  ASSERT_TRUE(kept.index.name().has_value());
  EXPECT_EQ(kept.index.name()->text, "b");
  EXPECT_EQ(names_of(kept), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(kept.row_multiindex.has_value());

  const DataFrame dropped = set_index_columns(abc(), "b", true, false);
  EXPECT_EQ(names_of(dropped), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(testing::column_values(dropped, 1), (std::vector<std::int64_t>{7, 7, 8}));
}

TEST(SetIndexColumns, DropRestrictsTheColumnMultiIndex) {
  DataFrame f = abc();
  f.column_multiindex = index::multiindex_from_arrays(
      {{IndexLabel::utf8("x"), IndexLabel::utf8("y"), IndexLabel::utf8("z")},
       {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(3)}});
  const DataFrame out = set_index_columns(f, "b", true, false);
  ASSERT_TRUE(out.column_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*out.column_multiindex, 0), (std::vector<std::string>{"x", "z"}));
  const DataFrame kept = set_index_columns(f, "b", false, false);
  EXPECT_EQ(index::multiindex_height(*kept.column_multiindex), 3u);
}

TEST(SetIndexColumns, Refusals) {
  const DataFrame twice = frame_of({{"a", ints({1, 2})}, {"a", ints({3, 4})}});
  struct Case {
    const char* what;
    DataFrame frame;
    const char* key;
    bool verify;
    const char* message;
  };
  const Case cases[] = {
      {"repeated name", twice, "a", false, "Index data must be 1-dimensional"},
      {"absent name", abc(), "z", false, "column 'z' not found"},
      {"repeated keys verified", abc(), "c", true, "Index has duplicate keys"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejection_of([&] { set_index_columns(c.frame, c.key, true, c.verify); }), c.message) << c.what;
  }
  // Repeated keys pass when not verified.
  EXPECT_EQ(index_texts(set_index_columns(abc(), "c", true, false).index), (std::vector<std::string>{"7", "7", "8"}));
}

TEST(SetIndexColumns, SignedZeroIsOneKey) {
  const DataFrame f = frame_of({{"k", columnar::column_from_f64_vec({-0.0, 0.0, 1.5})}, {"v", ints({1, 2, 3})}});
  EXPECT_EQ(rejection_of([&] { set_index_columns(f, "k", true, true); }), "Index has duplicate keys");
  const DataFrame out = set_index_columns(f, "k", true, false);
  const auto labels = out.index.labels().values();
  EXPECT_FALSE(std::signbit(labels[0].as_f64()));
  // NaN stays a key.
  const DataFrame n = frame_of({{"k", columnar::column_from_f64_vec({testing::kNaN, 1.0})}});
  EXPECT_TRUE(std::isnan(set_index_columns(n, "k", false, false).index.labels().values()[0].as_f64()));
}

TEST(SetIndexColumns, LabelKindsFollowTheColumn) {
  struct Case {
    const char* what;
    Column column;
    types::IndexLabelKind kind;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"text", columnar::column_from_utf8_buffer({'x', 'y', 'z', 'z'}, {0, 1, 2, 4}), types::IndexLabelKind::Utf8,
       {"x", "y", "zz"}},
      {"bool", columnar::column_from_bool_vec({1, 0, 1}), types::IndexLabelKind::Bool, {"True", "False", "True"}},
      {"float", columnar::column_from_f64_vec({0.5, 2.0, -1.0}), types::IndexLabelKind::Float64, {"0.5", "2.0", "-1.0"}},
  };
  for (const Case& c : cases) {
    const DataFrame out = set_index_columns(frame_of({{"k", c.column}, {"v", ints({1, 2, 3})}}), "k", true, false);
    EXPECT_EQ(out.index.labels().values()[0].kind(), c.kind) << c.what;
    EXPECT_EQ(index_texts(out.index), c.texts) << c.what;
  }
}

TEST(SetIndexColumns, CategoricalKeepsCategoriesAndOrder) {
  columnar::CategoricalMeta meta;
  meta.categories = {types::Scalar::utf8("lo"), types::Scalar::utf8("hi")};
  meta.ordered = true;
  const Column cat = columnar::column_from_codes_and_categories({1, 0, 1}, std::move(meta));
  const DataFrame out = set_index_columns(frame_of({{"k", cat}, {"v", ints({1, 2, 3})}}), "k", true, false);
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"hi", "lo", "hi"}));
  ASSERT_NE(out.index.categories(), nullptr);
  EXPECT_TRUE(out.index.categories()->ordered);
  EXPECT_EQ(index_texts(index::index_new(out.index.categories()->labels)), (std::vector<std::string>{"lo", "hi"}));
}

TEST(InstallKeyMultiIndex, FlatLabelsJoinedAndKeyColumnsDropped) {
  MultiIndex keys = index::multiindex_with_names(
      index::multiindex_from_arrays({{IndexLabel::int64(3), IndexLabel::int64(1), IndexLabel::int64(2)},
                                     {IndexLabel::int64(10), IndexLabel::int64(20), IndexLabel::int64(30)}}),
      {index::label_name_from_str("a"), index::label_name_from_str("b")});
  const DataFrame out = frame_install_key_multiindex(abc(), keys, {"a", "b", "zz"}, true, "/");
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"3/10", "1/20", "2/30"}));
  ASSERT_TRUE(out.index.name().has_value());
  EXPECT_EQ(out.index.name()->text, "a/b");
  ASSERT_TRUE(out.row_multiindex.has_value());
  EXPECT_EQ(index::multiindex_nlevels(*out.row_multiindex), 2u);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"c"}));

  const DataFrame kept = frame_install_key_multiindex(abc(), keys, {"a", "b"}, false, "/");
  EXPECT_EQ(names_of(kept), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(InstallKeyMultiIndex, HeightMustMatchRowsEvenWithoutColumns) {
  const DataFrame abc_frame = abc();
  MultiIndex keys = index::multiindex_from_arrays({{IndexLabel::int64(1), IndexLabel::int64(2)}});
  // The frame without columns still has three rows.
  const DataFrame no_columns = frame_install_key_multiindex(abc(), index::multiindex_from_arrays(
      {{IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(3)}}), {"a", "b", "c"}, true, "/");
  ASSERT_TRUE(names_of(no_columns).empty());
  for (const DataFrame* f : {&abc_frame, &no_columns}) {
    EXPECT_EQ(rejection_of([&] { frame_install_key_multiindex(*f, keys, {}, false, "/"); }),
              "row MultiIndex height 2 does not match index length 3");
  }
}

}  // namespace set_index_test_local
}  // namespace
}  // namespace qv::frame
