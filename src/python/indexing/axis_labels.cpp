#include "python/indexing/axis_labels.h"

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/series.h"
#include "index/index_meta.h"
#include "python/args/freq_args.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace axis_labels_local {

// The zone of an index or Series argument's dtype; none for other objects.
std::optional<std::string> object_tz(nb::handle obj) {
  if (auto tz = quiet_read<PyDatetimeIndex>(obj, [](const PyDatetimeIndex& v) { return v.typed.tz(); })) return *tz;
  if (auto tz = quiet_read<PyIndex>(obj, [](const PyIndex& v) { return v.value.tz(); })) return *tz;
  if (auto tz = quiet_read<PySeries>(obj, [](const PySeries& v) { return v.value.values.dtype().tz(); })) return *tz;
  return std::nullopt;
}

bool is_exact_plain_index(nb::handle obj) {
  // Typed index classes derive from Index but carry more than its labels.
  return downcast<PyIndex>(obj) != nullptr && downcast<PyMultiIndex>(obj) == nullptr &&
         downcast<PyDatetimeIndex>(obj) == nullptr && downcast<PyTimedeltaIndex>(obj) == nullptr &&
         downcast<PyPeriodIndex>(obj) == nullptr && downcast<PyCategoricalIndex>(obj) == nullptr &&
         downcast<PyIntervalIndex>(obj) == nullptr;
}

}  // namespace axis_labels_local
}  // namespace

std::optional<index::LabelName> axis_labels_name(nb::handle name) {
  if (!name.is_valid() || !PyUnicode_Check(name.ptr())) return std::nullopt;
  return index::label_name_from_string(py_str_text(name));
}

index::Index index_with_arg_categories(nb::handle labels, index::Index index) {
  std::optional<index::IndexCategories> cats = categorical_index_categories(labels);
  if (!cats) return index;
  try {
    return index::index_with_categories(std::move(index), std::move(cats));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

index::Index index_with_arg_freq(nb::handle labels, index::Index index) {
  std::optional<std::string> freq = index_arg_freq(labels);
  if (!freq) return index;
  try {
    return index::index_with_freq(std::move(index), std::move(freq));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

index::Index index_from_axis_labels(nb::handle labels) {
  using namespace axis_labels_local;
  if (PyUnicode_Check(labels.ptr())) {
    nb::object r = nb::steal(PyObject_Repr(labels.ptr()));
    if (!r.is_valid()) throw nb::python_error();
    raise_type_error(
        fmt::format("Index(...) must be called with a collection of some kind, {} was passed", py_str_text(r)));
  }
  if (downcast<PyMultiIndex>(labels) != nullptr) {
    SharedRef<PyMultiIndex> mi = extract_shared<PyMultiIndex>(labels);
    try {
      return joined_label_index(index::multiindex_clone(mi->multi));
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }
  if (is_exact_plain_index(labels)) return index::index_clone(extract_shared<PyIndex>(labels)->value);
  if (std::optional<index::Index> arr = py_array_to_index(labels)) return std::move(*arr);
  if (downcast<PySeries>(labels) != nullptr) {
    SharedRef<PySeries> s = extract_shared<PySeries>(labels);
    std::vector<types::IndexLabel> values;
    for (const types::Scalar& v : columnar::column_values(s->value.values))
      values.push_back(py::scalar_to_index_label(v));
    index::Index out = index::index_new(std::move(values));
    const index::LabelName& name = s->value.name;
    if (!name.text.empty() || name.label) out.set_name(name);
    try {
      return index::index_with_tz(std::move(out), s->value.values.dtype().tz());
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }
  std::optional<std::string> tz = object_tz(labels);
  nb::object name_attr = nb::steal(PyObject_GetAttrString(labels.ptr(), "name"));
  if (!name_attr.is_valid()) PyErr_Clear();
  std::optional<index::LabelName> name = axis_labels_name(name_attr);
  index::Index out = index::index_new(py_to_axis_index(labels, 0));
  out.set_name(std::move(name));
  try {
    if (tz) out = index::index_with_tz(std::move(out), *tz);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
  out = index_with_arg_freq(labels, std::move(out));
  return index_with_arg_categories(labels, std::move(out));
}

}  // namespace qv::py
