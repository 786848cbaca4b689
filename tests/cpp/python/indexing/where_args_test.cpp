// Conditions and replacements of where and mask in their Python forms, the pairing of a
// condition frame's columns, and the in-place dtype warning.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "python/indexing/where_args.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace where_args_test_local {

frame::DataFrame where_frame(const std::string& expr) {
  return frame::frame_clone(downcast<PyDataFrame>(eval(expr))->value);
}
frame::Series where_series(const std::string& expr) { return frame::series_clone(downcast<PySeries>(eval(expr))->value); }

// Each cell's debug-ish text: true/false for booleans, the number otherwise.
std::vector<std::string> where_cells(const columnar::Column& c) {
  std::vector<std::string> out;
  for (const types::Scalar& s : columnar::column_values(c)) {
    if (s.is(types::ScalarTag::Bool)) out.push_back(s.as_bool() ? "T" : "F");
    else if (s.is(types::ScalarTag::Int64)) out.push_back(std::to_string(s.as_int64()));
    else if (s.is(types::ScalarTag::Float64)) out.push_back(std::isnan(s.as_f64()) ? "nan" : std::to_string(s.as_f64()));
    else out.push_back("?");
  }
  return out;
}

std::vector<std::string> where_names(const frame::DataFrame& f) { return frame::frame_column_names_owned(f); }

// The messages of the warnings `f` issues.
template <class F>
std::vector<std::string> where_warnings(F&& f) {
  nb::object warnings = nb::module_::import_("warnings");
  nb::object ctx = warnings.attr("catch_warnings")(nb::arg("record") = true);
  nb::object log = ctx.attr("__enter__")();
  warnings.attr("simplefilter")("always");
  try {
    f();
  } catch (...) {
    ctx.attr("__exit__")(nb::none(), nb::none(), nb::none());
    throw;
  }
  ctx.attr("__exit__")(nb::none(), nb::none(), nb::none());
  std::vector<std::string> out;
  for (nb::handle w : log) {
    nb::object message = w.attr("message");
    out.push_back(nb::steal<nb::str>(PyObject_Str(message.ptr())).c_str());
  }
  return out;
}

}  // namespace where_args_test_local
}  // namespace

using namespace where_args_test_local;

