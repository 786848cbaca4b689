// The Series constructor as Python calls it: routes by data and dtype, index arguments and
// their attributes, names and dtypes.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/model/frame_astype.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "columnar/storage/validity.h"
#include "index/index.h"
#include "python/convert/to_label.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {
namespace series_new_test_local {

std::string value_text(const types::Scalar& v) {
  switch (v.tag()) {
    case types::ScalarTag::Int64: return std::to_string(v.as_int64());
    case types::ScalarTag::Float64: return fmt::format("{}", v.as_f64());
    case types::ScalarTag::Bool: return v.as_bool() ? "T" : "F";
    case types::ScalarTag::Utf8: return "'" + v.as_utf8() + "'";
    case types::ScalarTag::Object: return "obj";
    default: return types::scalar_debug(v);
  }
}

// "dtype [values] @ [labels] name=... range=(a, b, c)"
std::string describe(const frame::Series& s) {
  std::string out = types::dtype_debug(s.values.dtype());
  if (auto w = s.values.narrow_width()) out += fmt::format("/w{}", static_cast<int>(*w));
  if (s.values.utf8_flag()) out += "/string";
  out += " [";
  const auto values = columnar::column_values(s.values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += columnar::validity_is_valid(s.values.validity(), i) ? value_text(values[i]) : "NA";
  }
  out += "] @ [";
  const auto labels = index::index_values_slice(s.index);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) out += ", ";
    out += index_label_debug(labels[i]);
  }
  out += "]";
  if (!s.name.text.empty()) out += " name=" + s.name.text + (s.name.label ? "(label)" : "");
  if (auto span = s.index.range_span()) out += fmt::format(" range=({}, {}, {})", span->start, span->stop, span->step);
  if (s.index.name()) out += " index_name=" + s.index.name()->text;
  if (s.index.tz()) out += " tz=" + *s.index.tz();
  if (s.index.freq()) out += " freq=" + *s.index.freq();
  return out;
}

std::string series_text(const std::string& expr) {
  nb::object obj = eval(expr);
  const PySeries* s = downcast<PySeries>(obj);
  if (!s) return "not a Series";
  return describe(s->value);
}

}  // namespace series_new_test_local
}  // namespace

TEST(SeriesNew, BuildsFromEveryKindOfData) {
  using series_new_test_local::series_text;
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"qv.Series([1, 2, 3])", "Int64 [1, 2, 3] @ [Int64(0), Int64(1), Int64(2)] range=(0, 3, 1)"},
      {"qv.Series(['a', 'b'], name='s')", "Utf8 ['a', 'b'] @ [Int64(0), Int64(1)] name=s range=(0, 2, 1)"},
      {"qv.Series([1, None])", "Float64 [1, NA] @ [Int64(0), Int64(1)] range=(0, 2, 1)"},
      {"qv.Series((1.5, 2.5), index=['x', 'y'])", "Float64 [1.5, 2.5] @ [Utf8(\"x\"), Utf8(\"y\")]"},
      {"qv.Series({'a': 1, 'b': 2})", "Int64 [1, 2] @ [Utf8(\"a\"), Utf8(\"b\")]"},
      {"qv.Series({'a': 1, 'b': 2}, index=['b', 'c'])", "Float64 [2, NA] @ [Utf8(\"b\"), Utf8(\"c\")]"},
      {"qv.Series(5)", "Int64 [5] @ [Int64(0)] range=(0, 1, 1)"},
      {"qv.Series('ab', index=['x', 'y'])", "Utf8 ['ab', 'ab'] @ [Utf8(\"x\"), Utf8(\"y\")]"},
      {"qv.Series(index=[1, 2])", "Float64 [NA, NA] @ [Int64(1), Int64(2)]"},
      {"qv.Series(np.array([1.5, np.nan]), name='f')",
       "Float64 [1.5, NA] @ [Int64(0), Int64(1)] name=f range=(0, 2, 1)"},
      {"qv.Series(np.array([4, 5]), index=['p', 'q'])", "Int64 [4, 5] @ [Utf8(\"p\"), Utf8(\"q\")]"},
      {"qv.Series(np.array(['1970-01-01T00:00:01', 'NaT'], dtype='datetime64[s]'))",
       "Datetime64 { tz: None } [Datetime64(1000000000), NA] @ [Int64(0), Int64(1)] range=(0, 2, 1)"},
      {"qv.Series(range(2, 5))", "Int64 [2, 3, 4] @ [Int64(0), Int64(1), Int64(2)] range=(0, 3, 1)"},
      {"qv.Series([7, 8, 9], index=range(10, 13))", "Int64 [7, 8, 9] @ [Int64(10), Int64(11), Int64(12)] range=(10, 13, 1)"},
      {"qv.Series([1, 2], name=3)", "Int64 [1, 2] @ [Int64(0), Int64(1)] name=3(label) range=(0, 2, 1)"},
      // A Series keeps its own name unless one is given; an index reindexes it.
      {"qv.Series(qv.Series([1, 2], name='s'), index=[1, 5])", "Float64 [2, NA] @ [Int64(1), Int64(5)] name=s"},
      {"qv.Series(qv.Series([1, 2], name='s'), name='t')",
       "Int64 [1, 2] @ [Int64(0), Int64(1)] name=t range=(0, 2, 1)"},
      {"qv.Series(qv.Series({'a': 1}), index=['a', 'a'])", "Int64 [1, 1] @ [Utf8(\"a\"), Utf8(\"a\")]"},
  };
  for (const Case& c : cases) EXPECT_EQ(series_text(c.expr), c.want) << c.expr;
}

