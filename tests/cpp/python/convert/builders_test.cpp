#include <gtest/gtest.h>

#include <functional>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python/convert/value_builders.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

using columnar::Column;
using frame::DataFrame;
using frame::FrameError;
using frame::Series;
using index::LabelName;
using types::IndexLabel;
using types::Scalar;

template <class F>
std::string frame_error_text(F&& f) {
  try {
    f();
  } catch (const FrameError& e) {
    return e.text().empty() ? e.message() : e.text();
  }
  return "";
}

DataFrame two_column_frame() {
  frame::ColumnMap cols;
  cols.emplace("1", columnar::column_from_i64_vec({1, 2}));
  cols.emplace("a", columnar::column_from_i64_vec({3, 4}));
  return frame::frame_new_plain(index::default_range_index(2), std::move(cols), {"1", "a"});
}

Series small_series(std::int64_t n, std::string name) {
  std::vector<std::int64_t> v(static_cast<std::size_t>(n), 7);
  return frame::series_new_named(std::move(name), index::default_range_index(n), columnar::column_from_i64_vec(v));
}

}  // namespace

TEST(ValueBuilders, CategoricalSeriesFromCodes) {
  const Series s = categorical_series_from_codes("c", {0, -1, 1}, {Scalar::utf8("a"), Scalar::utf8("b")}, true);
  EXPECT_EQ(s.name.text, "c");
  ASSERT_TRUE(s.categorical.has_value());
  EXPECT_TRUE(s.categorical->ordered);
  const auto v = columnar::column_values(s.values);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].as_utf8(), "a");
  EXPECT_TRUE(v[1].is_missing());
  EXPECT_EQ(v[2].as_utf8(), "b");
  EXPECT_EQ(index::index_len(s.index), 3u);

  const std::vector<Scalar> two = {Scalar::utf8("a"), Scalar::utf8("b")};
  EXPECT_EQ(frame_error_text([&] { categorical_series_from_codes("c", {0, 2, -2}, two, false); }),
            "categorical code 2 is out of bounds for 2 categories");
  EXPECT_EQ(frame_error_text([&] { categorical_series_from_codes("c", {-2, 2}, two, false); }),
            "categorical code -2 is invalid; expected -1 or a category position");
  const LabelName name = index::label_name_from_label(IndexLabel::int64(5));
  EXPECT_TRUE(categorical_series_from_codes(name, {}, two, false).name.label.has_value());
}

TEST(ValueBuilders, GroupingKeyNames) {
  GroupingKeys g{1, {}};
  EXPECT_EQ(frame_error_text([&] {
              groupby_with_key_names(g, {LabelName{"a", std::nullopt}, std::nullopt});
            }),
            "groupby: 2 key names for 1 keys");
  const GroupingKeys out = groupby_with_key_names(g, {LabelName{"k", std::nullopt}});
  ASSERT_EQ(out.key_names.size(), 1u);
  EXPECT_EQ(out.key_names[0]->text, "k");
}

