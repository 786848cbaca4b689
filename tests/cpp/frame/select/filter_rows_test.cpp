#include <gtest/gtest.h>

#include "columnar/storage/categorical_codes.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/shared_buf.h"
#include "columnar/storage/validity.h"
#include "frame/select/filter_rows.h"
#include "frame_test_support.h"
#include "index/index_build.h"

namespace qv::frame {
namespace {
namespace filter_rows_test_local {

using testing::column_values;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::rejection_of;
using types::IndexLabel;
using types::Scalar;

Index texts_index(std::vector<std::string> texts) {
  index::LabelVec labels;
  for (auto& t : texts) labels.push_back(IndexLabel::utf8(std::move(t)));
  return index::index_new(std::move(labels));
}

// Rows a..e holding 0..4 in column "v" and 10..14 in "w".
DataFrame lettered(std::vector<std::string> labels = {"a", "b", "c", "d", "e"}) {
  const auto n = static_cast<std::int64_t>(labels.size());
  std::vector<std::int64_t> v(labels.size()), w(labels.size());
  for (std::int64_t i = 0; i < n; ++i) v[i] = i, w[i] = 10 + i;
  DataFrame f = frame_of({{"v", ints(v)}, {"w", ints(w)}});
  f.index = texts_index(std::move(labels));
  f.index.set_name(index::label_name_from_str("rows"));
  return f;
}

std::string name_text(const Index& index) {
  return index.name() ? index::label_name_into_text(index::label_name_clone(*index.name())) : "<none>";
}

Series mask_of(std::vector<std::string> labels, Column values) {
  return series_new_named("m", texts_index(std::move(labels)), std::move(values));
}

Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }
Column scalars(types::DType dtype, std::vector<Scalar> v) { return columnar::column_new(std::move(dtype), std::move(v)); }

TEST(FilterRows, MaskValuesMustBeBooleanOnEveryPath) {
  const std::vector<std::string> same = {"a", "b", "c", "d", "e"};
  const std::vector<std::string> shuffled = {"e", "d", "c", "b", "a"};
  struct Case {
    const char* what;
    std::vector<std::string> frame_labels;
    std::vector<std::string> mask_labels;
    Column values;
    const char* dtype;
  };
  const Case cases[] = {
      {"same labels, floats", same, same, columnar::column_from_f64_vec({0.0, 1.0, 1.0, 0.0, 1.0}), "Float64"},
      {"same labels, ints", same, same, ints({0, 1, 1, 0, 1}), "Int64"},
      {"same labels, texts after a missing value", same, same,
       columnar::column_object_from_scalars(
           {Scalar::null(), Scalar::boolean(true), Scalar::utf8("x"), Scalar::boolean(false), Scalar::null()}),
       "Utf8"},
      {"aligned, floats", same, shuffled, columnar::column_from_f64_vec({0.0, 1.0, 1.0, 0.0, 1.0}), "Float64"},
      {"aligned, ints", same, shuffled, ints({0, 1, 1, 0, 1}), "Int64"},
      // Repeated frame labels used to read a non-boolean value as false.
      {"repeated frame labels, ints", {"a", "a", "b", "c", "c"}, {"c", "a", "b"}, ints({1, 0, 1}), "Int64"},
      {"repeated frame labels, floats", {"a", "a", "b", "c", "c"}, {"c", "a", "b"},
       columnar::column_from_f64_vec({1.0, 0.0, 1.0}), "Float64"},
      {"datetimes", same, shuffled, columnar::column_from_datetime_vec({1, 2, 3, 4, 5}), "Datetime64 { tz: None }"},
  };
  for (const Case& c : cases) {
    const DataFrame f = lettered(c.frame_labels);
    EXPECT_EQ(rejection_of([&] { filter_rows(f, mask_of(c.mask_labels, c.values)); }),
              std::string("boolean mask required for filter_rows; found dtype ") + c.dtype)
        << c.what;
  }
}

TEST(FilterRows, SameLabelsKeepTheTrueRows) {
  const std::vector<std::string> labels = {"a", "b", "c", "d", "e"};
  struct Case {
    const char* what;
    Column values;
    std::vector<std::int64_t> rows;
  };
  const Case cases[] = {
      {"bytes", bools({0, 1, 0, 1, 1}), {1, 3, 4}},
      {"one progression", bools({0, 1, 0, 1, 0}), {1, 3}},
      {"all false", bools({0, 0, 0, 0, 0}), {}},
      {"nullable with missing", scalars(types::DTypeKind::BoolNullable,
                                        {Scalar::boolean(true), Scalar::null(), Scalar::boolean(false),
                                         Scalar::null(), Scalar::boolean(true)}),
       {0, 4}},
      {"objects with missing values", columnar::column_object_from_scalars(
                                          {Scalar::boolean(false), Scalar::float64(testing::kNaN),
                                           Scalar::boolean(true), Scalar::null(), Scalar::boolean(true)}),
       {2, 4}},
  };
  const DataFrame f = lettered(labels);
  for (const Case& c : cases) {
    const DataFrame out = filter_rows(f, mask_of(labels, c.values));
    EXPECT_EQ(column_values(out, 0), c.rows) << c.what;
    EXPECT_EQ(testing::names_of(out), (NameList{"v", "w"})) << c.what;
    EXPECT_EQ(name_text(out.index), "rows") << c.what;
  }
}

TEST(FilterRows, OtherLabelsAreLookedUpAndKeepFrameOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> frame_labels;
    std::vector<std::string> mask_labels;
    Column values;
    std::vector<std::int64_t> rows;
    std::vector<std::string> index;
  };
  const Case cases[] = {
      {"reversed", {"a", "b", "c", "d", "e"}, {"e", "d", "c", "b", "a"}, bools({1, 0, 1, 0, 1}), {0, 2, 4},
       {"a", "c", "e"}},
      {"lacking labels drop their rows", {"a", "b", "c", "d", "e"}, {"d", "a", "x"}, bools({1, 1, 1}), {0, 3},
       {"a", "d"}},
      {"missing values drop", {"a", "b", "c", "d", "e"}, {"b", "c", "a"},
       scalars(types::DTypeKind::BoolNullable, {Scalar::boolean(true), Scalar::null(), Scalar::boolean(true)}),
       {0, 1}, {"a", "b"}},
      {"repeated frame labels all follow their mask value", {"a", "b", "a", "c", "b"}, {"c", "b", "a"},
       bools({1, 0, 1}), {0, 2, 3}, {"a", "a", "c"}},
      {"repeated frame labels, absent from the mask", {"a", "b", "a", "c", "b"}, {"b"}, bools({1}), {1, 4},
       {"b", "b"}},
  };
  for (const Case& c : cases) {
    const DataFrame f = lettered(c.frame_labels);
    const DataFrame out = filter_rows(f, mask_of(c.mask_labels, c.values));
    EXPECT_EQ(column_values(out, 0), c.rows) << c.what;
    EXPECT_EQ(index_texts(out.index), c.index) << c.what;
    EXPECT_EQ(name_text(out.index), "rows") << c.what;
    EXPECT_FALSE(out.row_multiindex.has_value()) << c.what;
  }
}

TEST(FilterRows, RepeatedMaskLabelsCannotBeLookedUp) {
  for (const auto& frame_labels : {std::vector<std::string>{"a", "b", "c", "d", "e"},
                                   std::vector<std::string>{"a", "a", "b", "c", "d"}}) {
    const DataFrame f = lettered(frame_labels);
    EXPECT_EQ(rejection_of([&] { filter_rows(f, mask_of({"a", "b", "a"}, bools({1, 0, 1}))); }),
              "cannot reindex on an axis with duplicate labels");
    EXPECT_EQ(rejection_of([&] { mask_positions_by_label(f.index, mask_of({"a", "b", "a"}, bools({1, 0, 1}))); }),
              "cannot reindex on an axis with duplicate labels");
  }
  // Repeats in the frame alone are fine.
  const DataFrame f = lettered({"a", "b", "a", "c", "b"});
  EXPECT_EQ(mask_positions_by_label(f.index, mask_of({"a", "b"}, bools({1, 0}))),
            (std::vector<std::uint64_t>{0, 2}));
}

TEST(FilterRows, LookedUpRowsKeepColumnFlagsAndCategories) {
  // Narrow widths, the text flag and categories survive the aligned gather.
  columnar::ColumnParts narrow = columnar::column_from_i64_vec({1, 2, 3, 4}).parts();
  narrow.narrow_width = types::NarrowWidth::Int16;
  const Column text = columnar::column_with_utf8_flag(
      columnar::column_new(types::DTypeKind::Utf8, {Scalar::utf8("p"), Scalar::utf8("q"), Scalar::utf8("r"),
                                                    Scalar::utf8("s")}));
  const Column cat = columnar::column_with_categories(
      columnar::column_from_category_codes(types::DTypeKind::Categorical, {1, 0, 1, 0},
                                           {Scalar::utf8("lo"), Scalar::utf8("hi")}),
      columnar::CategoricalMeta{{Scalar::utf8("lo"), Scalar::utf8("hi")}, true});
  DataFrame f = frame_of({{"n", Column(narrow)}, {"t", text}, {"c", cat}});
  f.index = texts_index({"a", "b", "c", "d"});
  // Unique labels in another order, then repeated frame labels.
  for (const auto& mask_labels : {std::vector<std::string>{"d", "c", "b", "a"}, std::vector<std::string>{"a", "b"}}) {
    f.index = texts_index(mask_labels.size() == 2 ? std::vector<std::string>{"a", "b", "b", "a"}
                                                  : std::vector<std::string>{"a", "b", "c", "d"});
    const std::vector<std::uint8_t> keep = mask_labels.size() == 2 ? std::vector<std::uint8_t>{0, 1}
                                                                   : std::vector<std::uint8_t>{0, 1, 1, 0};
    const DataFrame out = filter_rows(f, mask_of(mask_labels, bools(keep)));
    ASSERT_EQ(frame_row_count(out), 2u);
    EXPECT_EQ(frame_column_at(out, 0)->narrow_width(), std::optional(types::NarrowWidth::Int16));
    EXPECT_EQ(column_values(out, 0), (std::vector<std::int64_t>{2, 3}));
    EXPECT_TRUE(frame_column_at(out, 1)->utf8_flag());
    const Column& c = *frame_column_at(out, 2);
    ASSERT_NE(c.categories(), nullptr);
    EXPECT_EQ(c.categories()->categories.size(), 2u);
    EXPECT_TRUE(c.categories()->ordered);
    EXPECT_EQ(columnar::column_value_at(c, 0)->as_utf8(), "lo");
    EXPECT_EQ(c.dtype().kind(), types::DTypeKind::Categorical);
  }
}

TEST(FilterRows, ForwardingEntryAndRunHint) {
  const DataFrame f = lettered();
  const Series m = mask_of({"a", "b", "c", "d", "e"}, bools({1, 1, 0, 0, 1}));
  EXPECT_EQ(column_values(filter_rows_forward(f, m), 1), (std::vector<std::int64_t>{10, 11, 14}));
  EXPECT_FALSE(column_true_run_hint(m.values).has_value());

  // A strided bool backing knows its true rows: 1, 3 of the five.
  auto data = columnar::share_vec(std::vector<std::uint8_t>{9, 0, 1, 0, 1, 0, 9});
  const Column strided(types::DType(types::DTypeKind::Bool),
                       columnar::make_storage(columnar::BoolStrided{.start = 1, .step = 1, .length = 5, .data = data}),
                       columnar::validity_new_all_valid(5));
  const std::optional<RowRunHint> hint = column_true_run_hint(strided);
  ASSERT_TRUE(hint.has_value());
  EXPECT_EQ(hint->start, 1u);
  EXPECT_EQ(hint->step, 2);
  EXPECT_EQ(hint->count, 2u);
  const DataFrame out = filter_rows(f, mask_of({"a", "b", "c", "d", "e"}, strided));
  EXPECT_EQ(column_values(out, 0), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"b", "d"}));
}

}  // namespace filter_rows_test_local
}  // namespace
}  // namespace qv::frame
