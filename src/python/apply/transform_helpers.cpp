#include "python/apply/transform_helpers.h"

#include <fmt/format.h>

#include "python/args/arg_helpers.h"
#include "python/errors/py_errors.h"

namespace qv::py {

nb::python_error transform_error_to_pyerr() {
  nb::python_error err;  // takes the pending error
  if (err.matches(PyExc_TypeError)) return err;
  PyErr_SetString(PyExc_ValueError, "Transform function failed");
  return nb::python_error();
}

nb::object transform_numpy_fallback(nb::handle obj, std::string_view name, nb::handle args, nb::handle kwargs,
                                    std::string_view type_name) {
  nb::module_ np = nb::module_::import_("numpy");
  nb::str attr(name.data(), name.size());
  nb::object fn;
  if (PyObject_HasAttr(np.ptr(), attr.ptr())) fn = np.attr(attr);
  if (!fn.is_valid() || !PyCallable_Check(fn.ptr())) {
    raise_attribute_error(fmt::format("'{}' is not a valid function for '{}' object", name, type_name));
  }
  nb::tuple call_args = call_args_tuple(obj, args);
  const bool with_kwargs = kwargs.is_valid() && !kwargs.is_none();
  PyObject* r = PyObject_Call(fn.ptr(), call_args.ptr(), with_kwargs ? kwargs.ptr() : nullptr);
  if (r == nullptr) throw nb::python_error();
  return nb::steal(r);
}

}  // namespace qv::py
