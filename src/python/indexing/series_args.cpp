#include "python/indexing/series_args.h"

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "index/index_views.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace series_args_local {

// The owner's labels under no name: the values are laid over its rows, not its axis name.
index::Index owner_labels(const index::Index& owner_index) { return frame::index_with_name(owner_index, std::nullopt); }

frame::Series series_over_owner(index::LabelName name, const index::Index& owner_index, columnar::Column values) {
  try {
    return frame::series_new(std::move(name), owner_labels(owner_index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// The values a non-array-like argument stands for, one per owner row unless it is a list.
std::vector<types::Scalar> values_for_rows(nb::handle obj, const index::Index& owner_index) {
  std::span<const types::IndexLabel> labels = index::index_values_slice(owner_index);
  std::vector<types::Scalar> values;
  if (PyCallable_Check(obj.ptr())) {
    values.reserve(labels.size());
    for (const types::IndexLabel& label : labels) {
      nb::object result = nb::steal(PyObject_CallOneArg(obj.ptr(), label_to_py(label).ptr()));
      if (!result.is_valid()) throw nb::python_error();
      values.push_back(py_to_engine_scalar(result));
    }
    return values;
  }
  if (PyList_Check(obj.ptr())) {
    // A snapshot: converting an item may run code that changes the list.
    nb::object items = nb::steal(PySequence_Tuple(obj.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    const Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
    values.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) values.push_back(py_to_engine_scalar(PyTuple_GET_ITEM(items.ptr(), i)));
    return values;
  }
  values.assign(labels.size(), py_to_engine_scalar(obj));
  return values;
}

}  // namespace series_args_local
}  // namespace

frame::Series py_to_engine_series(nb::handle obj, const index::Index& owner_index) {
  using namespace series_args_local;
  if (const PySeries* s = downcast<PySeries>(obj)) {
    auto ref = borrow_shared(*s);
    return frame::series_clone(ref->value);
  }
  if (std::optional<columnar::Column> column = py_to_engine_column(obj)) {
    return series_over_owner(name_of_index_or_series(obj).value_or(index::LabelName{}), owner_index,
                             std::move(*column));
  }
  std::vector<types::Scalar> values = values_for_rows(obj, owner_index);
  columnar::Column column = [&] {
    try {
      return columnar::column_from_scalars(std::move(values));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  return series_over_owner(index::LabelName{}, owner_index, std::move(column));
}

}  // namespace qv::py
