// Index members that answer set questions about the labels: uniqueness, level names,
// equality, intersection, duplicate masks, distinct labels, selection by a boolean mask
// and the text form.
#include <fmt/format.h>

#include <absl/container/flat_hash_map.h>

#include "index/index_edit.h"
#include "index/multi_dups.h"
#include "index/multi_flatten.h"
#include "index/index_meta.h"
#include "index/set_ops.h"
#include "index/multi_index.h"
#include "index/uniqueness.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_numpy.h"
#include "python/convert/to_python.h"
#include "python/index/axis_objects.h"
#include "python/index/index_members.h"
#include "python/index/keep_arg.h"
#include "python/indexing/hier_keys.h"
#include "python/indexing/row_label_keys.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace index_set_members_local {

using types::IndexLabel;

bool same_labels(const index::Index& a, const index::Index& b) {
  if (a.id() == b.id()) return true;
  if (index::index_len(a) != index::index_len(b)) return false;
  if (a.labels().is_int64_source() && b.labels().is_int64_source())
    return *index::index_int64_values(a) == *index::index_int64_values(b);
  const auto x = index::index_values_slice(a);
  const auto y = index::index_values_slice(b);
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!types::label_eq(x[i], y[i])) return false;
  return true;
}

// The labels of another index, or of any iterable of labels.
index::LabelVec labels_of(nb::handle other) {
  if (PyIndex* o = downcast<PyIndex>(other)) {
    SharedRef<PyIndex> ref = borrow_shared(*o, nb::borrow(other));
    const auto v = index::index_values_slice(ref->value);
    return index::LabelVec(v.begin(), v.end());
  }
  index::LabelVec out;
  for (nb::handle item : nb::iter(other)) out.push_back(py_to_index_label(item));
  return out;
}

// A MultiIndex keeps its levels: the tuples at the kept positions of its flat labels.
nb::object multi_taken(const index::MultiIndex& mi, const std::vector<std::uint64_t>& positions) {
  return multiindex_object(index::multiindex_take(mi, positions));
}

// The other's labels as the flat texts of a MultiIndex: tuples go through the same flattening.
index::Index flat_labels_of(nb::handle other) {
  if (downcast<PyIndex>(other) != nullptr) return index::index_new(labels_of(other));
  std::vector<index::RowTuple> tuples;
  for (nb::handle item : nb::iter(other)) {
    index::RowTuple row;
    if (PyTuple_Check(item.ptr())) {
      for (nb::handle part : nb::borrow<nb::tuple>(item)) row.push_back(py_to_index_label(part));
    } else {
      row.push_back(py_to_index_label(item));
    }
    tuples.push_back(std::move(row));
  }
  if (tuples.empty()) return index::index_new({});
  try {
    return index::multiindex_to_flat_index(index::multiindex_from_tuples(std::move(tuples)), ", ");
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

}  // namespace index_set_members_local
}  // namespace