TEST(ValueBuilders, ColumnLabelsRecordOnlyWhatTheTextLoses) {
  const std::vector<IndexLabel> labels = {IndexLabel::int64(1), IndexLabel::utf8("a")};
  const DataFrame f = frame_with_column_labels(two_column_frame(), labels);
  ASSERT_NE(f.columns.label_map, nullptr);
  EXPECT_EQ(f.columns.label_map->size(), 1u);
  ASSERT_TRUE(f.columns.label_map->contains("1"));
  EXPECT_TRUE(f.columns.label_map->at("1").is(types::IndexLabelKind::Int64));

  // Nothing to record leaves the frame without a name index.
  EXPECT_EQ(frame_with_column_labels(two_column_frame(), {}).columns.label_map, nullptr);
  EXPECT_EQ(frame_with_non_text_column_labels(two_column_frame(), std::vector<IndexLabel>{IndexLabel::utf8("1")})
                .columns.label_map,
            nullptr);

  // A later label with the same text replaces an earlier one.
  const std::vector<IndexLabel> second = {IndexLabel::float64(1.5)};
  const DataFrame g = frame_with_column_labels_pair(two_column_frame(), labels, second);
  ASSERT_NE(g.columns.label_map, nullptr);
  EXPECT_EQ(g.columns.label_map->size(), 2u);

  // Python sources: str items and unconvertible items give no label.
  const DataFrame h = frame_with_column_labels_from_list(two_column_frame(), eval("['a', 1, 2.5]"));
  ASSERT_NE(h.columns.label_map, nullptr);
  EXPECT_TRUE(h.columns.label_map->contains("1"));
  EXPECT_TRUE(h.columns.label_map->contains("2.5"));
  EXPECT_FALSE(h.columns.label_map->contains("a"));
  const nb::object first_list = eval("[1]"), second_list = eval("[True]");
  const nb::handle lists[] = {first_list, second_list};
  const DataFrame k = frame_with_column_labels_from_lists(two_column_frame(), lists);
  ASSERT_NE(k.columns.label_map, nullptr);
  EXPECT_EQ(k.columns.label_map->size(), 2u);
  const DataFrame it = frame_with_column_labels_from_iter(two_column_frame(), eval("iter([3, 'x'])"));
  ASSERT_NE(it.columns.label_map, nullptr);
  EXPECT_TRUE(it.columns.label_map->contains("3"));
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(ValueBuilders, ColumnLabelsSharingATextAreRefused) {
  const std::string want =
      "a frame holding both the column labels Int64(1) and Utf8(\"1\") (they are keyed by the same text) is not "
      "supported by quorvin yet";
  const std::vector<IndexLabel> both = {IndexLabel::int64(1), IndexLabel::utf8("1")};
  const std::vector<IndexLabel> int_one = {IndexLabel::int64(1)}, text_one = {IndexLabel::utf8("1")};
  const nb::object ints_list = eval("[1]"), texts_list = eval("['1']");
  const nb::handle lists[] = {ints_list, texts_list};
  const std::vector<std::function<void()>> paths = {
      [&] { frame_with_column_labels(two_column_frame(), both); },
      [&] { frame_with_column_labels_pair(two_column_frame(), int_one, text_one); },
      [&] { frame_with_non_text_column_labels(two_column_frame(), both); },
      [&] { frame_with_column_labels_from_list(two_column_frame(), eval("[1, '1']")); },
      [&] { frame_with_column_labels_from_lists(two_column_frame(), lists); },
      [&] { frame_with_column_labels_from_iter(two_column_frame(), eval("iter([1, '1'])")); },
  };
  for (std::size_t k = 0; k < paths.size(); ++k) EXPECT_EQ(frame_error_text(paths[k]), want) << "path " << k;
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(ValueBuilders, FrameChecksAndNames) {
  DataFrame f = two_column_frame();
  index::MultiIndex rows = index::multiindex_from_arrays(
      {{IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(3)}});
  frame::ColumnStore store = frame::column_store_clone(f.store);
  EXPECT_EQ(frame_error_text([&] {
              frame_from_store_with_labels(index::default_range_index(2), rows, store,
                                           frame::column_labels_clone(f.columns), std::nullopt);
            }),
            "row MultiIndex height 3 does not match index length 2");

  DataFrame named = frame_with_columns_name_str(two_column_frame(), "cols");
  ASSERT_TRUE(named.columns.name.has_value());
  EXPECT_EQ(named.columns.name->text, "cols");
  EXPECT_FALSE(frame_with_columns_name(std::move(named), std::nullopt).columns.name.has_value());

  index::Index idx = index_with_name_str(index::default_range_index(3), "rows");
  const index::Index unnamed = index_with_name(idx, nullptr);
  EXPECT_FALSE(unnamed.name().has_value());
  ASSERT_TRUE(idx.name().has_value());
  EXPECT_EQ(idx.name()->text, "rows");
}

TEST(ValueBuilders, SeriesCopiesUnderNewNames) {
  const Series src = small_series(3, "old");
  const Series a = series_with_name_str(src, "new");
  EXPECT_EQ(a.name.text, "new");
  EXPECT_EQ(src.name.text, "old");
  EXPECT_EQ(columnar::column_len(a.values), 3u);
  EXPECT_EQ(series_with_name(src, index::label_name_from_label(IndexLabel::int64(2))).name.text, "2");
  EXPECT_EQ(series_with_name_string(src, "s").name.text, "s");
  EXPECT_EQ(series_with_name_ref(src, std::string("r")).name.text, "r");

  const Series built = series_from_label_vectors(LabelName{"v", std::nullopt}, {IndexLabel::utf8("x")},
                                                 {Scalar::float64(1.5)});
  EXPECT_EQ(index::index_len(built.index), 1u);
  try {
    series_from_label_vectors(LabelName{}, {IndexLabel::int64(0)}, {});
    FAIL() << "length mismatch expected";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::LengthMismatch);
  }
}

TEST(SeriesHandoffs, IterablesOfSeriesObjects) {
  nb::list items;
  items.append(new_object(PySeries{{}, small_series(2, "a")}));
  items.append(new_object(PySeries{{}, small_series(3, "b")}));
  const std::vector<Series> got = series_values_from_iterable(items);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].name.text, "b");

  items.append(nb::int_(1));
  EXPECT_EQ(error_of([&] { series_values_from_iterable(items); }),
            "TypeError: 'int' object is not an instance of 'Series'");

  // An object being changed cannot be read.
  nb::object busy = new_object(PySeries{{}, small_series(1, "c")});
  auto guard = borrow_exclusive(*downcast<PySeries>(busy));
  nb::list one;
  one.append(busy);
  EXPECT_EQ(error_of([&] { series_values_from_iterable(one); }), "RuntimeError: Already mutably borrowed");
}

