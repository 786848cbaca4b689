#include "python/index/index_members.h"

#include <utility>

#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace index_members_local {

// A list of the objects, iterated: the labels are converted first, so the iterator holds
// no borrow of the index.
nb::object iterate(std::vector<nb::object> items) {
  nb::list out;
  for (nb::object& item : items) out.append(std::move(item));
  return nb::iter(out);
}

}  // namespace index_members_local
}  // namespace

nb::object label_name_to_py(const std::optional<index::LabelName>& name) {
  if (!name) return nb::none();
  if (name->label) return label_to_py(*name->label);
  return nb::str(name->text.data(), name->text.size());
}

void define_index_reading(nb::class_<PyIndex>& cls) {
  // Renaming a plain object renames that object only.
  cls.def_prop_rw(
      "name",
      [](nb::handle self) {
        SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
        return label_name_to_py(v->value.name());
      },
      [](nb::handle self, nb::handle value) {
        std::optional<index::LabelName> name;
        if (!value.is_none()) name = py_to_label_name(value);
        PyIndex* v = downcast<PyIndex>(self);
        if (!v) raise_class_mismatch(self, ClassId::Index);
        ExclusiveRef<PyIndex> ref = borrow_exclusive(*v);
        ref->value.set_name(name);
        if (auto* d = downcast<PyDatetimeIndex>(self)) d->typed.set_name(name);
        if (auto* t = downcast<PyTimedeltaIndex>(self)) t->typed.set_name(name);
      },
      nb::for_setter(nb::arg("value").none()));
  cls.def("__len__", [](nb::handle self) {
    SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
    return index::index_len(v->value);
  });
  cls.def("__iter__", [](nb::handle self) {
    std::vector<nb::object> items;
    {
      SharedRef<PyIndex> v = extract_shared<PyIndex>(self);
      for (const types::IndexLabel& label : index::index_values_slice(v->value)) items.push_back(label_to_py(label));
    }
    return index_members_local::iterate(std::move(items));
  });
}

void define_multiindex_reading(nb::class_<PyMultiIndex, PyIndex>& cls) {
  cls.def("__len__", [](nb::handle self) {
    SharedRef<PyMultiIndex> v = extract_shared<PyMultiIndex>(self);
    return index::multiindex_height(v->multi);
  });
  cls.def("__iter__", [](nb::handle self) {
    std::vector<nb::object> items;
    {
      SharedRef<PyMultiIndex> v = extract_shared<PyMultiIndex>(self);
      const std::uint64_t height = index::multiindex_height(v->multi);
      for (std::uint64_t row = 0; row < height; ++row) {
        std::vector<nb::object> parts = multiindex_row_to_py(v->multi, row);
        nb::object t = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(parts.size())));
        if (!t.is_valid()) throw nb::python_error();
        for (std::size_t i = 0; i < parts.size(); ++i) {
          PyTuple_SET_ITEM(t.ptr(), static_cast<Py_ssize_t>(i), parts[i].release().ptr());
        }
        items.push_back(std::move(t));
      }
    }
    return index_members_local::iterate(std::move(items));
  });
}

template <class T, class Base>
void define_linked_index_members(nb::class_<T, Base>& cls) {
  cls.def_prop_rw(
      "name",
      [](nb::handle self) {
        SharedRef<T> v = extract_shared<T>(self);
        return label_name_to_py(v->value.name());
      },
      [](nb::handle self, nb::handle value) { linked_index_set_name(self, value); },
      nb::for_setter(nb::arg("value").none()));
}

template void define_linked_index_members(nb::class_<PyLinkedIndex, PyIndex>&);
template void define_linked_index_members(nb::class_<PyLinkedRangeIndex, PyRangeIndex>&);
template void define_linked_index_members(nb::class_<PyLinkedDatetimeIndex, PyDatetimeIndex>&);
template void define_linked_index_members(nb::class_<PyLinkedTimedeltaIndex, PyTimedeltaIndex>&);

template <class T>
int linked_index_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  if (!nb::inst_ready(self)) return 0;
  OwnerLink& link = *nb::inst_ptr<T>(self);
  Py_VISIT(link.owner.ptr());
  return 0;
}

template <class T>
int linked_index_clear(PyObject* self) {
  if (!nb::inst_ready(self)) return 0;
  OwnerLink& link = *nb::inst_ptr<T>(self);
  // Released after the field is empty: the owner's release may reach this object again.
  nb::object drop = std::move(link.owner);
  link.owner = nb::object();
  return 0;
}

#define QV_LINKED_SLOTS(T)                                                  \
  template int linked_index_traverse<T>(PyObject*, visitproc, void*); \
  template int linked_index_clear<T>(PyObject*)
QV_LINKED_SLOTS(PyLinkedIndex);
QV_LINKED_SLOTS(PyLinkedRangeIndex);
QV_LINKED_SLOTS(PyLinkedDatetimeIndex);
QV_LINKED_SLOTS(PyLinkedTimedeltaIndex);
#undef QV_LINKED_SLOTS

}  // namespace qv::py