void define_index_set_members(nb::class_<PyIndex>& cls) {
  namespace L = index_set_members_local;
  cls.def_prop_ro("is_unique", [](nb::handle self) {
    SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
    return !index::index_has_duplicates(v->value);
  });
  cls.def_prop_ro("names", [](nb::handle self) {
    nb::list out;
    if (PyMultiIndex* m = downcast<PyMultiIndex>(self)) {
      SharedRef<PyMultiIndex> ref = borrow_shared(*m, nb::borrow(self));
      for (const auto& name : ref->multi.names) out.append(label_name_to_py(name));
      return out;
    }
    SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
    if (const auto& mi = v->value.row_multiindex()) {
      for (const auto& name : mi->names) out.append(label_name_to_py(name));
    } else {
      out.append(label_name_to_py(v->value.name()));
    }
    return out;
  });
  cls.def("equals", [](nb::handle self, nb::handle other) {
    PyIndex* o = downcast<PyIndex>(other);
    if (!o) return false;
    SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
    if (o == &*v) return true;
    SharedRef<PyIndex> w = borrow_shared(*o, nb::borrow(other));
    return L::same_labels(v->value, w->value);
  });
  cls.def("intersection", [](nb::handle self, nb::handle other) {
    if (PyMultiIndex* m = downcast<PyMultiIndex>(self)) {
      const index::Index theirs = L::flat_labels_of(other);
      SharedRef<PyMultiIndex> ref = borrow_shared(*m, nb::borrow(self));
      const index::MultiIndex uniq = index::multiindex_unique(ref->multi);
      const index::Index flat = index::multiindex_to_flat_index(uniq, ", ");
      const index::Index common = index::index_intersection(flat, theirs);
      absl::flat_hash_map<types::IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq> at;
      const auto labels = index::index_values_slice(flat);
      for (std::uint64_t i = 0; i < labels.size(); ++i) at.emplace(labels[i], i);
      std::vector<std::uint64_t> positions;
      for (const types::IndexLabel& label : index::index_values_slice(common)) {
        if (auto it = at.find(label); it != at.end()) positions.push_back(it->second);
      }
      return L::multi_taken(uniq, positions);
    }
    // The other's labels are read first: iterating it may run Python code.
    const index::LabelVec theirs = L::labels_of(other);
    SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
    index::Index other_index = index::index_new(theirs);
    index::Index result = index::index_intersection(index::index_unique(v->value), other_index);
    return py_index_from_engine(result);
  });
  cls.def(
      "duplicated",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        static const Signature sig("Index.duplicated", {pos("keep")});
        BoundArgs a = sig.bind(args, kwargs);
        const index::DuplicateKeep keep = parse_keep(a[0]);
        SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
        return bools_to_numpy(index::index_duplicated(v->value, keep));
      },
      nb::arg("args"), nb::arg("kwargs"));
  cls.def("unique", [](nb::handle self) {
    if (PyMultiIndex* m = downcast<PyMultiIndex>(self)) {
      SharedRef<PyMultiIndex> ref = borrow_shared(*m, nb::borrow(self));
      return multiindex_object(index::multiindex_unique(ref->multi));
    }
    SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
    return py_index_from_engine(index::index_unique(v->value));
  });
  cls.def("__getitem__", [](nb::handle self, nb::handle key) {
    // Positions too: with __getitem__ defined Python treats an Index as a sequence.
    if (PyLong_Check(key.ptr()) && !PyBool_Check(key.ptr())) {
      const long long position = PyLong_AsLongLong(key.ptr());
      if (position == -1 && PyErr_Occurred()) throw nb::python_error();
      SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
      const auto n = static_cast<long long>(index::index_len(v->value));
      const long long at = position < 0 ? position + n : position;
      if (at < 0 || at >= n)
        raise_index_error(fmt::format("index {} is out of bounds for axis 0 with size {}", position, n));
      return label_to_py(v->value.labels().label_at(static_cast<std::uint64_t>(at)));
    }
    std::optional<std::vector<std::uint8_t>> mask = extract_bool_mask(key);
    if (!mask) raise_not_supported("Index[key] with a key other than a position or a boolean mask");
    SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
    const std::uint64_t n = index::index_len(v->value);
    if (mask->size() != n) {
      raise_index_error(fmt::format("boolean index did not match indexed array along axis 0; size of axis is {} "
                                    "but size of corresponding boolean axis is {}",
                                    n, mask->size()));
    }
    const std::vector<std::uint64_t> positions = true_positions(*mask);
    if (PyMultiIndex* m = downcast<PyMultiIndex>(self)) {
      SharedRef<PyMultiIndex> ref = borrow_shared(*m, nb::borrow(self));
      return L::multi_taken(ref->multi, positions);
    }
    return py_index_from_engine(index::index_take(v->value, positions));
  });
  cls.def("__repr__", [](nb::handle self) {
    if (PyMultiIndex* m = downcast<PyMultiIndex>(self)) {
      SharedRef<PyMultiIndex> ref = borrow_shared(*m, nb::borrow(self));
      const std::string text = multiindex_repr(ref->multi);
      return nb::str(text.data(), text.size());
    }
    SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
    const std::string text = key_index_text(index::index_values_slice(v->value), v->value.name());
    return nb::str(text.data(), text.size());
  });
}

}  // namespace qv::py
