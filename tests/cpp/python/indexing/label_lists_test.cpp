// Label texts and label lists of drop and isin, and the axis labels of the index setters.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/index.h"
#include "index/multi_index.h"
#include "python/indexing/axis_labels.h"
#include "python/indexing/label_lists.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace label_lists_test_local {

using types::IndexLabel;
using types::IntervalClosed;

IndexLabel ll_iv(double l, double r) {
  return IndexLabel::interval({l, r, IntervalClosed::Right, types::IntervalSubtype::Float64});
}

std::vector<std::string> ll_texts(const std::vector<IndexLabel>& labels) {
  std::vector<std::string> out;
  for (const IndexLabel& l : labels) out.push_back(types::index_label_debug_fmt(l));
  return out;
}

}  // namespace label_lists_test_local
}  // namespace

using namespace label_lists_test_local;

TEST(LabelLists, LabelListText) {
  EXPECT_EQ(label_list_text(eval("['a', 'b']")), "['a' 'b']");
  EXPECT_EQ(label_list_text(eval("(1, 2)")), "[1 2]");
  EXPECT_EQ(label_list_text(eval("[None]")), "[None]");
  EXPECT_EQ(label_list_text(eval("[]")), "[]");
  nb::object bad = make("class Bad:\n    def __repr__(self):\n        raise RuntimeError('no repr')\nresult = [1, Bad()]\n");
  EXPECT_EQ(error_of([&] { label_list_text(bad); }), "RuntimeError: no repr");
}

TEST(LabelLists, DropLabelsList) {
  EXPECT_EQ(ll_texts(drop_labels_list(eval("('a', 1)"))), (std::vector<std::string>{"Utf8(\"a\")", "Int64(1)"}));
  EXPECT_EQ(ll_texts(drop_labels_list(eval("{3}"))), std::vector<std::string>{"Int64(3)"});
  EXPECT_EQ(drop_labels_list(eval("frozenset({1, 2})")).size(), 1u);
  EXPECT_EQ(ll_texts(drop_labels_list(eval("'ab'"))), std::vector<std::string>{"Utf8(\"ab\")"});
  EXPECT_EQ(ll_texts(drop_labels_list(eval("qv.Series([1], index=['x', 'y'][:1]).index"))),
            std::vector<std::string>{"Utf8(\"x\")"});
}

TEST(LabelLists, DropKeyOnIntervalAxis) {
  const index::Index overlapping = index::index_new({ll_iv(0, 2), ll_iv(1, 3)});
  const index::Index apart = index::index_new({ll_iv(0, 1), ll_iv(1, 2)});
  const std::string refused =
      "InvalidIndexError: cannot handle overlapping indices; use IntervalIndex.get_indexer_non_unique";
  EXPECT_EQ(error_of([&] { drop_key_for_axis(overlapping, eval("1.5")); }), refused);
  EXPECT_EQ(error_of([&] { drop_key_for_axis(overlapping, eval("['x', 2]")); }), refused);
  // A text is one candidate, not its characters; non-numeric keys and other axes pass.
  nb::object key = eval("'12'");
  EXPECT_TRUE(drop_key_for_axis(overlapping, key).is(key));
  EXPECT_EQ(error_of([&] { drop_key_for_axis(apart, eval("1.5")); }), "");
  EXPECT_EQ(error_of([&] { drop_key_for_axis(index::index_new({}), eval("1.5")); }), "");
  EXPECT_EQ(error_of([&] { drop_key_for_axis(index::index_new({ll_iv(0, 2), IndexLabel::int64(1)}), eval("1.5")); }), "");
}

TEST(LabelLists, RefSetAndMissingLabels) {
  const std::vector<IndexLabel> axis = {IndexLabel::int64(1), IndexLabel::utf8("a")};
  LabelRefSet set = label_ref_set(axis);
  const IndexLabel one_f = IndexLabel::float64(1.0);
  const IndexLabel b = IndexLabel::utf8("b");
  EXPECT_TRUE(set.contains(&one_f));
  EXPECT_FALSE(set.contains(&b));
  const std::vector<IndexLabel> missing = {IndexLabel::utf8("z"), IndexLabel::int64(4)};
  nb::python_error err = labels_list_repr(missing);
  EXPECT_EQ(error_of([&] { throw std::move(err); }), "KeyError: \"['z', 4] not found in axis\"");
}

