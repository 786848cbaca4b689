// DataFrame members that hand the frame's data to numpy: to_numpy, __array__, values,
// to_records and dtypes.
#include "python/frame/frame_numpy_members.h"

#include <Python.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/reductions/columns_index.h"
#include "index/multi_index.h"
#include "python/args/dtype_args.h"
#include "python/args/signature.h"
#include "python/convert/to_column.h"
#include "python/convert/to_numpy.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_ndarray.h"
#include "python/module/objects.h"

namespace qv::py {

using columnar::Column;
using types::Scalar;

namespace {
namespace frame_records_local {

// The labels of an index as the 1-D array its to_numpy gives: the labels' own numpy dtype,
// zoned Timestamps for a zoned index, objects otherwise.
nb::object index_labels_array(const index::Index& idx) {
  const std::uint64_t n = index::index_len(idx);
  std::vector<Scalar> values;
  values.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) values.push_back(label_to_scalar(idx.labels().label_at(i)));
  Column column = columnar::column_from_scalars(std::move(values));
  if (idx.tz() && column.dtype().is(types::DTypeKind::Datetime64)) {
    column = columnar::column_with_dtype(column, types::DType::datetime64(*idx.tz()));
    if (auto zoned = column_to_numpy_masked(column)) return std::move(*zoned);
  }
  return column_to_numpy(column);
}

std::string label_name_text(const std::optional<index::LabelName>& name, std::string_view fallback) {
  if (!name) return std::string(fallback);
  return name->text;
}

bool is_dtype_like(nb::handle arg) {
  if (PyUnicode_Check(arg.ptr()) || PyType_Check(arg.ptr())) return true;
  nb::object numpy = nb::module_::import_("numpy");
  const int r = PyObject_IsInstance(arg.ptr(), numpy.attr("dtype").ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

// The dtype one field takes from a dtype argument; an invalid handle leaves it unchanged.
nb::object field_dtype(nb::handle arg, nb::handle key, std::size_t position, const char* what,
                       const std::string& field_name) {
  if (PyDict_Check(arg.ptr())) {
    PyObject* found = PyDict_GetItemWithError(arg.ptr(), key.ptr());
    if (!found && PyErr_Occurred()) throw nb::python_error();
    if (!found) {
      nb::object pos = nb::int_(position);
      found = PyDict_GetItemWithError(arg.ptr(), pos.ptr());
      if (!found && PyErr_Occurred()) throw nb::python_error();
    }
    return found ? nb::borrow(found) : nb::object();
  }
  if (is_dtype_like(arg)) return nb::borrow(arg);
  nb::str text = nb::str(arg);
  raise_value_error(fmt::format("Invalid dtype {} specified for {} {}", text.c_str(), what, field_name));
}

}  // namespace frame_records_local
}  // namespace

nb::object frame_to_numpy(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.to_numpy", {pos("dtype"), pos("copy"), pos("na_value")});
  BoundArgs a = sig.bind(args, kwargs);
  nb::handle dtype = a.present(0) ? a[0] : nb::handle();
  if (a.given(1)) arg_bool(a[1], "copy");
  auto frame = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& f = frame->value;
  if (a.given(2)) {
    const std::uint64_t cols = frame::frame_shape(f).second;
    std::vector<const Column*> columns;
    columns.reserve(cols);
    for (std::uint64_t i = 0; i < cols; ++i) columns.push_back(frame::frame_column_at(f, i));
    nb::object mask = missing_mask_ndarray(columns, frame::frame_row_count(f));
    if (cols == 1) {
      nb::object shape = nb::make_tuple(frame::frame_row_count(f), 1);
      mask = nb::steal(PyObject_CallMethod(mask.ptr(), "reshape", "O", shape.ptr()));
      if (!mask.is_valid()) throw nb::python_error();
    }
    return numpy_result_astype_array_mask(frame_ndarray(f), mask, dtype, a[2]);
  }
  return numpy_result_astype_array_mask(frame_ndarray(f), nb::handle(), dtype, nb::handle());
}

nb::object frame_array_protocol(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.__array__", {pos("dtype"), pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  nb::handle dtype = a.present(0) ? a[0] : nb::handle();
  auto frame = extract_shared<PyDataFrame>(self);
  return numpy_result_astype_array_mask(frame_ndarray(frame->value), nb::handle(), dtype, nb::handle());
}

nb::object frame_values(nb::handle self) {
  auto frame = extract_shared<PyDataFrame>(self);
  return frame_ndarray(frame->value);
}

nb::object frame_to_records(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace frame_records_local;
  static const Signature sig("DataFrame.to_records", {pos("index"), pos("column_dtypes"), pos("index_dtypes")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool with_index = a.given(0) ? arg_bool(a[0], "index") : true;
  nb::handle column_dtypes = a.present(1) ? a[1] : nb::handle();
  nb::handle index_dtypes = a.present(2) ? a[2] : nb::handle();
  auto frame = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& f = frame->value;

  nb::object numpy = nb::module_::import_("numpy");
  std::vector<nb::object> arrays;
  nb::list names;
  std::size_t index_fields = 0;
  if (with_index) {
    if (const index::MultiIndex* mi = frame::frame_row_multiindex(f)) {
      for (std::uint64_t level = 0; level < mi->levels.size(); ++level) {
        index::Index level_index = [&] {
          try {
            return index::multiindex_level_index(*mi, level);
          } catch (const qv::Error& e) {
            throw index_error_to_pyerr(e);
          }
        }();
        std::string field = level_index.name() ? level_index.name()->text : fmt::format("level_{}", level);
        nb::object arr = index_labels_array(level_index);
        if (index_dtypes.is_valid()) {
          nb::object key = nb::str(field.c_str());
          if (nb::object dt = field_dtype(index_dtypes, key, index_fields, "index", field); dt.is_valid())
            arr = arr.attr("astype")(dt);
        }
        arrays.push_back(std::move(arr));
        names.append(nb::str(field.c_str()));
        ++index_fields;
      }
    } else {
      std::string field = label_name_text(f.index.name(), "index");
      nb::object arr = index_labels_array(f.index);
      if (index_dtypes.is_valid()) {
        nb::object key = nb::str(field.c_str());
        if (nb::object dt = field_dtype(index_dtypes, key, 0, "index", field); dt.is_valid())
          arr = arr.attr("astype")(dt);
      }
      arrays.push_back(std::move(arr));
      names.append(nb::str(field.c_str()));
    }
  }
  const std::vector<types::IndexLabel> labels = frame::frame_column_labels(f);
  const std::uint64_t cols = frame::frame_shape(f).second;
  for (std::uint64_t j = 0; j < cols && j < labels.size(); ++j) {
    const Column* column = frame::frame_column_at(f, j);
    if (column == nullptr) continue;
    nb::object arr = column_to_numpy_masked(*column).value_or(nb::object());
    if (!arr.is_valid()) arr = column_to_numpy(*column);
    nb::object label = label_to_py(labels[j]);
    nb::str field = nb::str(label);
    if (column_dtypes.is_valid()) {
      if (nb::object dt = field_dtype(column_dtypes, label, j, "column", field.c_str()); dt.is_valid())
        arr = arr.attr("astype")(dt);
    }
    arrays.push_back(std::move(arr));
    names.append(field);
  }
  nb::list field_arrays;
  for (nb::object& arr : arrays) field_arrays.append(arr);
  nb::dict kw;
  kw["names"] = names;
  nb::object fromarrays = numpy.attr("rec").attr("fromarrays");
  nb::tuple call_args = nb::make_tuple(field_arrays);
  nb::object r = nb::steal(PyObject_Call(fromarrays.ptr(), call_args.ptr(), kw.ptr()));
  if (!r.is_valid()) throw nb::python_error();
  return r;
}

nb::object frame_dtypes(nb::handle self) {
  auto frame = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& f = frame->value;
  nb::object numpy = nb::module_::import_("numpy");
  const std::uint64_t cols = frame::frame_shape(f).second;
  std::map<std::string, nb::object, std::less<>> numpy_dtypes;
  std::vector<Scalar> cells;
  cells.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) {
    const Column* column = frame::frame_column_at(f, j);
    nb::object dt;
    std::optional<std::string> plain = column ? plain_numpy_dtype_name(*column) : std::optional<std::string>("object");
    if (plain) {
      auto it = numpy_dtypes.find(*plain);
      if (it == numpy_dtypes.end()) it = numpy_dtypes.emplace(*plain, numpy.attr("dtype")(nb::str(plain->c_str()))).first;
      dt = it->second;
    } else {
      dt = column_dizuro_dtype(*column);
    }
    cells.push_back(py_to_cell_value(dt));
  }
  columnar::ValidityMask validity = columnar::validity_from_scalars(cells);
  Column values(types::DType(types::DTypeKind::Utf8), columnar::materialized_scalars_storage(std::move(cells)),
                std::move(validity));
  frame::Series series = frame::series_new(index::LabelName{}, frame::frame_columns_index(f), std::move(values));
  series = frame::row_multiindex_from_columns(f, std::move(series));
  return new_object(PySeries{{}, std::move(series)});
}

}  // namespace qv::py
