#include "python/indexing/frame_column_keys.h"

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "index/index_build.h"
#include "index/multi_flatten.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/args/arg_checks.h"
#include "python/module/objects.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace frame_column_keys_local {

std::optional<std::string> text_if_labelled(const frame::DataFrame& frame, const IndexLabel& label) {
  std::string text = types::label_to_string(label);
  if (frame::frame_column(frame, text) == nullptr) return std::nullopt;
  if (!types::label_eq(frame::column_label_by_name(frame.columns, text), label)) return std::nullopt;
  return text;
}



bool is_list_like_key(nb::handle key) {
  if (PyUnicode_Check(key.ptr()) || PyBytes_Check(key.ptr()) || PyDict_Check(key.ptr())) return false;
  if (PyList_Check(key.ptr()) || PyTuple_Check(key.ptr())) return true;
  if (is_instance_of(key, ClassId::Index) || is_instance_of(key, ClassId::Series)) return true;
  return PyObject_HasAttrString(key.ptr(), "__array__") && PyObject_HasAttrString(key.ptr(), "__len__") &&
         PyObject_HasAttrString(key.ptr(), "__iter__");
}

}  // namespace frame_column_keys_local
}  // namespace

IndexLabel column_key_label(nb::handle key) {
  if (PyUnicode_Check(key.ptr())) return IndexLabel::utf8(py_str_text(key));
  return py_to_index_label(key);
}

std::optional<std::string> column_text_for_key(const frame::DataFrame& frame, nb::handle key) {
  using namespace frame_column_keys_local;
  IndexLabel label;
  try {
    label = column_key_label(key);
  } catch (nb::python_error&) {
    return std::nullopt;  // no label names no column
  }
  if (auto text = text_if_labelled(frame, label)) return text;
  if (label.is(IndexLabelKind::Int64)) {
    return text_if_labelled(frame, IndexLabel::float64(static_cast<double>(label.as_int64())));
  }
  if (label.is(IndexLabelKind::Float64)) {
    const double x = label.as_f64();
    if (std::isfinite(x) && std::fabs(x) < 9.2e18 && x == std::trunc(x)) {
      return text_if_labelled(frame, IndexLabel::int64(static_cast<std::int64_t>(x)));
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint64_t>> match_column_tuple_key(const frame::DataFrame& frame, nb::handle key) {
  if (!frame.column_multiindex) return std::nullopt;
  std::vector<IndexLabel> parts;
  if (PyTuple_Check(key.ptr())) {
    const Py_ssize_t n = PyTuple_GET_SIZE(key.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) parts.push_back(py_to_index_label(PyTuple_GET_ITEM(key.ptr(), i)));
  } else if (PyUnicode_Check(key.ptr())) {
    parts.push_back(py_to_index_label(key));
  } else {
    return std::nullopt;
  }
  const index::MultiIndex& mi = *frame.column_multiindex;
  std::vector<std::uint64_t> out;
  if (parts.size() > mi.levels.size()) return out;
  const std::uint64_t height = index::multiindex_height(mi);
  for (std::uint64_t row = 0; row < height; ++row) {
    bool all = true;
    for (std::size_t k = 0; k < parts.size() && all; ++k) {
      all = row < mi.levels[k].size() && types::label_eq(mi.levels[k][row], parts[k]);
    }
    if (all) out.push_back(row);
  }
  return out;
}

nb::object normalize_column_key(const frame::DataFrame& /*frame*/, nb::handle key) {
  if (!frame_column_keys_local::is_list_like_key(key)) return nb::borrow(key);
  nb::object items = nb::steal(PySequence_List(key.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  return items;
}

nb::object py_column_label_at(const frame::DataFrame& frame, std::uint64_t position) {
  std::optional<std::string> name = frame::column_name_at(frame, position);
  if (!name) raise_index_error(fmt::format("column position {} is out of range", position));
  if (frame.column_multiindex && position < index::multiindex_height(*frame.column_multiindex)) {
    std::vector<nb::object> parts = multiindex_row_to_py(*frame.column_multiindex, position);
    nb::object t = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(parts.size())));
    if (!t.is_valid()) throw nb::python_error();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      PyTuple_SET_ITEM(t.ptr(), static_cast<Py_ssize_t>(i), parts[i].release().ptr());
    }
    return t;
  }
  return label_to_py(frame::column_label_by_name(frame.columns, *name));
}

std::optional<IndexLabel> py_to_label_unless_str(nb::handle value) {
  if (PyUnicode_Check(value.ptr())) return std::nullopt;
  try {
    return py_to_index_label(value);
  } catch (nb::python_error&) {
    return std::nullopt;
  }
}

void raise_labels_not_found(const std::vector<IndexLabel>& labels) {
  nb::list items;
  for (const IndexLabel& l : labels) items.append(label_to_py(l));
  nb::object r = nb::steal(PyObject_Repr(items.ptr()));
  if (!r.is_valid()) throw nb::python_error();
  raise_key_error(py_str_text(r) + " not found in axis");
}

}  // namespace qv::py
