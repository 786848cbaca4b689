// NA and NaT: made at first request through the ordinary object creation (no constructor
// runs), then kept for the rest of the process.
#include "python/module/singletons.h"

#include "python/module/objects.h"

namespace qv::py {

namespace {

template <class T>
nb::object singleton(PyObject*& cell) {
  // The interpreter lock is held throughout, so the first request alone creates it; a
  // failed creation leaves the cell empty for the next request.
  if (!cell) cell = new_object(T{}).release().ptr();
  return nb::borrow(cell);
}

PyObject* g_na = nullptr;
PyObject* g_nat = nullptr;

}  // namespace

nb::object na_singleton() { return singleton<PyNAType>(g_na); }
nb::object nat_singleton() { return singleton<PyNaTType>(g_nat); }

}  // namespace qv::py
