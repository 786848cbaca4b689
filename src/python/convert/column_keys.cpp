// Column keys and name lists: loose Python forms of column names reduced to name texts.
#include <cmath>

#include "frame/model/column_labels.h"
#include "types/number_basics.h"
#include "frame/model/column_meta.h"
#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_column.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"

namespace qv::py {

using types::IndexLabel;

namespace {

// The label a key stands for, or none when it is no label (the error is dropped).
std::optional<IndexLabel> label_or_none(nb::handle key) {
  try {
    return py_to_index_label(key);
  } catch (nb::python_error&) {
    return std::nullopt;
  }
}

std::optional<std::uint64_t> find_label(std::span<const IndexLabel> labels, const IndexLabel& label) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (types::label_eq(labels[i], label)) return i;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> extract_given_column_names(nb::handle arg) {
  return extract_column_names(arg.is_valid() ? std::optional<nb::handle>(arg) : std::nullopt);
}

std::vector<std::string> extract_column_names(std::optional<nb::handle> arg) {
  if (!arg || arg->is_none()) return {};
  if (auto t = try_utf8(*arg)) return {std::move(*t)};
  PyObject* it = PyObject_GetIter(arg->ptr());
  if (!it) {
    PyErr_Clear();
    return {py_str_text(*arg)};
  }
  nb::object iter = nb::steal(it);
  std::vector<std::string> out;
  while (PyObject* item = PyIter_Next(it)) {
    nb::object owned = nb::steal(item);
    out.push_back(py_str_text(owned));
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return out;
}

std::optional<std::uint64_t> column_tuple_key(const frame::DataFrame& frame, nb::handle key) {
  if (!frame.column_multiindex || !PyTuple_Check(key.ptr())) return std::nullopt;
  const index::MultiIndex& mi = *frame.column_multiindex;
  const Py_ssize_t n = PyTuple_GET_SIZE(key.ptr());
  if (static_cast<std::uint64_t>(n) != index::multiindex_nlevels(mi)) return std::nullopt;
  std::vector<IndexLabel> parts;
  parts.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    auto l = label_or_none(PyTuple_GET_ITEM(key.ptr(), i));
    if (!l) return std::nullopt;
    parts.push_back(std::move(*l));
  }
  const std::uint64_t height = index::multiindex_height(mi);
  for (std::uint64_t row = 0; row < height; ++row) {
    bool all = true;
    for (std::size_t k = 0; k < parts.size() && all; ++k) {
      all = row < mi.levels[k].size() && types::label_eq(mi.levels[k][row], parts[k]);
    }
    if (all) return row;
  }
  return std::nullopt;
}

std::optional<std::string> py_to_label(const frame::DataFrame& frame, nb::handle key) {
  if (PyUnicode_Check(key.ptr())) {
    auto text = try_utf8(key);
    if (!text || frame::frame_column(frame, *text) == nullptr) return std::nullopt;
    return text;
  }
  auto label = label_or_none(key);
  if (!label) return std::nullopt;
  const std::vector<IndexLabel> labels = frame::frame_column_labels(frame);
  auto pos = find_label(labels, *label);
  if (!pos && label->is(types::IndexLabelKind::Float64)) {
    const double x = label->as_f64();
    if (std::fabs(x) < types::kTwoPow63 && x == std::trunc(x)) {
      pos = find_label(labels, IndexLabel::int64(static_cast<std::int64_t>(x)));
    }
  } else if (!pos && label->is(types::IndexLabelKind::Int64)) {
    pos = find_label(labels, IndexLabel::float64(static_cast<double>(label->as_int64())));
  }
  if (!pos) return std::nullopt;
  return frame::column_name_at(frame, *pos);
}

nb::dict normalize_column_dict_keys(const frame::DataFrame& frame, nb::handle dict) {
  if (!PyDict_Check(dict.ptr())) raise_type_error("expected a dict");
  // A snapshot of strong references: resolving a key can run its __hash__ / __eq__, which may
  // edit the dict; the size and the keys are checked against the snapshot as the walk goes.
  nb::object items = nb::steal(PyDict_Items(dict.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  const Py_ssize_t start = PyDict_Size(dict.ptr());
  nb::dict out;
  const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::handle pair = PyList_GET_ITEM(items.ptr(), i);
    nb::handle key = PyTuple_GET_ITEM(pair.ptr(), 0);
    nb::handle value = PyTuple_GET_ITEM(pair.ptr(), 1);
    std::optional<std::string> text;
    if (frame.column_multiindex && PyTuple_Check(key.ptr())) {
      if (auto pos = column_tuple_key(frame, key)) text = frame::column_name_at(frame, *pos);
    }
    const bool tuple_hit = text.has_value();
    if (!text) text = py_to_label(frame, key);
    if (PyDict_Size(dict.ptr()) != start) raise_runtime_error("dictionary changed size during iteration");
    if (text && (tuple_hit || !PyUnicode_Check(key.ptr()))) {
      out[new_str(*text)] = value;
    } else {
      out[key] = value;
    }
  }
  // The same keys, in the same order, as when the walk began.
  Py_ssize_t pos = 0, i = 0;
  PyObject *k = nullptr, *v = nullptr;
  while (PyDict_Next(dict.ptr(), &pos, &k, &v)) {
    if (i >= n || PyTuple_GET_ITEM(PyList_GET_ITEM(items.ptr(), i), 0) != k) {
      raise_runtime_error("dictionary keys changed during iteration");
    }
    ++i;
  }
  return out;
}

std::optional<index::LabelName> name_of_index_or_series(nb::handle obj) {
  auto copy_name = [](const std::optional<index::LabelName>& n) -> std::optional<index::LabelName> {
    if (!n) return std::nullopt;
    return index::label_name_clone(*n);
  };
  if (is_instance_of(obj, ClassId::Index) || is_instance_of(obj, ClassId::RangeIndex) ||
      is_instance_of(obj, ClassId::IntervalIndex)) {
    try {
      SharedRef<PyIndex> idx = extract_plain_index(obj);
      return copy_name(idx->value.name());
    } catch (nb::python_error&) {
      // A typed index class or a busy object: the next tests decide.
    }
  }
  if (auto n = try_read_shared<PyDatetimeIndex>(obj, [&](const PyDatetimeIndex& v) { return copy_name(v.typed.name()); })) {
    return *n;
  }
  if (auto n = try_read_shared<PyTimedeltaIndex>(obj, [&](const PyTimedeltaIndex& v) { return copy_name(v.typed.name()); })) {
    return *n;
  }
  if (auto n = try_read_shared<PyCategoricalIndex>(obj, [&](const PyCategoricalIndex& v) { return copy_name(v.value.name()); })) {
    return *n;
  }
  if (auto n = try_read_shared<PySeries>(obj, [](const PySeries& s) -> std::optional<index::LabelName> {
        if (s.value.name.text.empty()) return std::nullopt;
        return index::label_name_clone(s.value.name);
      })) {
    return *n;
  }
  return std::nullopt;
}

std::vector<std::optional<index::LabelName>> label_names_to_vec(
    std::span<const std::optional<index::LabelName>> names) {
  std::vector<std::optional<index::LabelName>> out;
  out.reserve(names.size());
  for (const auto& n : names) {
    if (n) {
      out.emplace_back(index::label_name_clone(*n));
    } else {
      out.emplace_back(std::nullopt);
    }
  }
  return out;
}

}  // namespace qv::py