// Duck-typed: any object whose axis attribute has is_unique.
TEST(LabelLists, AxisIsUnique) {
  nb::object obj = make(
      "import types\n"
      "result = types.SimpleNamespace(index=types.SimpleNamespace(is_unique=1),\n"
      "                               columns=types.SimpleNamespace(is_unique=[]))\n");
  EXPECT_TRUE(axis_is_unique(obj, "index"));
  EXPECT_FALSE(axis_is_unique(obj, "columns"));
  EXPECT_NE(error_of([&] { axis_is_unique(eval("1"), "index"); }).find("AttributeError"), std::string::npos);
}

TEST(AxisLabels, FromPythonObjects) {
  EXPECT_EQ(error_of([&] { index_from_axis_labels(eval("'abc'")); }),
            "TypeError: Index(...) must be called with a collection of some kind, 'abc' was passed");
  index::Index tuples = index_from_axis_labels(eval("[('a', 1), ('b', 2)]"));
  EXPECT_EQ(index::index_len(tuples), 2u);
  EXPECT_EQ(tuples.row_multiindex(), nullptr);

  // A Series gives its values, named by its name, not its index labels.
  index::Index from_series = index_from_axis_labels(eval("qv.Series([5, 6], index=['x', 'y'], name='v')"));
  EXPECT_EQ(ll_texts({index::index_values_slice(from_series).begin(), index::index_values_slice(from_series).end()}),
            (std::vector<std::string>{"Int64(5)", "Int64(6)"}));
  EXPECT_EQ(from_series.name()->text, "v");

  // Only a str name is kept for converted objects.
  nb::object int_named = make("class L(list):\n    name = 5\nresult = L([1, 2])\n");
  EXPECT_FALSE(index_from_axis_labels(int_named).name().has_value());
  nb::object str_named = make("class L(list):\n    name = 'n'\nresult = L([1, 2])\n");
  EXPECT_EQ(index_from_axis_labels(str_named).name()->text, "n");
  EXPECT_FALSE(axis_labels_name(eval("5")).has_value());

  index::Index dt = index_from_axis_labels(eval("np.array(['2024-01-01'], dtype='datetime64[ns]')"));
  EXPECT_TRUE(index::index_values_slice(dt)[0].is(types::IndexLabelKind::Datetime64));
  EXPECT_NE(error_of([&] { index_from_axis_labels(eval("5")); }).find("Index must be a sequence or Index"),
            std::string::npos);
}

}  // namespace qv::py::test

namespace qv::py::test {

// A MultiIndex object keeps its levels; only it, not a list of tuples, is hierarchical.
TEST(AxisLabels, MultiIndexKeepsLevels) {
  nb::object mi = eval("qv.DataFrame({'a': ['p', 'q'], 'b': [1, 2], 'v': [1, 2]}).set_index(['a', 'b']).index");
  index::Index idx = index_from_axis_labels(mi);
  ASSERT_NE(idx.row_multiindex(), nullptr);
  EXPECT_EQ(index::multiindex_nlevels(*idx.row_multiindex()), 2u);
  EXPECT_EQ(index::index_len(idx), 2u);
}

}  // namespace qv::py::test

namespace qv::py::test {

TEST(AxisLabels, DatetimeIndexKeepsZoneAndFrequency) {
  nb::object obj = eval("qv.Series([1, 2], index=np.array(['2024-01-01', '2024-01-02'], dtype='datetime64[ns]')).index");
  auto* di = downcast<PyDatetimeIndex>(obj);
  ASSERT_NE(di, nullptr);
  // No Python constructor gives a zoned index with a frequency yet: set them on the object.
  di->typed.set_tz("UTC");
  di->typed.set_freq("D");
  di->value.set_tz("UTC");
  index::Index idx = index_from_axis_labels(obj);
  EXPECT_EQ(idx.tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(idx.freq(), std::optional<std::string>("D"));
  EXPECT_TRUE(index::index_values_slice(idx)[1].is(types::IndexLabelKind::Datetime64));
}

}  // namespace qv::py::test