TEST(SeriesNew, DtypeRoutes) {
  using series_new_test_local::series_text;
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      // The element route keeps values as given; no inference.
      {"qv.Series(['a', 1], dtype='object')", "Utf8 ['a', 1] @ [Int64(0), Int64(1)] range=(0, 2, 1)"},
      {"qv.Series([1, None, 3], dtype='Int64')", "Int64Nullable [1, NA, 3] @ [Int64(0), Int64(1), Int64(2)] range=(0, 3, 1)"},
      {"qv.Series([1, 2, 3], dtype='Int64')", "Int64Nullable [1, 2, 3] @ [Int64(0), Int64(1), Int64(2)] range=(0, 3, 1)"},
      {"qv.Series([1, 2], dtype='float64')", "Float64 [1, 2] @ [Int64(0), Int64(1)] range=(0, 2, 1)"},
      {"qv.Series(np.array([1, 2]), dtype='int8')", "Int64/w0 [1, 2] @ [Int64(0), Int64(1)] range=(0, 2, 1)"},
      {"qv.Series(['x', None], dtype='string')", "Utf8/string ['x', NA] @ [Int64(0), Int64(1)] range=(0, 2, 1)"},
      {"qv.Series([1, 2], dtype=object)", "Utf8 [1, 2] @ [Int64(0), Int64(1)] range=(0, 2, 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(series_text(c.expr), c.want) << c.expr;
}

TEST(SeriesNew, ZonesOfTheDataAndTheIndexArgument) {
  using series_new_test_local::series_text;
  const std::string utc = "datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc)";
  EXPECT_EQ(series_text("qv.Series([" + utc + "])").substr(0, 32), "Datetime64 { tz: Some(\"UTC\") } [");
  // Under dtype=object an aware datetime stays the Python object; under "string" it does not.
  EXPECT_EQ(series_text("qv.Series([" + utc + ", 1], dtype='object')"),
            "Utf8 [obj, 1] @ [Int64(0), Int64(1)] range=(0, 2, 1)");
  // Two zones: one object column of the Python datetimes.
  EXPECT_EQ(series_text("qv.Series([" + utc +
                        ", datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))])"),
            "Utf8 [obj, obj] @ [Int64(0), Int64(1)] range=(0, 2, 1)");
}

TEST(SeriesNew, Refusals) {
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"qv.Series([1, 2], index=['a', 'b', 'c'], dtype=object)",
       "ValueError: Length of values (2) does not match length of index (3)"},
      {"qv.Series([1, 2], index=['a', 'b', 'c'])", "ValueError: Length of values (2) does not match length of index (3)"},
      {"qv.Series({1, 2})", "TypeError: 'set' type is unordered"},
      {"qv.Series([1, 2.5], dtype='Int64')", "TypeError: cannot safely cast non-equivalent float64 to int64"},
      {"qv.Series([1, None, 300], dtype='Int8')", "OverflowError: Python integer 300 out of bounds for int8"},
      {"qv.Series([1, 300], dtype='int8')",
       "OverflowError: The elements provided in the data cannot all be casted to the dtype int8"},
      {"qv.Series(np.array([1, 300]), dtype='int8')",
       "ValueError: Values are too large to be losslessly converted to int8. To cast anyway, use "
       "dizuro.Series(values).astype(int8)"},
      {"qv.Series([1], dtype='nonsense')", "TypeError: data type 'nonsense' not understood"},
      {"qv.Series(copy=1, cp=2)", "TypeError: Series.__new__() got an unexpected keyword argument 'cp'"},
      {"qv.Series(1, 2, 3, 4, 5, 6)", "TypeError: Series.__new__() takes from 0 to 5 positional arguments but 6 were given"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { eval(c.expr); }), c.want) << c.expr;
}

