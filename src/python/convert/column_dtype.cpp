// The dtype a column reports to Python: its name text and its Python dtype object.
#include <optional>
#include <string>

#include <fmt/format.h>

#include "columnar/storage/column_views.h"
#include "index/period_index.h"
#include "python/module/class_traits.h"
#include "python/args/dtype_args.h"
#include "python/module/objects.h"
#include "types/scalar_display.h"

namespace qv::py {

namespace {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::NarrowWidth;
using types::Scalar;
using types::ScalarTag;

constexpr std::string_view kNarrowNames[] = {"int8",   "int16",  "int32",  "uint8",
                                             "uint16", "uint32", "uint64", "float32"};
constexpr std::string_view kMaskedNarrowNames[] = {"Int8",   "Int16",  "Int32",  "UInt8",
                                                   "UInt16", "UInt32", "UInt64", "Float32"};

// "period[M]" from the column's frequency; "period" when no value carries one.
std::string period_column_name(const Column& column) {
  if (auto typed = columnar::column_period_ordinals(column))
    return fmt::format("period[{}]", index::period_freq_name(typed->freq));
  for (const Scalar& v : columnar::column_values(column))
    if (v.is(ScalarTag::Period) && !v.is_missing())
      return fmt::format("period[{}]", index::period_freq_name(v.as_period().freq));
  return "period";
}

// Subtype and closed side of an interval column's dtype.
nb::object interval_dtype_of(const Column& column) {
  std::optional<types::IntervalClosed> closed;
  bool all_integer = true;
  bool any = false;
  for (const Scalar& v : columnar::column_values(column)) {
    if (!v.is(ScalarTag::Interval)) {
      all_integer = false;
      continue;
    }
    any = true;
    const types::IntervalValue& iv = v.as_interval();
    if (!closed) closed = iv.closed;
    if (iv.subtype != types::IntervalSubtype::Int64) all_integer = false;
  }
  PyIntervalDtype d;
  d.subtype = any && all_integer ? "int64" : "float64";
  d.closed = types::interval_closed_name(closed.value_or(types::IntervalClosed::Right));
  return new_object(std::move(d));
}

nb::object masked_narrow_dtype(std::uint8_t code) {
  switch (code) {
    case 0: return new_object(PyInt8Dtype{});
    case 1: return new_object(PyInt16Dtype{});
    case 2: return new_object(PyInt32Dtype{});
    case 3: return new_object(PyUInt8Dtype{});
    case 4: return new_object(PyUInt16Dtype{});
    case 5: return new_object(PyUInt32Dtype{});
    case 6: return new_object(PyUInt64Dtype{});
    default: return new_object(PyFloat32Dtype{});
  }
}

nb::object numpy_dtype(std::string_view name) {
  return nb::module_::import_("numpy").attr("dtype")(nb::str(name.data(), name.size()));
}

}  // namespace

std::string dtype_name(const DType& dtype) {
  switch (dtype.kind()) {
    case DTypeKind::Null: return "object";
    case DTypeKind::Bool: return "bool";
    case DTypeKind::BoolNullable: return "boolean";
    case DTypeKind::Int64: return "int64";
    case DTypeKind::Int64Nullable: return "Int64";
    case DTypeKind::Float64: return "float64";
    case DTypeKind::Float64Nullable: return "Float64";
    case DTypeKind::Utf8: return "object";
    case DTypeKind::Categorical: return "category";
    case DTypeKind::Timedelta64: return "timedelta64[ns]";
    case DTypeKind::Datetime64:
      return dtype.tz() ? fmt::format("datetime64[ns, {}]", *dtype.tz()) : std::string("datetime64[ns]");
    case DTypeKind::Period: return "period";
    case DTypeKind::Interval: return "interval";
    case DTypeKind::Sparse: return "sparse";
  }
  return "object";
}

std::string column_dtype_name(const Column& column) {
  if (const std::optional<NarrowWidth> w = column.narrow_width()) {
    const auto code = static_cast<std::size_t>(*w);
    return std::string(types::dtype_is_nullable(column.dtype()) ? kMaskedNarrowNames[code] : kNarrowNames[code]);
  }
  if (column.utf8_flag()) return "string";
  const DType& d = column.dtype();
  if (d.is(DTypeKind::Bool) && columnar::column_has_nulls(column)) return "object";
  if (d.is(DTypeKind::Period)) return period_column_name(column);
  return py::dtype_name(d);
}

std::string narrow_dtype_name(const Column& column) {
  if (const std::optional<NarrowWidth> w = column.narrow_width()) {
    const auto code = static_cast<std::size_t>(*w);
    return std::string(types::dtype_is_nullable(column.dtype()) ? kMaskedNarrowNames[code] : kNarrowNames[code]);
  }
  if (column.utf8_flag()) return "string";
  return py::dtype_name(column.dtype());
}

std::optional<std::string> plain_numpy_dtype_name(const Column& column) {
  const DType& d = column.dtype();
  if (types::dtype_is_nullable(d) || column.utf8_flag()) return std::nullopt;
  if (const std::optional<NarrowWidth> w = column.narrow_width()) {
    return std::string(kNarrowNames[static_cast<std::size_t>(*w)]);
  }
  switch (d.kind()) {
    case DTypeKind::Null:
    case DTypeKind::Utf8: return "object";
    case DTypeKind::Bool: return columnar::column_has_nulls(column) ? "object" : "bool";
    case DTypeKind::Int64: return "int64";
    case DTypeKind::Float64: return "float64";
    case DTypeKind::Timedelta64: return "timedelta64[ns]";
    case DTypeKind::Datetime64:
      if (d.tz()) return std::nullopt;
      return "datetime64[ns]";
    default: return std::nullopt;
  }
}

nb::object column_dizuro_dtype(const Column& column) {
  const DType& d = column.dtype();
  const std::optional<NarrowWidth> width = column.narrow_width();
  std::optional<std::string> numpy_name;
  if (width) {
    if (!types::dtype_is_nullable(d)) numpy_name = column_dtype_name(column);
  } else if (!column.utf8_flag()) {
    std::string name = column_dtype_name(column);
    if (name == "bool" || name == "int64" || name == "object" || name == "float64" || name == "datetime64[ns]" ||
        name == "timedelta64[ns]")
      numpy_name = std::move(name);
  }
  if (numpy_name) return numpy_dtype(*numpy_name);
  if (width) return masked_narrow_dtype(static_cast<std::uint8_t>(*width));
  if (column.utf8_flag()) return new_object(PyStringDtype{});
  switch (d.kind()) {
    case DTypeKind::BoolNullable: return new_object(PyBooleanDtype{});
    case DTypeKind::Int64Nullable: return new_object(PyInt64Dtype{});
    case DTypeKind::Float64Nullable: return new_object(PyFloat64Dtype{});
    case DTypeKind::Categorical: {
      PyCategoricalDtype c;
      if (const columnar::CategoricalMeta* meta = column.categories()) {
        c.categories = meta->categories;
        c.ordered = meta->ordered;
      }
      return new_object(std::move(c));
    }
    case DTypeKind::Datetime64:
      if (d.tz()) {
        PyDatetimeTZDtype z;
        z.tz = *d.tz();
        return new_object(std::move(z));
      }
      break;
    case DTypeKind::Period: {
      // Without a frequency (no value to read one from) there is no PeriodDtype to make, and
      // numpy knows no "period": the bare name, as for the other non-numpy dtypes.
      std::string name = column_dtype_name(column);
      if (name == "period") return nb::str(name.c_str());
      return index_dtype_object(name);
    }
    case DTypeKind::Interval: return interval_dtype_of(column);
    default: break;
  }
  return nb::str(column_dtype_name(column).c_str());
}

nb::object index_dtype_object(std::string_view name) {
  if (name == "category") return new_object(PyCategoricalDtype{});
  if (name.starts_with("datetime64[ns, ") && name.ends_with("]")) {
    PyDatetimeTZDtype z;
    z.tz = std::string(name.substr(15, name.size() - 16));
    return new_object(std::move(z));
  }
  if (name.starts_with("period[") && name.ends_with("]")) {
    PyPeriodDtype p;
    p.freq = std::string(name.substr(7, name.size() - 8));
    return new_object(std::move(p));
  }
  return numpy_dtype(name);
}

std::string categories_dtype_text(std::span<const Scalar> categories) {
  if (categories.empty()) return "object";
  bool all_intervals = true;
  bool all_numbers = true;
  bool any_float = false;
  bool integer_bounds = true;
  for (const Scalar& c : categories) {
    if (c.is(ScalarTag::Interval)) {
      if (c.as_interval().subtype != types::IntervalSubtype::Int64) integer_bounds = false;
    } else {
      all_intervals = false;
    }
    if (c.is(ScalarTag::Float64)) any_float = true;
    else if (!c.is(ScalarTag::Int64)) all_numbers = false;
  }
  if (all_intervals) {
    const DType subtype = integer_bounds ? DTypeKind::Int64 : DTypeKind::Float64;
    return types::interval_dtype_text(subtype, categories.front().as_interval().closed);
  }
  if (all_numbers) return any_float ? "float64" : "int64";
  if (categories.front().is(ScalarTag::Utf8)) return "object";

  const DType first = types::scalar_natural_dtype(categories.front());
  for (const Scalar& c : categories.subspan(1))
    if (!(types::scalar_natural_dtype(c) == first)) return "object";
  return py::dtype_name(first);
}

}  // namespace qv::py
