#include "python/indexing/where_args.h"

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/select/column_store_access.h"
#include "frame/select/where_mask.h"
#include "python/args/arg_checks.h"
#include "python/args/dtype_args.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

using types::Scalar;

namespace {
namespace where_args_local {

std::string where_type_name(nb::handle obj) { return py_str_text(nb::handle(Py_TYPE(obj.ptr())).attr("__name__")); }

bool truth(nb::handle obj) {
  int t = PyObject_IsTrue(obj.ptr());
  if (t < 0) throw nb::python_error();
  return t == 1;
}

// A Python bool, or numpy's bool scalar read through its truth value.
std::optional<bool> bool_scalar(nb::handle obj) {
  if (PyBool_Check(obj.ptr())) return obj.ptr() == Py_True;
  nb::handle type(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())));
  std::string name = where_type_name(obj);
  if (name != "bool_" && name != "bool") return std::nullopt;
  nb::object module = nb::steal(PyObject_GetAttrString(type.ptr(), "__module__"));
  if (!module.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (!PyUnicode_Check(module.ptr()) || py_str_text(module) != "numpy") return std::nullopt;
  return truth(obj);
}

// Its tolist() when it has one; a failed lookup leaves the object itself.
nb::object list_form(nb::handle obj) {
  nb::object tolist = nb::steal(PyObject_GetAttrString(obj.ptr(), "tolist"));
  if (!tolist.is_valid()) {
    PyErr_Clear();
    return nb::borrow(obj);
  }
  nb::object out = nb::steal(PyObject_CallNoArgs(tolist.ptr()));
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

nb::object call_with(nb::handle f, nb::handle arg) {
  nb::object out = nb::steal(PyObject_CallOneArg(f.ptr(), arg.ptr()));
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

bool is_list(nb::handle obj) { return PyList_Check(obj.ptr()); }

void check_row_is_list(nb::handle row) {
  if (!is_list(row)) raise_type_error(fmt::format("'{}' object cannot be converted to 'list'", where_type_name(row)));
}

Scalar nan_scalar() { return Scalar::float64(std::numeric_limits<double>::quiet_NaN()); }

// `other` with callables applied to a fresh copy of the target until a value comes back;
// none for an absent or None value (the missing replacement).
template <class MakeTarget>
std::optional<nb::object> resolved_other(nb::handle other, MakeTarget make_target) {
  if (!other.is_valid()) return std::nullopt;
  nb::object current = nb::borrow(other);
  for (;;) {
    if (current.is_none()) return std::nullopt;
    if (!PyCallable_Check(current.ptr())) return current;
    current = call_with(current, make_target());
  }
}

columnar::Column build_column(std::vector<Scalar> values) {
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// Columns under the given names over a copy of the target's rows; lengths checked.
frame::DataFrame frame_over_target_rows(const frame::DataFrame& target, std::vector<std::string> names,
                                        std::vector<columnar::Column> columns) {
  std::vector<std::pair<std::string, columnar::Column>> pairs;
  for (std::size_t i = 0; i < columns.size(); ++i) pairs.emplace_back(names[i], std::move(columns[i]));
  try {
    return frame::frame_from_store(index::index_clone(target.index), frame::copy_multiindex(target.row_multiindex),
                                   frame::column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

frame::DataFrame frame_copy_of(nb::handle obj) { return frame::frame_clone(extract_shared<PyDataFrame>(obj)->value); }
frame::Series series_copy_of(nb::handle obj) { return frame::series_clone(extract_shared<PySeries>(obj)->value); }

std::vector<Scalar> bools_of_list(nb::handle list) {
  std::vector<Scalar> out;
  out.reserve(static_cast<std::size_t>(PyList_GET_SIZE(list.ptr())));
  for (nb::handle item : list) out.push_back(Scalar::boolean(truth(item)));
  return out;
}

// A Series as a one-column frame, so the frame where does the aligning and typing.
constexpr std::string_view kOnlyColumn = "values";
frame::DataFrame one_column_frame(const frame::Series& s) {
  std::vector<std::pair<std::string, columnar::Column>> pairs;
  pairs.emplace_back(std::string(kOnlyColumn), s.values);
  return frame::frame_from_store(index::index_clone(s.index), std::nullopt, frame::column_store_from_pairs(std::move(pairs)),
                                 {std::string(kOnlyColumn)}, std::nullopt);
}

}  // namespace where_args_local
}  // namespace

frame::Series series_from_scalars(std::string_view name, const index::Index& index, std::vector<Scalar> values) {
  using namespace where_args_local;
  columnar::Column column = build_column(std::move(values));
  try {
    return frame::series_new_named_str(name, index::index_clone(index), std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

WhereCond frame_where_cond(const frame::DataFrame& target, nb::handle cond) {
  using namespace where_args_local;
  nb::object current = nb::borrow(cond);
  while (PyCallable_Check(current.ptr())) current = call_with(current, new_dataframe_object(frame::frame_clone(target)));
  if (downcast<PyDataFrame>(current)) return frame_copy_of(current);
  if (downcast<PySeries>(current)) return series_copy_of(current);
  const std::uint64_t rows = index::index_len(target.index);
  frame::NameList names = frame::frame_column_names_owned(target);
  if (std::optional<bool> b = bool_scalar(current)) {
    std::vector<columnar::Column> columns;
    for (std::size_t j = 0; j < names.size(); ++j)
      columns.push_back(build_column(std::vector<Scalar>(rows, Scalar::boolean(*b))));
    return frame_over_target_rows(target, std::move(names), std::move(columns));
  }
  nb::object list = list_form(current);
  if (!is_list(list)) raise_type_error(fmt::format("Cannot use {} as boolean condition for DataFrame", where_type_name(current)));
  const std::size_t n = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
  if (n > 0 && is_list(PyList_GET_ITEM(list.ptr(), 0))) {
    const std::size_t cols = static_cast<std::size_t>(PyList_GET_SIZE(PyList_GET_ITEM(list.ptr(), 0)));
    if (n != rows || cols != names.size())
      raise_value_error(fmt::format("Array conditional must be same shape as self (({}, {}) vs ({}, {}))", n, cols,
                                    rows, names.size()));
    std::vector<std::vector<Scalar>> values(cols);
    for (nb::handle row : list) {
      check_row_is_list(row);
      std::size_t j = 0;
      for (nb::handle item : row) {
        bool t = truth(item);  // items past the last column are read too
        if (j < cols) values[j].push_back(Scalar::boolean(t));
        ++j;
      }
    }
    std::vector<columnar::Column> columns;
    for (auto& v : values) columns.push_back(build_column(std::move(v)));
    return frame_over_target_rows(target, std::move(names), std::move(columns));
  }
  if (n != rows) raise_value_error(fmt::format("Array conditional must be same shape as self ({} vs {})", n, rows));
  return series_from_scalars("", target.index, bools_of_list(list));
}

WhereOther frame_where_other(const frame::DataFrame& target, nb::handle other) {
  using namespace where_args_local;
  const std::optional<nb::object> resolved =
      resolved_other(other, [&] { return new_dataframe_object(frame::frame_clone(target)); });
  if (!resolved) return nan_scalar();
  const nb::object& current = *resolved;
  if (downcast<PyDataFrame>(current)) return frame_copy_of(current);
  if (downcast<PySeries>(current)) return series_copy_of(current);
  try {
    return py_to_engine_scalar(current);
  } catch (nb::python_error&) {
    // not a scalar: the list forms decide
  }
  nb::object list = list_form(current);
  if (!is_list(list)) raise_type_error(fmt::format("Cannot use {} as other value in DataFrame where/mask", where_type_name(current)));
  const std::size_t n = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
  if (n > 0 && is_list(PyList_GET_ITEM(list.ptr(), 0))) {
    const std::size_t cols = static_cast<std::size_t>(PyList_GET_SIZE(PyList_GET_ITEM(list.ptr(), 0)));
    std::vector<std::vector<Scalar>> values(cols);
    for (nb::handle row : list) {
      check_row_is_list(row);
      std::size_t j = 0;
      for (nb::handle item : row) {
        if (j >= cols) break;
        values[j++].push_back(py_to_engine_scalar(item));
      }
    }
    frame::NameList all = frame::frame_column_names_owned(target);
    std::vector<std::string> names;
    std::vector<columnar::Column> columns;
    for (std::size_t j = 0; j < all.size() && j < cols; ++j) {
      names.push_back(all[j]);
      columns.push_back(build_column(std::move(values[j])));
    }
    return frame_over_target_rows(target, std::move(names), std::move(columns));
  }
  std::vector<Scalar> values;
  for (nb::handle item : list) values.push_back(py_to_engine_scalar(item));
  return series_from_scalars("", target.index, std::move(values));
}

frame::Series series_where_cond(const frame::Series& target, nb::handle cond) {
  using namespace where_args_local;
  nb::object current = nb::borrow(cond);
  while (PyCallable_Check(current.ptr())) current = call_with(current, new_series_object(frame::series_clone(target)));
  if (downcast<PySeries>(current)) return series_copy_of(current);
  const std::uint64_t len = index::index_len(target.index);
  if (std::optional<bool> b = bool_scalar(current))
    return series_from_scalars("", target.index, std::vector<Scalar>(len, Scalar::boolean(*b)));
  // A sequence of nothing but bools.
  if (!PyUnicode_Check(current.ptr()) && PySequence_Check(current.ptr())) {
    nb::object fast = nb::steal(PySequence_Fast(current.ptr(), ""));
    if (!fast.is_valid()) {
      PyErr_Clear();
    } else {
      std::vector<Scalar> values;
      bool all_bools = true;
      const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
      for (Py_ssize_t i = 0; i < n && all_bools; ++i) {
        std::optional<bool> b = bool_scalar(PySequence_Fast_GET_ITEM(fast.ptr(), i));
        if (b) values.push_back(Scalar::boolean(*b));
        all_bools = b.has_value();
      }
      if (all_bools) {
        if (values.size() != len)
          raise_value_error(fmt::format("Array conditional must be same shape as self ({} vs {})", values.size(), len));
        return series_from_scalars("", target.index, std::move(values));
      }
    }
  }
  nb::object list = list_form(current);
  if (!is_list(list)) raise_type_error(fmt::format("Cannot use {} as boolean condition for Series", where_type_name(current)));
  const std::size_t n = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
  if (n != len) raise_value_error(fmt::format("Array conditional must be same shape as self ({} vs {})", n, len));
  return series_from_scalars("", target.index, bools_of_list(list));
}

WhereOther series_where_other(const frame::Series& target, nb::handle other) {
  using namespace where_args_local;
  const std::optional<nb::object> resolved =
      resolved_other(other, [&] { return new_series_object(frame::series_clone(target)); });
  if (!resolved) return nan_scalar();
  const nb::object& current = *resolved;
  if (downcast<PySeries>(current)) return series_copy_of(current);
  try {
    return py_to_engine_scalar(current);
  } catch (nb::python_error&) {
    // not a scalar: the list form decides
  }
  nb::object list = list_form(current);
  if (!is_list(list)) raise_type_error(fmt::format("Cannot use {} as other value in Series where/mask", where_type_name(current)));
  const std::size_t n = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
  const std::uint64_t len = index::index_len(target.index);
  if (n != len)
    raise_value_error(fmt::format("operands could not be broadcast together with shapes ({}) ({})", len, n));
  std::vector<Scalar> values;
  for (nb::handle item : list) values.push_back(py_to_engine_scalar(item));
  return series_from_scalars("", target.index, std::move(values));
}

frame::Series frame_column_series(const frame::DataFrame& frame, std::string_view name) {
  const columnar::Column* column = frame::frame_column(frame, name);
  if (column == nullptr) {
    nb::str key(name.data(), name.size());
    set_error_with_arg(PyExc_KeyError, key);
    throw nb::python_error();
  }
  try {
    return frame::series_new(frame::column_label_name(frame, name), index::index_clone(frame.index), *column);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::optional<frame::Series> frame_cond_column_series(const frame::DataFrame& target, const frame::DataFrame& cond,
                                                      std::uint64_t position) {
  const columnar::Column* column = nullptr;
  try {
    column = frame::frame_matching_column(target, cond, position);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  if (column == nullptr) return std::nullopt;
  std::optional<std::string> name = frame::column_name_at(target, position);
  try {
    return frame::series_new(frame::column_label_name(target, name ? *name : std::string()),
                             index::index_clone(cond.index), *column);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

frame::Series series_where_apply(const frame::Series& target, const frame::Series& cond, const WhereOther& other) {
  using namespace where_args_local;
  if (std::holds_alternative<frame::DataFrame>(other))
    raise_type_error("Cannot use DataFrame as other value in Series where/mask");
  try {
    const frame::DataFrame self = one_column_frame(target);
    const frame::DataFrame cond_frame = one_column_frame(cond);
    frame::DataFrame result =
        std::holds_alternative<Scalar>(other)
            ? frame::frame_where_scalar(self, cond_frame, std::get<Scalar>(other))
            : frame::frame_where_frame(self, cond_frame, one_column_frame(std::get<frame::Series>(other)));
    return frame::series_new(target.name, index::index_clone(result.index), *frame::frame_column(result, kOnlyColumn));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

void warn_incompatible_setitem_dtype(const frame::Series& target, const frame::Series& result,
                                     const WhereOther& other) {
  std::string target_dtype = narrow_dtype_name(target.values);
  if (target_dtype == narrow_dtype_name(result.values)) return;
  const Scalar* value = std::get_if<Scalar>(&other);
  if (value == nullptr) return;
  std::string text;
  if (value->is_missing()) {
    if (target.values.dtype().is(types::DTypeKind::Int64)) return;
    text = "nan";
  } else {
    text = py_str_text(nb::str(engine_scalar_to_py(*value)));
  }
  warn_future(fmt::format(
      "Setting an item of incompatible dtype is deprecated and will raise an error in a future version of dizuro. "
      "Value '{}' has dtype incompatible with {}, please explicitly cast to a compatible dtype first.",
      text, target_dtype));
}

}  // namespace qv::py
