// Type slots of the indexer classes: the collector slots of their owner reference, the
// reading and writing slots, and the refusal to delete through any of them.
#pragma once

#include <Python.h>

#include <type_traits>

#include <nanobind/nanobind.h>

#include "python/errors/py_errors.h"
#include "python/indexing/frame_cell_access.h"
#include "python/indexing/frame_iloc.h"
#include "python/indexing/frame_loc.h"
#include "python/indexing/frame_loc_set.h"
#include "python/indexing/series_indexer_read.h"
#include "python/indexing/series_indexer_set.h"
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

// The reading slot of a class whose body takes the indexer object itself.
template <nb::object (*Read)(nb::handle, nb::handle)>
PyObject* indexer_subscript(PyObject* self, PyObject* key) {
  return function_entry([&]() -> nb::object { return Read(self, key); });
}

// The writing slot: a NULL value is a `del` statement, refused for every indexer.
template <void (*Write)(nb::handle, nb::handle, nb::handle)>
int indexer_ass_subscript(PyObject* self, PyObject* key, PyObject* value) {
  PyObject* r = function_entry([&]() -> nb::object {
    if (value == nullptr) raise_not_implemented("can't delete item");
    Write(self, key, value);
    return nb::none();
  });
  if (r == nullptr) return -1;
  Py_DECREF(r);
  return 0;
}

template <class T, PyObject* (*Read)(PyObject*, PyObject*), int (*Write)(PyObject*, PyObject*, PyObject*)>
PyType_Slot* indexer_slot_table() {
  static PyType_Slot slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(&owner_traverse<T>)},
                                {Py_tp_clear, reinterpret_cast<void*>(&owner_clear<T>)},
                                {Py_mp_subscript, reinterpret_cast<void*>(Read)},
                                {Py_mp_ass_subscript, reinterpret_cast<void*>(Write)},
                                {0, nullptr}};
  return slots;
}

template <class T>
PyType_Slot* indexer_slots() {
  if constexpr (std::is_same_v<T, PyDataFrameILoc>) {
    return indexer_slot_table<T, &frame_iloc_subscript, &indexer_ass_subscript<&frame_iloc_setitem>>();
  } else if constexpr (std::is_same_v<T, PyDataFrameLoc>) {
    return indexer_slot_table<T, &frame_loc_subscript, &indexer_ass_subscript<&frame_loc_setitem>>();
  } else if constexpr (std::is_same_v<T, PyDataFrameAt>) {
    return indexer_slot_table<T, &indexer_subscript<&frame_at_getitem>, &indexer_ass_subscript<&frame_at_setitem>>();
  } else if constexpr (std::is_same_v<T, PyDataFrameIAt>) {
    return indexer_slot_table<T, &indexer_subscript<&frame_iat_getitem>,
                              &indexer_ass_subscript<&frame_iat_setitem>>();
  } else if constexpr (std::is_same_v<T, PySeriesLoc>) {
    return indexer_slot_table<T, &series_loc_subscript, &indexer_ass_subscript<&series_loc_setitem>>();
  } else if constexpr (std::is_same_v<T, PySeriesILoc>) {
    return indexer_slot_table<T, &indexer_subscript<&series_iloc_getitem>,
                              &indexer_ass_subscript<&series_iloc_setitem>>();
  } else if constexpr (std::is_same_v<T, PySeriesAt>) {
    return indexer_slot_table<T, &indexer_subscript<&series_at_getitem>,
                              &indexer_ass_subscript<&series_at_setitem>>();
  } else {
    static_assert(std::is_same_v<T, PySeriesIAt>);
    return indexer_slot_table<T, &indexer_subscript<&series_iat_getitem>,
                              &indexer_ass_subscript<&series_iat_setitem>>();
  }
}

}  // namespace qv::py
