#include "python/indexing/label_lists.h"

#include <random>
#include <utility>

#include <absl/hash/hash.h>

#include "index/index_meta.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/indexing/reindex_args.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace label_lists_local {

std::string repr_text(nb::handle obj) {
  nb::object r = nb::steal(PyObject_Repr(obj.ptr()));
  if (!r.is_valid()) throw nb::python_error();
  return py_str_text(r);
}

// A str, or a key that cannot be iterated, is one candidate; anything else its items.
nb::list drop_candidates(nb::handle key) {
  nb::list out;
  if (PyUnicode_Check(key.ptr())) {
    out.append(key);
    return out;
  }
  nb::object it = nb::steal(PyObject_GetIter(key.ptr()));
  if (!it.is_valid()) {
    PyErr_Clear();
    out.append(key);
    return out;
  }
  while (PyObject* item = PyIter_Next(it.ptr())) out.append(nb::steal(item));
  if (PyErr_Occurred()) throw nb::python_error();
  return out;
}

}  // namespace label_lists_local
}  // namespace

std::string label_list_text(nb::handle labels) {
  using namespace label_lists_local;
  std::string out = "[";
  bool first = true;
  for (nb::handle label : labels) {
    if (!first) out += ' ';
    first = false;
    out += repr_text(label);
  }
  out += ']';
  return out;
}

nb::object drop_key_for_axis(const index::Index& axis, nb::handle key) {
  using namespace label_lists_local;
  if (index::index_is_empty(axis) || index::index_label_kinds(axis) != index::kKindInterval) return nb::borrow(key);
  bool numeric = false;
  for (nb::handle candidate : drop_candidates(key)) {
    IndexLabel label;
    try {
      label = py_to_index_label(candidate);
    } catch (nb::python_error&) {
      continue;  // a candidate that is no label cannot be numeric
    }
    if (label.is(IndexLabelKind::Int64) || label.is(IndexLabelKind::Float64)) {
      numeric = true;
      break;
    }
  }
  if (numeric && interval_index_overlaps(axis).overlapping)
    raise_py(ExcClass::InvalidIndexError,
             "cannot handle overlapping indices; use IntervalIndex.get_indexer_non_unique");
  // Series key coercion leaves keys unchanged, so the key goes back as it came.
  return nb::borrow(key);
}

std::vector<IndexLabel> drop_labels_list(nb::handle key) {
  try {
    SharedRef<PyIndex> plain = extract_plain_index(key);
    auto labels = index::index_values_slice(plain->value);
    return {labels.begin(), labels.end()};
  } catch (nb::python_error&) {
    // not a plain Index: the forms below decide
  }
  std::vector<IndexLabel> out;
  if (PyList_Check(key.ptr()) || PyTuple_Check(key.ptr()) || PySet_Check(key.ptr())) {
    for (nb::handle item : key) out.push_back(py_to_index_label(item));
    return out;
  }
  out.push_back(py_to_index_label(key));
  return out;
}

std::size_t SeededLabelRefHash::operator()(const IndexLabel* label) const {
  return absl::Hash<std::pair<std::uint64_t, std::size_t>>{}({seed, types::IndexLabelHash{}(*label)});
}

LabelRefSet label_ref_set(std::span<const IndexLabel> labels) {
  thread_local std::mt19937_64 seeds{std::random_device{}()};
  LabelRefSet set(0, SeededLabelRefHash{seeds()});
  set.reserve(labels.size());
  for (const IndexLabel& l : labels) set.insert(&l);
  return set;
}

bool axis_is_unique(nb::handle obj, const char* attr) {
  nb::object axis = nb::steal(PyObject_GetAttrString(obj.ptr(), attr));
  if (!axis.is_valid()) throw nb::python_error();
  nb::object unique = nb::steal(PyObject_GetAttrString(axis.ptr(), "is_unique"));
  if (!unique.is_valid()) throw nb::python_error();
  int truth = PyObject_IsTrue(unique.ptr());
  if (truth < 0) throw nb::python_error();
  return truth == 1;
}

}  // namespace qv::py
