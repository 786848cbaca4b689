// The Series constructor as Python calls it: routes by data and dtype, index arguments and
// their attributes, names and dtypes.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "columnar/storage/column.h"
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
      {"qv.Series(range(2, 5))", "Int64 [2, 3, 4] @ [Int64(0), Int64(1), Int64(2)] range=(0, 3, 1)"},
      {"qv.Series([7, 8, 9], index=range(10, 13))", "Int64 [7, 8, 9] @ [Int64(10), Int64(11), Int64(12)] range=(10, 13, 1)"},
      {"qv.Series([1, 2], name=3)", "Int64 [1, 2] @ [Int64(0), Int64(1)] name=3(label) range=(0, 2, 1)"},
      // A Series keeps its own name unless one is given; an index reindexes it.
      {"qv.Series(qv.Series([1, 2], name='s'), index=[1, 5])", "Int64 [2, NA] @ [Int64(1), Int64(5)] name=s"},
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

TEST(SeriesNew, CopyIsAcceptedAndIgnored) {
  using series_new_test_local::series_text;
  EXPECT_EQ(series_text("qv.Series([1, 2], copy=True)"), series_text("qv.Series([1, 2], copy=False)"));
}

}  // namespace qv::py::test
