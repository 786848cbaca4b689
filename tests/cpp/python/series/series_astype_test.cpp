// The Series dtype conversion core as the astype methods call it: dict keys, the datetime
// refusals, the string and bool targets, and which failures errors="ignore" forgives.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "python/module/objects.h"
#include "python/series/series_astype.h"
#include "python_test_support.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {
namespace series_astype_test_local {

std::string value_text(const types::Scalar& v) {
  switch (v.tag()) {
    case types::ScalarTag::Int64: return std::to_string(v.as_int64());
    case types::ScalarTag::Float64: return fmt::format("{}", v.as_f64());
    case types::ScalarTag::Bool: return v.as_bool() ? "T" : "F";
    case types::ScalarTag::Utf8: return "'" + v.as_utf8() + "'";
    default: return types::scalar_debug(v);
  }
}

// "dtype [values]"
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
  return out + "]";
}

// py_series_astype of the Series `series` (an expression) to `dtype` (an expression).
std::string cast(const std::string& series, const std::string& dtype, const char* errors = "raise") {
  nb::object obj = eval(series);
  nb::object arg = eval(dtype);
  const PySeries* s = downcast<PySeries>(obj);
  if (!s) return "not a Series";
  return describe(py_series_astype(s->value, arg, errors));
}

}  // namespace series_astype_test_local
}  // namespace

TEST(SeriesAstype, ConversionsInOrder) {
  using series_astype_test_local::cast;
  struct Case {
    const char* series;
    const char* dtype;
    const char* want;
  };
  const Case cases[] = {
      {"qv.Series([1, 2], name='a')", "{'a': 'float64'}", "Float64 [1, 2]"},
      {"qv.Series([1, 2])", "{None: 'float64'}", "Float64 [1, 2]"},
      {"qv.Series([1, 2])", "object", "Utf8 [1, 2]"},
      {"qv.Series([1, None], dtype='Int64')", "'str'", "Utf8 ['1', '<NA>']"},
      {"qv.Series(['x', None], dtype='string')", "'str'", "Utf8 ['x', '<NA>']"},
      {"qv.Series(['', 'x', None])", "'bool'", "Bool [F, T, F]"},
      {"qv.Series(['1', '22'])", "'int8'", "Int64/w0 [1, 22]"},
      {"qv.Series([1.0, 2.0])", "np.int64", "Int64 [1, 2]"},
      {"qv.Series([1, 300])", "'string'", "Utf8/string ['1', '300']"},
  };
  for (const Case& c : cases) EXPECT_EQ(cast(c.series, c.dtype), c.want) << c.series << " -> " << c.dtype;
}

TEST(SeriesAstype, Refusals) {
  using series_astype_test_local::cast;
  struct Case {
    const char* series;
    const char* dtype;
    const char* errors;
    const char* want;
  };
  const Case cases[] = {
      {"qv.Series([1], name='a')", "{'a': 'int8', 'b': 'int8'}", "raise",
       "KeyError: 'Only the Series name can be used for the key in Series dtype mappings.'"},
      {"qv.Series([1], name='a')", "{'b': 'int8'}", "ignore",
       "KeyError: 'Only the Series name can be used for the key in Series dtype mappings.'"},
      {"qv.Series(np.array([1, 2], dtype='datetime64[ns]'))", "'float'", "ignore",
       "TypeError: Cannot cast DatetimeArray to dtype float64"},
      {"qv.Series(np.array([1, 2], dtype='datetime64[ns]'))", "'float32'", "raise",
       "TypeError: Cannot cast DatetimeArray to dtype float32"},
      {"qv.Series(np.array([1, 2], dtype='timedelta64[ns]'))", "'double'", "raise",
       "TypeError: Cannot cast TimedeltaArray to dtype float64"},
      {"qv.Series([1])", "'no_such_type'", "ignore", "TypeError: data type 'no_such_type' not understood"},
      {"qv.Series(['1', 'x'])", "'int64'", "raise", "ValueError: invalid literal for int() with base 10: 'x'"},
      {"qv.Series(['a'])", "'float64'", "raise", "ValueError: cannot cast scalar of dtype Utf8 to Float64"},
      {"qv.Series([1.5])", "'Int8'", "raise", "TypeError: cannot safely cast non-equivalent object to int8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { cast(c.series, c.dtype, c.errors); }), c.want) << c.series << " -> " << c.dtype;
  }
}

TEST(SeriesAstype, IgnoreGivesTheInputUnchanged) {
  using series_astype_test_local::cast;
  // The int() failure, the lossy float and the engine's cast failure are all forgiven.
  EXPECT_EQ(cast("qv.Series(['1', 'x'])", "'int64'", "ignore"), "Utf8 ['1', 'x']");
  EXPECT_EQ(cast("qv.Series([1.5])", "'Int8'", "ignore"), "Float64 [1.5]");
  EXPECT_EQ(cast("qv.Series(['a'])", "'float64'", "ignore"), "Utf8 ['a']");
  // Only the exact lower-case text ignores.
  EXPECT_FALSE(error_of([] { cast("qv.Series(['x'])", "'int64'", "IGNORE"); }).empty());
}

}  // namespace qv::py::test
