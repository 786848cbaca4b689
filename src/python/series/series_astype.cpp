#include "python/series/series_astype.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "index/label_name.h"
#include "python/args/dtype_args.h"
#include "python/convert/astype.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/index/series_dtype_targets.h"

namespace qv::py {

namespace {
namespace series_astype_local {

using columnar::Column;
using frame::Series;
using types::DTypeKind;
using types::Scalar;

// Failures that errors="ignore" turns into a copy of the input.
struct Ignorable {
  nb::python_error error;
};

Column object_column(std::vector<Scalar> values) {
  try {
    return columnar::column_new(DTypeKind::Utf8, std::move(values));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// The dtype argument a dict names for this Series.
nb::object dict_dtype(const Series& series, nb::handle dict) {
  nb::object key = series.name.text.empty() ? nb::none() : label_to_py(index::name_to_label(series.name));
  PyObject* found = PyDict_GetItemWithError(dict.ptr(), key.ptr());
  if (found == nullptr && PyErr_Occurred()) throw nb::python_error();
  if (found == nullptr || PyDict_Size(dict.ptr()) != 1)
    raise_key_error("Only the Series name can be used for the key in Series dtype mappings.");
  return nb::borrow(found);
}

bool is_datetime_like(const Column& c) {
  return c.dtype().is(DTypeKind::Timedelta64) || c.dtype().is(DTypeKind::Datetime64);
}

bool is_masked(const Column& c) {
  return c.dtype().is(DTypeKind::BoolNullable) || c.dtype().is(DTypeKind::Int64Nullable) ||
         c.dtype().is(DTypeKind::Float64Nullable);
}

Scalar na_text() { return Scalar::utf8("<NA>"); }

// Step 5: a column of mixed Python objects converted value by value.
std::optional<Series> mixed_objects(const Series& series, nb::handle dtype) {
  if (!columnar::column_utf8_has_non_text(series.values)) return std::nullopt;
  std::optional<types::DType> target;
  try {
    target = py_to_dtype(dtype);
  } catch (nb::python_error&) {
    return std::nullopt;  // the engine cast raises it where it matters
  }
  std::optional<Column> converted;
  try {
    converted = astype_column_to_dtype(series.values, *target);
  } catch (nb::python_error& e) {
    throw Ignorable{std::move(e)};
  } catch (const qv::Error& e) {
    throw Ignorable{engine_error_to_pyerr(e)};
  }
  if (!converted) return std::nullopt;
  return series_with_column(series, std::move(*converted));
}

// Step 10: int() rules, then the engine cast for the dtype argument.
Series engine_cast(const Series& series, nb::handle dtype) {
  std::optional<Column> converted;
  try {
    converted = checked_integer_astype(series.values, dtype);
  } catch (nb::python_error& e) {
    throw Ignorable{std::move(e)};
  } catch (const qv::Error& e) {
    throw Ignorable{engine_error_to_pyerr(e)};
  }
  std::optional<Series> replaced;
  if (converted) replaced = series_with_column(series, std::move(*converted));
  try {
    return series_astype_dtype_arg(replaced ? *replaced : series, dtype);
  } catch (const qv::Error& e) {
    throw Ignorable{frame_error_to_value_error(e)};
  }
}

Series answer(const Series& series, nb::handle dtype) {
  if (is_object_dtype_arg(dtype)) return series_to_object(series);
  if (auto s = series_to_categorical_dtype(series, dtype)) return std::move(*s);
  if (auto s = series_to_string_dtype(series, dtype)) return std::move(*s);
  if (auto s = mixed_objects(series, dtype)) return std::move(*s);

  const Column& values = series.values;
  // A name that cannot be made matches none of the texts below; the engine cast then raises.
  std::optional<std::string> name_text;
  try {
    name_text = dtype_arg_name(dtype);
  } catch (nb::python_error&) {
  }
  const std::string name = name_text.value_or(std::string());
  const bool to_str = is_str_dtype_text(name_text);
  if (values.dtype().is(DTypeKind::Utf8) && values.utf8_flag() && to_str) {
    const auto cells = columnar::column_values(values);
    std::vector<Scalar> out;
    out.reserve(cells.size());
    for (const Scalar& v : cells) out.push_back(v.is_missing() ? na_text() : v);
    return series_with_column(series, object_column(std::move(out)));
  }
  if (is_datetime_like(values) && (name == "float64" || name == "float32" || name == "double" || name == "float")) {
    raise_type_error(fmt::format("Cannot cast {} to dtype {}",
                                 values.dtype().is(DTypeKind::Timedelta64) ? "TimedeltaArray" : "DatetimeArray",
                                 name == "float32" ? "float32" : "float64"));
  }
  if (is_masked(values) && to_str) {
    Series cast = [&] {
      try {
        return engine_cast(series, dtype);
      } catch (Ignorable& failure) {
        throw std::move(failure.error);
      }
    }();
    const auto source = columnar::column_values(values);
    const auto texts = columnar::column_values(cast.values);
    std::vector<Scalar> out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
      out.push_back(source[i].is_missing() || i >= texts.size() ? na_text() : texts[i]);
    return series_with_column(series, object_column(std::move(out)));
  }
  if (values.dtype().is(DTypeKind::Utf8) && !values.utf8_flag() && name == "bool") {
    const auto cells = columnar::column_values(values);
    std::vector<std::uint8_t> truth;
    truth.reserve(cells.size());
    for (const Scalar& v : cells) {
      nb::object obj = engine_scalar_to_py(v);
      const int t = PyObject_IsTrue(obj.ptr());
      if (t < 0) throw nb::python_error();
      truth.push_back(static_cast<std::uint8_t>(t));
    }
    return series_with_column(series, columnar::column_from_bool_vec(std::move(truth)));
  }
  return engine_cast(series, dtype);
}

}  // namespace series_astype_local
}  // namespace

bool is_str_dtype_text(const std::optional<std::string>& text) { return text.has_value() && *text == "str"; }

frame::Series series_with_column(const frame::Series& series, columnar::Column values) {
  try {
    return frame::series_from_parts(series.name, frame::index_clone(series.index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

frame::Series py_series_astype(const frame::Series& series, nb::handle dtype, std::string_view errors) {
  using namespace series_astype_local;
  nb::object arg = PyDict_Check(dtype.ptr()) ? dict_dtype(series, dtype) : nb::borrow(dtype);
  try {
    return answer(series, arg);
  } catch (Ignorable& failure) {
    if (errors == "ignore") return frame::series_clone(series);
    throw std::move(failure.error);
  }
}

}  // namespace qv::py
