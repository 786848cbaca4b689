// The Series constructor: the route by the kinds of data and dtype, then the refinements of
// the built Series (zones of the data, attributes of the index argument, its range form,
// the requested dtype).
#include <Python.h>

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/row_ops.h"
#include "frame/model/series_utils.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "python/args/dtype_args.h"
#include "python/args/freq_args.h"
#include "python/args/signature.h"
#include "python/args/tz_args.h"
#include "python/convert/astype.h"
#include "python/convert/host_object_py.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_from_data.h"
#include "python/index/series_dtype_targets.h"
#include "python/module/objects.h"
#include "python/series/series_construct.h"

namespace qv::py {

using columnar::Column;
using frame::Series;
using index::Index;
using index::LabelName;
using types::IndexLabel;
using types::Scalar;

namespace {
namespace series_construction_local {

nb::handle given(nb::handle h) { return h.is_valid() && !h.is_none() ? h : nb::handle(); }

[[noreturn]] void raise_length_mismatch(std::uint64_t values, std::uint64_t labels) {
  raise_value_error(fmt::format("Length of values ({}) does not match length of index ({})", values, labels));
}

// Rebuilds the Series over a new row index; values, name and categories kept.
Series with_row_index(const Series& series, Index row_index) {
  try {
    Series out = frame::series_from_parts(series.name, std::move(row_index), columnar::column_clone(series.values));
    out.categorical = series.categorical;
    out.sparse = series.sparse;
    return out;
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// Masked-integer lists with a missing value keep their Python ints and missing values as
// they are; any other item sends the data down the other routes.
bool masked_int_items_with_missing(nb::handle data) {
  nb::object items = nb::steal(PySequence_Tuple(data.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  bool any_missing = false;
  for (nb::handle item : items) {
    PyObject* o = item.ptr();
    if (PyLong_CheckExact(o)) continue;
    if (o == Py_None || (PyFloat_CheckExact(o) && std::isnan(PyFloat_AS_DOUBLE(o)))) {
      any_missing = true;
      continue;
    }
    return false;
  }
  return any_missing;
}

bool is_list_or_tuple(nb::handle h) { return PyList_Check(h.ptr()) || PyTuple_Check(h.ptr()); }

Series element_route(nb::handle data, nb::handle index, nb::handle dtype, LabelName name) {
  const bool keep_aware = is_object_dtype_arg(dtype);
  nb::object items = nb::steal(PySequence_List(data.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  const auto n = static_cast<std::uint64_t>(PyList_GET_SIZE(items.ptr()));
  std::vector<Scalar> values;
  values.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    nb::handle item = PyList_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i));
    values.push_back(keep_aware && is_tz_aware_datetime(item) ? py_object_scalar(item) : py_to_cell_value(item));
  }
  std::vector<IndexLabel> labels = py_to_axis_index(index, n);
  if (labels.size() != n) raise_length_mismatch(n, labels.size());
  try {
    return frame::series_new(std::move(name), index::index_new(std::move(labels)),
                             columnar::column_object_from_scalars(std::move(values)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

Series categorical_route(const PyCategorical& categorical, nb::handle index, LabelName name) {
  const std::uint64_t n = index::index_len(categorical.value.index);
  std::vector<IndexLabel> labels = py_to_axis_index(index, n);
  if (labels.size() != n) raise_length_mismatch(n, labels.size());
  try {
    Series out = frame::series_new(std::move(name), index::index_new(std::move(labels)),
                                   columnar::column_clone(categorical.value.values));
    if (!out.categorical) out.categorical = categorical.value.categorical;
    return out;
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

Series apply_index_attributes(Series series, nb::handle index) {
  if (std::optional<LabelName> name = name_of_index_or_series(index)) {
    series = with_row_index(series, frame::index_with_name(series.index, name));
  }
  if (frame::row_index_is_empty(series)) {
    Index empty = index_arg_to_index(index);
    empty.set_name(series.index.name());
    series = with_row_index(series, std::move(empty));
  }
  if (auto multi = try_read_shared<PyMultiIndex>(index, [](const PyMultiIndex& m) { return index::multiindex_clone(m.multi); })) {
    try {
      series = with_row_index(series, index::index_with_row_multiindex(index::index_clone(series.index), std::move(*multi)));
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }
  if (std::optional<std::string> zone = py_object_tz(index)) {
    try {
      series = with_row_index(series, index::index_with_tz(index::index_clone(series.index), std::string_view(*zone)));
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }
  if (std::optional<std::string> freq = index_arg_freq(index)) {
    series = with_row_index(series, index::index_with_freq(index::index_clone(series.index), std::move(freq)));
  }
  if (const index::DtypeHint hint = plain_index_tag(index); hint != index::DtypeHint::None) {
    Index tagged = index::index_clone(series.index);
    tagged.set_dtype_hint(hint);
    series = with_row_index(series, std::move(tagged));
  }
  if (std::optional<index::IndexCategories> categories = categorical_index_categories(index)) {
    try {
      series = with_row_index(series, index::index_with_categories(index::index_clone(series.index), std::move(categories)));
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }
  return series;
}

Series apply_dtype(Series series, nb::handle data, nb::handle dtype) {
  if (is_object_dtype_arg(dtype)) return series_to_object(series);
  if (std::optional<Series> cast = series_to_categorical_dtype(series, dtype)) return std::move(*cast);
  if (std::optional<Series> cast = series_to_string_dtype(series, dtype)) return std::move(*cast);
  const NarrowArg width = dtype_arg_width(dtype);
  if (width.flavour < 2 && data.is_valid() && !is_instance_of(data, ClassId::Series)) {
    const bool from_ndarray = py_type_name(data) == "ndarray";
    narrow_int_values_check(series.values, width.code, width.flavour, from_ndarray);
  }
  try {
    return series_astype_dtype_arg(series, dtype);
  } catch (const qv::Error& e) {
    throw frame_error_into_value_error(e);
  }
}

}  // namespace series_construction_local
}  // namespace

Series py_series_new(nb::handle data_arg, nb::handle index_arg, nb::handle dtype_arg, nb::handle name_arg) {
  using namespace series_construction_local;
  const nb::handle data = given(data_arg), index = given(index_arg), dtype = given(dtype_arg);
  std::optional<LabelName> name;
  if (given(name_arg).is_valid()) name = py_to_label_name(name_arg);
  if (dtype.is_valid() && data.is_valid()) masked_int_list_check(data, dtype);

  Series series = [&]() -> Series {
    if (data.is_valid()) {
      if (dtype.is_valid() && is_list_or_tuple(data)) {
        const bool element = is_object_dtype_arg(dtype) || is_string_dtype_arg(dtype) ||
                             (is_masked_int_dtype_arg(dtype) && masked_int_items_with_missing(data));
        if (element) return element_route(data, index, dtype, name ? std::move(*name) : LabelName{});
      }
      if (PyCategorical* c = downcast<PyCategorical>(data); c && c->borrow_flag.try_shared()) {
        SharedRef<PyCategorical> ref(*c);
        return categorical_route(*c, index, name ? std::move(*name) : LabelName{});
      }
    }
    return series_from_py_data(data, index, name);
  }();

  if (data.is_valid()) {
    if (std::optional<Column> mixed = try_datetime_data_column(data)) {
      try {
        series = frame::series_from_parts(series.name, index::index_clone(series.index), std::move(*mixed));
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    } else {
      series = series_tz_of_values(std::move(series), data);
    }
  }
  if (index.is_valid()) series = apply_index_attributes(std::move(series), index);
  if (std::optional<index::RangeSpan> span = constructed_row_range_span(data, index, false, series.index)) {
    Index ranged = index::index_clone(series.index);
    ranged.set_range_span(*span);
    series = with_row_index(series, std::move(ranged));
  }
  if (dtype.is_valid()) series = apply_dtype(std::move(series), data, dtype);
  return series;
}

// A new object of `type` owning the value, borrow flag clear. The class is final, so the type
// is Series itself unless a caller passes another type to __new__ by hand.
nb::object new_object_of_type(nb::handle type, PySeries value) {
  if (type.is(type_object(ClassId::Series))) return new_object(std::move(value));
  if (!PyType_Check(type.ptr()) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(type.ptr()),
                                                      reinterpret_cast<PyTypeObject*>(type_object(ClassId::Series).ptr()))) {
    raise_type_error("Series.__new__(X): X is not a subtype of Series");
  }
  nb::object obj = nb::inst_alloc(type);
  new (nb::inst_ptr<PySeries>(obj)) PySeries(std::move(value));
  nb::inst_mark_ready(obj);
  return obj;
}

void define_series_construction(SeriesClass& cls) {
  cls.def_static("__new__", [](nb::handle type, nb::args args, nb::kwargs kwargs) -> nb::object {
    static const Signature sig("Series.__new__", {pos("data"), pos("index"), pos("dtype"), pos("name"), pos("copy")});
    BoundArgs a = sig.bind(args, kwargs);
    return new_object_of_type(type, PySeries{{}, py_series_new(a[0], a[1], a[2], a[3])});
  });
  cls.def("__init__", [](nb::handle, nb::args, nb::kwargs) {});
}

}  // namespace qv::py
