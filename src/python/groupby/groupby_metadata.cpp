#include "python/groupby/groupby_methods.h"

#include "types/error.h"

namespace qv::py {

std::span<PyMethodDef> groupby_listing_methods() { return {}; }
std::span<PyGetSetDef> groupby_listing_getters() { return {}; }
nb::object groupby_iter(nb::handle) { QV_PANIC("groupby_iter: not built yet"); }
PyObject* pretty_dict_repr(PyObject* self) { return PyDict_Type.tp_repr(self); }

}  // namespace qv::py
