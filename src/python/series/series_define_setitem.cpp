// s[key] = value (the object keeps its identity and takes the new value only when the whole
// assignment succeeded), the refusal of del s[key], and s.label for text labels.
#include <Python.h>

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "index/index.h"
#include "python/convert/to_scalar.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/indexing/attribute_fallback.h"
#include "python/indexing/cell_values.h"
#include "python/indexing/iloc_keys.h"
#include "python/indexing/positional_checks.h"
#include "python/indexing/series_setitem.h"
#include "python/module/objects.h"
#include "python/convert/py_str.h"
#include "python/options/options.h"
#include "python/indexing/series_read.h"

namespace qv::py {

namespace {
namespace series_define_setitem_local {

using types::IndexLabel;

constexpr const char* kPositionalWarning =
    "Series.__setitem__ treating keys as positions is deprecated. In a future version, integer keys will always be "
    "treated as labels (consistent with DataFrame behavior). To set a value by position, use `ser.iloc[pos] = value`";

std::string missing_integers_text(const std::vector<std::int64_t>& missing) {
  nb::list items;
  for (const std::int64_t v : missing) items.append(nb::int_(v));
  nb::object np = nb::module_::import_("numpy");
  return py_str_text(np.attr("asarray")(items));
}

// Where the key writes: positions, or labels resolved by the label road.
SetTarget resolve_target(const frame::Series& series, nb::handle key) {
  const std::uint64_t rows = index::index_len(series.index);
  if (Py_IS_TYPE(key.ptr(), &PySlice_Type) && slice_is_positional(key)) {
    return SetTarget{slice_positions(slice_indices(key, rows)), std::nullopt};
  }
  const auto labels = index::index_values_slice(series.index);
  const bool fall_back = int_keys_fall_back_to_positions(series);
  if (fall_back && is_scalar_key(key) && !PyBool_Check(key.ptr()) && !PyUnicode_Check(key.ptr())) {
    if (const auto k = try_index_int64(key)) {
      const IndexLabel label = IndexLabel::int64(*k);
      bool is_label = false;
      for (const IndexLabel& l : labels) {
        if (types::label_eq(l, label)) {
          is_label = true;
          break;
        }
      }
      if (!is_label) {
        warn_future(kPositionalWarning);
        return SetTarget{{checked_series_position(series, *k)}, std::nullopt};
      }
    }
  }
  if (const auto ints = int_key_list(key)) {
    if (fall_back) {
      warn_future(kPositionalWarning);
      SetTarget target;
      target.positions.reserve(ints->size());
      for (const std::int64_t k : *ints) target.positions.push_back(checked_series_position(series, k));
      return target;
    }
    const std::vector<IndexLabel> wanted = int_keys_to_labels(series, *ints);
    const std::unordered_set<IndexLabel, types::IndexLabelHash, types::IndexLabelEq> present(labels.begin(),
                                                                                             labels.end());
    std::vector<std::int64_t> missing;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (!present.contains(wanted[i])) missing.push_back((*ints)[i]);
    }
    if (!missing.empty()) raise_key_error(fmt::format("{} not in index", missing_integers_text(missing)));
  }
  return series_setitem_target(series, key);
}

void assign_item(nb::handle self, nb::handle key_in, nb::handle value) {
  PySeries* s = downcast<PySeries>(self);
  if (s == nullptr) raise_class_mismatch(self, ClassId::Series);
  ExclusiveRef<PySeries> ref = borrow_exclusive(*s, nb::borrow(self));
  nb::object key = coerce_series_key(ref->value.index, key_in, false);
  const SetTarget target = resolve_target(ref->value, key);
  frame::Series updated = write_series_values(ref->value, target, value, false);
  ref->value = std::move(updated);
}

nb::object label_attribute(nb::handle self, nb::handle name) {
  if (!PyUnicode_Check(name.ptr()))
    raise_not_str("name", name.ptr());
  Py_ssize_t n = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name.ptr(), &n);
  if (text == nullptr) throw nb::python_error();
  const std::string_view wanted(text, static_cast<std::size_t>(n));
  const bool dunder = wanted.size() >= 2 && wanted.starts_with("__") && wanted.ends_with("__");
  bool found = false;
  if (!dunder) {
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    for (const IndexLabel& l : index::index_values_slice(ref->value.index)) {
      if (l.is(types::IndexLabelKind::Utf8) && l.as_utf8() == wanted) {
        found = true;
        break;
      }
    }
  }
  if (found) {
    nb::object key = new_str(std::string(wanted));
    nb::object item = nb::steal(PyObject_GetItem(self.ptr(), key.ptr()));
    if (!item.is_valid()) throw nb::python_error();
    return item;
  }
  return missing_attribute_fallback(self, name, "Series");
}

}  // namespace series_define_setitem_local
}  // namespace

void define_series_setitem(SeriesClass& cls) {
  using namespace series_define_setitem_local;
  cls.def("__setitem__", [](nb::handle self, nb::handle key, nb::handle value) { assign_item(self, key, value); },
          nb::arg("key").none(), nb::arg("value").none());
  cls.def("__delitem__", [](nb::handle, nb::handle) { raise_not_implemented("can't delete item"); },
          nb::arg("key").none());
  cls.def("__getattr__", [](nb::handle self, nb::handle name) -> nb::object { return label_attribute(self, name); });
}

}  // namespace qv::py