TEST(SeriesNew, CategoricalData) {
  using series_new_test_local::describe;
  frame::Series values = frame::series_new_named_str(
      "own", index::default_range_index(3),
      columnar::column_from_scalars({types::Scalar::utf8("b"), types::Scalar::utf8("a"), types::Scalar::utf8("b")}));
  nb::object categorical =
      new_object(PyCategorical{{}, frame::series_cast_to_dtype(values, types::DType(types::DTypeKind::Categorical))});
  nb::object series_class = nb::module_::import_("quorvin").attr("Series");
  // The Categorical's own name is not used; its categories come along.
  nb::object built = series_class(categorical);
  const PySeries* s = downcast<PySeries>(built);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->value.name.text.empty());
  ASSERT_TRUE(s->value.categorical.has_value());
  EXPECT_EQ(s->value.categorical->categories.size(), 2u);
  EXPECT_EQ(types::dtype_debug(s->value.values.dtype()), "Categorical");
  EXPECT_EQ(describe(downcast<PySeries>(series_class(categorical, nb::arg("index") = eval("['x', 'y', 'z']")))->value)
                .substr(0, 11),
            "Categorical");
  EXPECT_EQ(error_of([&] { series_class(categorical, nb::arg("index") = eval("[1, 2]")); }),
            "ValueError: Length of values (3) does not match length of index (2)");
}

TEST(SeriesNew, AttributesOfTheIndexArgument) {
  using series_new_test_local::describe;
  nb::object series_class = nb::module_::import_("quorvin").attr("Series");
  auto build = [&](nb::handle data, nb::handle index) {
    return describe(downcast<PySeries>(series_class(data, nb::arg("index") = index))->value);
  };
  index::Index named = index::index_new({types::IndexLabel::utf8("a"), types::IndexLabel::utf8("b")});
  named.set_name(index::label_name_from_str("rows"));
  EXPECT_EQ(build(eval("[1, 2]"), new_object(PyIndex{{}, named})),
            "Int64 [1, 2] @ [Utf8(\"a\"), Utf8(\"b\")] index_name=rows");

  index::Index days = index::index_with_tz(index::index_from_datetime_ns({0, 86'400'000'000'000}), "UTC");
  days.set_freq("D");
  EXPECT_EQ(build(eval("[1, 2]"), new_object(PyDatetimeIndex{{{}, days}, days})),
            "Int64 [1, 2] @ [Datetime64(0), Datetime64(86400000000000)] tz=UTC freq=D");

  EXPECT_EQ(build(eval("[7, 8]"), new_object(PyRangeIndex{{{}, index::range_index_from_parts(10, 14, 2)}})),
            "Int64 [7, 8] @ [Int64(10), Int64(12)] range=(10, 14, 2)");

  // An empty typed index keeps the element type an empty numpy array gave it.
  index::Index empty = index::index_new({});
  empty.set_dtype_hint(index::DtypeHint::Float64);
  nb::object s = series_class(eval("[]"), nb::arg("index") = new_object(PyIndex{{}, empty}));
  EXPECT_EQ(downcast<PySeries>(s)->value.index.dtype_hint(), index::DtypeHint::Float64);
}

TEST(SeriesNew, CopyIsAcceptedAndIgnored) {
  using series_new_test_local::series_text;
  EXPECT_EQ(series_text("qv.Series([1, 2], copy=True)"), series_text("qv.Series([1, 2], copy=False)"));
}

}  // namespace qv::py::test