TEST(WhereArgs, FrameConditionForms) {
  const frame::DataFrame target = where_frame("qv.DataFrame({'a': [1, 2], 'b': [3, 4]})");

  WhereCond nested = frame_where_cond(target, eval("[[1, 0], [0, 'x', 'ignored']]"));
  ASSERT_TRUE(std::holds_alternative<frame::DataFrame>(nested));
  const auto& f = std::get<frame::DataFrame>(nested);
  EXPECT_EQ(where_names(f), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(where_cells(*frame::frame_column(f, "a")), (std::vector<std::string>{"T", "F"}));
  EXPECT_EQ(where_cells(*frame::frame_column(f, "b")), (std::vector<std::string>{"F", "T"}));

  // A flat list is a Series condition, not a frame.
  WhereCond flat = frame_where_cond(target, eval("np.array([True, False])"));
  ASSERT_TRUE(std::holds_alternative<frame::Series>(flat));
  EXPECT_EQ(where_cells(std::get<frame::Series>(flat).values), (std::vector<std::string>{"T", "F"}));

  WhereCond all_true = frame_where_cond(target, eval("np.True_"));
  ASSERT_TRUE(std::holds_alternative<frame::DataFrame>(all_true));
  EXPECT_EQ(where_cells(*frame::frame_column(std::get<frame::DataFrame>(all_true), "b")), (std::vector<std::string>{"T", "T"}));

  // A callable is called again while it returns callables.
  WhereCond called = frame_where_cond(target, eval("lambda d: (lambda e: [[True, True], [False, False]])"));
  EXPECT_EQ(where_cells(*frame::frame_column(std::get<frame::DataFrame>(called), "a")), (std::vector<std::string>{"T", "F"}));
}

TEST(WhereArgs, FrameConditionRefusals) {
  const frame::DataFrame target = where_frame("qv.DataFrame({'a': [1, 2], 'b': [3, 4]})");
  struct Case {
    const char* cond;
    const char* message;
  };
  const Case cases[] = {
      {"[[1, 0], [0, 1], [1, 1]]", "ValueError: Array conditional must be same shape as self ((3, 2) vs (2, 2))"},
      {"[[1, 0, 1], [0, 1, 1]]", "ValueError: Array conditional must be same shape as self ((2, 3) vs (2, 2))"},
      {"[]", "ValueError: Array conditional must be same shape as self (0 vs 2)"},
      {"[True, False, True]", "ValueError: Array conditional must be same shape as self (3 vs 2)"},
      {"None", "TypeError: Cannot use NoneType as boolean condition for DataFrame"},
      {"'ab'", "TypeError: Cannot use str as boolean condition for DataFrame"},
      {"(True, False)", "TypeError: Cannot use tuple as boolean condition for DataFrame"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of([&] { frame_where_cond(target, eval(c.cond)); }), c.message) << c.cond;
  // A row that is no list, and a short row (the engine's length error).
  EXPECT_NE(error_of([&] { frame_where_cond(target, eval("[[1, 0], (0, 1)]")); }).find("TypeError"), std::string::npos);
  EXPECT_NE(error_of([&] { frame_where_cond(target, eval("[[1, 0], [0]]")); }).find("ValueError"), std::string::npos);
  // An error of an item's truth test propagates unchanged.
  EXPECT_EQ(error_of([&] { frame_where_cond(target, eval("[np.array([1, 2]), 1]")); }).substr(0, 11), "ValueError:");
}

TEST(WhereArgs, CallableConditionGetsACopy) {
  nb::object df = eval("qv.DataFrame({'a': [1, 2]})");
  const frame::DataFrame target = frame::frame_clone(downcast<PyDataFrame>(df)->value);
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(
      "seen = []\n"
      "def cond(d):\n"
      "    d['a'] = [9, 9]\n"
      "    seen.append(d)\n"
      "    return [True, False]\n",
      ns);
  frame_where_cond(target, ns["cond"]);
  EXPECT_EQ(where_cells(*frame::frame_column(target, "a")), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(where_cells(*frame::frame_column(downcast<PyDataFrame>(df)->value, "a")), (std::vector<std::string>{"1", "2"}));
}

TEST(WhereArgs, FrameOtherForms) {
  const frame::DataFrame target = where_frame("qv.DataFrame({'a': [1, 2], 'b': [3, 4]})");
  for (const char* none_like : {"None", "lambda d: None"}) {
    WhereOther o = frame_where_other(target, eval(none_like));
    ASSERT_TRUE(std::holds_alternative<types::Scalar>(o)) << none_like;
    EXPECT_TRUE(std::isnan(std::get<types::Scalar>(o).as_f64()));
  }
  EXPECT_TRUE(std::holds_alternative<types::Scalar>(frame_where_other(target, nb::handle())));
  EXPECT_EQ(std::get<types::Scalar>(frame_where_other(target, eval("7"))).as_int64(), 7);

  // Rows wider than the first are cut; only the first row's width of columns is built.
  WhereOther nested = frame_where_other(target, eval("[[10], [20, 99]]"));
  ASSERT_TRUE(std::holds_alternative<frame::DataFrame>(nested));
  EXPECT_EQ(where_names(std::get<frame::DataFrame>(nested)), std::vector<std::string>{"a"});
  EXPECT_EQ(where_cells(*frame::frame_column(std::get<frame::DataFrame>(nested), "a")), (std::vector<std::string>{"10", "20"}));

  WhereOther flat = frame_where_other(target, eval("[1.5, 2.5]"));
  ASSERT_TRUE(std::holds_alternative<frame::Series>(flat));
  EXPECT_EQ(std::get<frame::Series>(flat).name.text, "");
  EXPECT_NE(error_of([&] { frame_where_other(target, eval("[1.5, 2.5, 3.5]")); }), "");
  EXPECT_NE(error_of([&] { frame_where_other(target, eval("[[1, 2], [3, 4], [5, 6]]")); }).find("ValueError"),
            std::string::npos);
}

TEST(WhereArgs, SeriesConditionAndOther) {
  const frame::Series target = where_series("qv.Series([1, 2, 3, 4, 5])");
  EXPECT_EQ(where_cells(series_where_cond(target, eval("[1, 0, 2, 0, 1]")).values),
            (std::vector<std::string>{"T", "F", "T", "F", "T"}));
  EXPECT_EQ(where_cells(series_where_cond(target, eval("(True, np.False_, True, True, False)")).values),
            (std::vector<std::string>{"T", "F", "T", "T", "F"}));
  EXPECT_EQ(where_cells(series_where_cond(target, eval("False")).values), (std::vector<std::string>(5, "F")));
  struct Case {
    const char* arg;
    const char* message;
  };
  const Case conds[] = {
      {"(1, 0, 1, 0, 1)", "TypeError: Cannot use tuple as boolean condition for Series"},
      {"'TFTFT'", "TypeError: Cannot use str as boolean condition for Series"},
      {"(True, False)", "ValueError: Array conditional must be same shape as self (2 vs 5)"},
      {"[1, 0]", "ValueError: Array conditional must be same shape as self (2 vs 5)"},
  };
  for (const Case& c : conds) EXPECT_EQ(error_of([&] { series_where_cond(target, eval(c.arg)); }), c.message) << c.arg;

  EXPECT_TRUE(std::isnan(std::get<types::Scalar>(series_where_other(target, eval("None"))).as_f64()));
  EXPECT_EQ(error_of([&] { series_where_other(target, eval("[1, 2, 3]")); }),
            "ValueError: operands could not be broadcast together with shapes (5) (3)");
  WhereOther listed = series_where_other(target, eval("np.array([5, 4, 3, 2, 1])"));
  ASSERT_TRUE(std::holds_alternative<frame::Series>(listed));
  EXPECT_EQ(where_cells(std::get<frame::Series>(listed).values), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
}

// Columns pair by position when the name lists match, by name otherwise; a repeated name
// with unequal lists is refused instead of pairing every namesake with the first.
TEST(WhereArgs, ConditionColumnsPairByPositionOrName) {
  const frame::DataFrame dup = where_frame("qv.DataFrame([[1, 2]], columns=['a', 'a'])");
  const frame::DataFrame dup_cond = where_frame("qv.DataFrame([[True, False]], columns=['a', 'a'])");
  EXPECT_EQ(where_cells(frame_cond_column_series(dup, dup_cond, 0)->values), std::vector<std::string>{"T"});
  EXPECT_EQ(where_cells(frame_cond_column_series(dup, dup_cond, 1)->values), std::vector<std::string>{"F"});

  const frame::DataFrame ab = where_frame("qv.DataFrame({'a': [1], 'b': [2]})");
  const frame::DataFrame ba = where_frame("qv.DataFrame({'b': [True], 'a': [False]})");
  EXPECT_EQ(where_cells(frame_cond_column_series(ab, ba, 0)->values), std::vector<std::string>{"F"});
  EXPECT_EQ(where_cells(frame_cond_column_series(ab, ba, 1)->values), std::vector<std::string>{"T"});
  const frame::DataFrame only_a = where_frame("qv.DataFrame({'a': [True]})");
  EXPECT_FALSE(frame_cond_column_series(ab, only_a, 1).has_value());

  const frame::DataFrame dup_other = where_frame("qv.DataFrame([[True, False]], columns=['a', 'b'])");
  EXPECT_EQ(error_of([&] { frame_cond_column_series(dup, dup_other, 0); }),
            "ValueError: cannot reindex on an axis with duplicate labels");
}

TEST(WhereArgs, ColumnSeriesAndScalars) {
  const frame::DataFrame target = where_frame("qv.DataFrame({'a': [1, 2]}, index=['x', 'y'])");
  frame::Series a = frame_column_series(target, "a");
  EXPECT_EQ(a.name.text, "a");
  EXPECT_EQ(where_cells(a.values), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(error_of([&] { frame_column_series(target, "zz"); }), "KeyError: 'zz'");

  frame::Series built = series_from_scalars("n", target.index, {types::Scalar::int64(1), types::Scalar::float64(0.5)});
  EXPECT_EQ(where_cells(built.values), (std::vector<std::string>{"1.000000", "0.500000"}));
  EXPECT_NE(error_of([&] { series_from_scalars("n", target.index, {types::Scalar::int64(1)}); }).find("Error"),
            std::string::npos);
}

TEST(WhereArgs, IncompatibleDtypeWarning) {
  const frame::Series as_bool = where_series("qv.Series([True, False])");
  const frame::Series as_int = where_series("qv.Series([1, 2])");
  const frame::Series floats = where_series("qv.Series([1.0, float('nan')])");
  const WhereOther nan = types::Scalar::float64(std::nan(""));
  std::vector<std::string> w = where_warnings([&] { warn_incompatible_setitem_dtype(as_bool, floats, nan); });
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0],
            "Setting an item of incompatible dtype is deprecated and will raise an error in a future version of dizuro. "
            "Value 'nan' has dtype incompatible with bool, please explicitly cast to a compatible dtype first.");
  w = where_warnings([&] { warn_incompatible_setitem_dtype(as_bool, floats, WhereOther(types::Scalar::float64(2.5))); });
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("Value '2.5' has dtype incompatible with bool"), std::string::npos);
  // int64 with a missing value, a Series replacement and an unchanged dtype stay silent.
  EXPECT_TRUE(where_warnings([&] { warn_incompatible_setitem_dtype(as_int, floats, nan); }).empty());
  EXPECT_TRUE(where_warnings([&] { warn_incompatible_setitem_dtype(as_bool, floats, WhereOther(floats)); }).empty());
  EXPECT_TRUE(where_warnings([&] { warn_incompatible_setitem_dtype(as_bool, as_bool, nan); }).empty());
}

}  // namespace qv::py::test

namespace qv::py::test {

// The condition and a Series replacement are aligned to the target's labels.
TEST(WhereArgs, SeriesWhereApply) {
  const frame::Series target = where_series("qv.Series([1, 2, 3], index=['x', 'y', 'z'])");
  const frame::Series cond = where_series("qv.Series([True, False, True], index=['z', 'y', 'x'])");
  frame::Series scalar = series_where_apply(target, cond, WhereOther(types::Scalar::int64(0)));
  EXPECT_EQ(where_cells(scalar.values), (std::vector<std::string>{"1", "0", "3"}));
  frame::Series missing = series_where_apply(target, cond, WhereOther(types::Scalar::float64(std::nan(""))));
  EXPECT_EQ(where_cells(missing.values), (std::vector<std::string>{"1.000000", "nan", "3.000000"}));
  const frame::Series other = where_series("qv.Series([70, 80, 90], index=['z', 'y', 'x'])");
  EXPECT_EQ(where_cells(series_where_apply(target, cond, WhereOther(other)).values),
            (std::vector<std::string>{"1", "80", "3"}));
  EXPECT_NE(error_of([&] { series_where_apply(target, cond, WhereOther(where_frame("qv.DataFrame()"))); }), "");
}

}  // namespace qv::py::test
