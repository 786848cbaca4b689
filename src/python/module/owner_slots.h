// Collector slots of objects that hold a strong reference to the object they came from
// (owner-linked index objects, indexers): a frame that keeps such an object in its instance
// dictionary is a cycle the collector must see through.
#pragma once

#include <Python.h>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// T has an `nb::object owner` member.
template <class T>
int owner_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  if (!nb::inst_ready(self)) return 0;
  Py_VISIT(nb::inst_ptr<T>(self)->owner.ptr());
  return 0;
}

template <class T>
int owner_clear(PyObject* self) {
  if (!nb::inst_ready(self)) return 0;
  // Released after the field is empty: the owner's release may reach this object again.
  nb::object drop = std::move(nb::inst_ptr<T>(self)->owner);
  nb::inst_ptr<T>(self)->owner = nb::object();
  return 0;
}

template <class T>
PyType_Slot* owner_slots() {
  static PyType_Slot slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(&owner_traverse<T>)},
                                {Py_tp_clear, reinterpret_cast<void*>(&owner_clear<T>)},
                                {0, nullptr}};
  return slots;
}

}  // namespace qv::py
