// The numpy width given back to Series results, and numpy number operands turned into
// Python numbers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "python/module/objects.h"
#include "python/operators/narrow_width.h"
#include "python/operators/operand_scalars.h"
#include "python_test_support.h"
#include "types/dtype.h"

namespace qv::py::test {

namespace {
namespace narrow_width_test_local {

// "dtype/wN" of the values after restore_narrow_width, or the raised error.
std::string restored(const std::string& series_expr, std::optional<types::NarrowWidth> width) {
  std::string out;
  const std::string err = error_of([&] {
    nb::object obj = eval(series_expr);
    const PySeries* s = downcast<PySeries>(obj);
    if (!s) {
      out = "not a Series";
      return;
    }
    const frame::Series r = restore_narrow_width(s->value, width);
    out = types::dtype_debug(r.values.dtype());
    if (auto w = r.values.narrow_width()) out += fmt::format("/w{}", static_cast<int>(*w));
    out += fmt::format(" @{} {}", index::index_len(r.index), r.name.text);
    if (r.values.dtype().is(types::DTypeKind::Int64)) {
      out += "[";
      for (const types::Scalar& v : columnar::column_values(r.values))
        out += (out.back() == '[' ? "" : ", ") + std::to_string(v.as_int64());
      out += "]";
    }
  });
  return err.empty() ? out : err;
}

}  // namespace narrow_width_test_local
}  // namespace

TEST(NarrowWidth, RestoreWidth) {
  using narrow_width_test_local::restored;
  using types::NarrowWidth;
  struct Case {
    const char* series;
    std::optional<NarrowWidth> width;
    const char* want;
  };
  const Case cases[] = {
      {"qv.Series([1, 2], name='a')", NarrowWidth::Int8, "Int64/w0 @2 a"},
      {"qv.Series([1, 2], name='a')", NarrowWidth::UInt64, "Int64/w6 @2 a"},
      {"qv.Series([1.5, 2.5], name='a')", NarrowWidth::Float32, "Float64/w7 @2 a"},
      {"qv.Series([1, None], dtype='Int64')", NarrowWidth::Int16, "Int64Nullable/w1 @2 "},
      {"qv.Series([1.5, None], dtype='Float64')", NarrowWidth::Float32, "Float64Nullable/w7 @2 "},
      // No width, or one of the other dtype family: unchanged.
      {"qv.Series([1, 2])", std::nullopt, "Int64 @2 "},
      {"qv.Series([1, 2])", NarrowWidth::Float32, "Int64 @2 "},
      {"qv.Series([1.5, 2.5])", NarrowWidth::Int8, "Float64 @2 "},
      {"qv.Series(['x'])", NarrowWidth::Int8, "Utf8 @1 "},
      {"qv.Series([True])", NarrowWidth::Int8, "Bool @1 "},
      // Already narrow: kept as it is.
      {"qv.Series(np.array([1, 2], dtype=np.int8))", NarrowWidth::Int8, "Int64/w0 @2 "},
      {"qv.Series(np.array([1, 2], dtype=np.float32))", NarrowWidth::Float32, "Float64/w7 @2 "},
      // The cast wraps as numpy's astype does.
      {"qv.Series([1, 300])", NarrowWidth::Int8, "Int64/w0 @2 [1, 44]"},
  };
  for (const Case& c : cases) {
    const std::string got = restored(c.series, c.width);
    EXPECT_TRUE(got.starts_with(c.want)) << c.series << " w" << (c.width ? static_cast<int>(*c.width) : 255) << " -> "
                                         << got;
  }
}

TEST(NarrowWidth, PlainIntegersWithMissingRowStayWide) {
  using narrow_width_test_local::restored;
  // A plain Int64 column holding a missing row (as engine arithmetic can leave it) has no
  // narrow integer dtype to go to.
  nb::object obj = eval("qv.Series([1, 2, 3])");
  const PySeries* s = downcast<PySeries>(obj);
  ASSERT_NE(s, nullptr);
  columnar::ColumnParts parts = s->value.values.parts();
  parts.validity = columnar::validity_from_words(columnar::WordVec{0b101}, 3);
  frame::Series with_gap = s->value;
  with_gap.values = columnar::Column(std::move(parts));
  ASSERT_TRUE(columnar::column_has_nulls(with_gap.values));
  const frame::Series r = restore_narrow_width(with_gap, types::NarrowWidth::Int8);
  EXPECT_FALSE(r.values.narrow_width().has_value());
  EXPECT_TRUE(r.values.dtype().is(types::DTypeKind::Int64));
}

TEST(NarrowWidth, NumpyScalarsToPython) {
  struct Case {
    const char* expr;
    const char* want_type;
    const char* want_repr;
  };
  const Case cases[] = {
      {"np.int8(-5)", "int", "-5"},
      {"np.uint64(2**64 - 1)", "int", "18446744073709551615"},
      {"np.float32(1.5)", "float", "1.5"},
      {"np.float64('nan')", "float", "nan"},
      // Not numbers, or not numpy scalars: unchanged.
      {"np.bool_(True)", "bool", "np.True_"},
      {"np.datetime64('2024-01-02', 'ns')", "datetime64", ""},
      {"np.timedelta64(5, 's')", "timedelta64", ""},
      {"np.complex128(1)", "complex128", ""},
      {"np.array([1, 2], dtype=np.int8)", "ndarray", ""},
      {"np.array(3, dtype=np.int8)", "ndarray", ""},
      {"5", "int", "5"},
      {"'f'", "str", "'f'"},
      {"qv.Series([1])", "Series", ""},
  };
  for (const Case& c : cases) {
    nb::object in = eval(c.expr);
    nb::object out = numpy_scalar_to_python(in);
    EXPECT_EQ(nb::cast<std::string>(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(out.ptr()))).attr("__name__")),
              c.want_type)
        << c.expr;
    if (*c.want_repr) {
      EXPECT_EQ(nb::cast<std::string>(nb::repr(out)), c.want_repr) << c.expr;
    }
    if (std::string(c.want_type) != "int" && std::string(c.want_type) != "float") {
      EXPECT_TRUE(out.is(in)) << c.expr;
    }
  }
  // A numpy-module object whose dtype cannot be read is left as it is, without an error.
  nb::object odd = eval(
      "type('odd', (), {'__module__': 'numpy', 'dtype': property(lambda self: 1 / 0)})()");
  EXPECT_TRUE(numpy_scalar_to_python(odd).is(odd));
  EXPECT_FALSE(PyErr_Occurred());
}

}  // namespace qv::py::test