TEST(SeriesHandoffs, UfuncInputs) {
  const Series caller = small_series(3, "s");
  const LabelName name{"s", std::nullopt};
  nb::object same_len = eval("np.array([1.0, 2.0, 3.0])");
  nb::object out = ufunc_input_as_series(caller, name, "__call__", same_len);
  const PySeries* s = downcast<PySeries>(out);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->value.name.text, "s");
  EXPECT_EQ(index::index_len(s->value.index), 3u);

  nb::object shorter = eval("np.array([1.0, 2.0])");
  EXPECT_EQ(error_of([&] { ufunc_input_as_series(caller, name, "__call__", shorter); }),
            "ValueError: index length (3) does not match column length (2)");

  nb::object two_d = eval("np.zeros((2, 2))");
  EXPECT_TRUE(ufunc_input_as_series(caller, name, "__call__", two_d).is(two_d));
  EXPECT_EQ(error_of([&] { ufunc_input_as_series(caller, name, "outer", two_d); }), "NotImplementedError: ");
  nb::object list = eval("[1, 2, 3]");
  EXPECT_TRUE(ufunc_input_as_series(caller, name, "outer", list).is(list));

  // Anything else named ndarray must still give an integer ndim.
  nb::object fake = eval("type('ndarray', (), {'ndim': 'x'})()");
  EXPECT_EQ(error_of([&] { ufunc_input_as_series(caller, name, "__call__", fake); }),
            "TypeError: 'str' object cannot be interpreted as an integer");

  nb::list inputs;
  inputs.append(list);
  inputs.append(same_len);
  const std::vector<nb::object> all = ufunc_inputs_as_series(caller, name, "__call__", inputs);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0].is(list));
  EXPECT_NE(downcast<PySeries>(all[1]), nullptr);
}

TEST(SeriesHandoffs, GroupPieceMethodCalls) {
  const Series piece = small_series(2, "p");
  nb::object cls = call_method_on_group_piece("__getattribute__", nb::make_tuple("__class__"), nb::none(), piece);
  EXPECT_EQ(std::string(nb::str(cls.attr("__name__")).c_str()), "Series");
  const DataFrame frame_piece = two_column_frame();
  nb::object fcls =
      call_method_on_group_piece("__getattribute__", nb::make_tuple("__class__"), nb::handle(), frame_piece);
  EXPECT_EQ(std::string(nb::str(fcls.attr("__name__")).c_str()), "DataFrame");
  // Keywords reach the method: this one refuses any.
  nb::dict kwargs;
  kwargs["x"] = 1;
  EXPECT_NE(error_of([&] { call_method_on_group_piece("__init_subclass__", nb::make_tuple(), kwargs, piece); }),
            "");
  EXPECT_EQ(error_of([&] { call_method_on_group_piece("__init_subclass__", nb::make_tuple(), nb::none(), piece); }),
            "");
  // Arguments of the wrong shape are refused, never handed to the call as they are.
  EXPECT_EQ(error_of([&] { call_method_on_group_piece("__init_subclass__", nb::list(), nb::none(), piece); }),
            "TypeError: argument list must be a tuple");
  EXPECT_EQ(error_of([&] {
              call_method_on_group_piece("__init_subclass__", nb::make_tuple(), nb::list(), piece);
            }),
            "TypeError: keyword list must be a dictionary");
}

}  // namespace qv::py::test
