// Type slots of the indexer classes: the collector slots of their owner reference, the
// reading slot of the indexers that read, and the refusal to delete through any of them.
#pragma once

#include <Python.h>

#include <type_traits>

#include <fmt/format.h>
#include <nanobind/nanobind.h>

#include "python/errors/py_errors.h"
#include "python/indexing/frame_iloc.h"
#include "python/indexing/frame_loc.h"
#include "python/indexing/series_read.h"
#include "python/module/module_add.h"
#include "python/module/objects.h"
#include "python/module/owner_slots.h"

namespace qv::py {

// df.iloc[key]: reads the indexer's snapshot of the frame.
inline PyObject* frame_iloc_subscript(PyObject* self, PyObject* key) {
  return function_entry([&]() -> nb::object {
    SharedRef<PyDataFrameILoc> ref = borrow_shared(*nb::inst_ptr<PyDataFrameILoc>(self), nb::borrow(self));
    return frame_iloc_getitem(ref->value, ref->owner, key);
  });
}

// df.loc[key]: reads the indexer's snapshot of the frame.
inline PyObject* frame_loc_subscript(PyObject* self, PyObject* key) {
  return function_entry([&]() -> nb::object {
    SharedRef<PyDataFrameLoc> ref = borrow_shared(*nb::inst_ptr<PyDataFrameLoc>(self), nb::borrow(self));
    return frame_loc_getitem(ref->value, ref->owner, key);
  });
}

// s.loc[key]: reads the indexer's snapshot of the Series.
inline PyObject* series_loc_subscript(PyObject* self, PyObject* key) {
  return function_entry([&]() -> nb::object {
    SharedRef<PySeriesLoc> ref = borrow_shared(*nb::inst_ptr<PySeriesLoc>(self), nb::borrow(self));
    return series_loc_getitem(ref->value, ref->owner, key);
  });
}

template <class T>
int indexer_setitem(PyObject* self, PyObject* key, PyObject* value) {
  (void)key;
  PyObject* r = function_entry([&]() -> nb::object {
    if (value == nullptr) raise_not_implemented("can't delete item");
    raise_type_error(fmt::format("'{}' object does not support item assignment", Py_TYPE(self)->tp_name));
  });
  if (r == nullptr) return -1;
  Py_DECREF(r);
  return 0;
}

template <class T>
PyType_Slot* indexer_slots() {
  if constexpr (std::is_same_v<T, PyDataFrameILoc>) {
    static PyType_Slot slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(&owner_traverse<T>)},
                                  {Py_tp_clear, reinterpret_cast<void*>(&owner_clear<T>)},
                                  {Py_mp_subscript, reinterpret_cast<void*>(&frame_iloc_subscript)},
                                  {Py_mp_ass_subscript, reinterpret_cast<void*>(&indexer_setitem<T>)},
                                  {0, nullptr}};
    return slots;
  } else if constexpr (std::is_same_v<T, PyDataFrameLoc>) {
    static PyType_Slot slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(&owner_traverse<T>)},
                                  {Py_tp_clear, reinterpret_cast<void*>(&owner_clear<T>)},
                                  {Py_mp_subscript, reinterpret_cast<void*>(&frame_loc_subscript)},
                                  {Py_mp_ass_subscript, reinterpret_cast<void*>(&indexer_setitem<T>)},
                                  {0, nullptr}};
    return slots;
  } else if constexpr (std::is_same_v<T, PySeriesLoc>) {
    static PyType_Slot slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(&owner_traverse<T>)},
                                  {Py_tp_clear, reinterpret_cast<void*>(&owner_clear<T>)},
                                  {Py_mp_subscript, reinterpret_cast<void*>(&series_loc_subscript)},
                                  {Py_mp_ass_subscript, reinterpret_cast<void*>(&indexer_setitem<T>)},
                                  {0, nullptr}};
    return slots;
  } else {
    static PyType_Slot slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(&owner_traverse<T>)},
                                  {Py_tp_clear, reinterpret_cast<void*>(&owner_clear<T>)},
                                  {Py_mp_ass_subscript, reinterpret_cast<void*>(&indexer_setitem<T>)},
                                  {0, nullptr}};
    return slots;
  }
}

}  // namespace qv::py
