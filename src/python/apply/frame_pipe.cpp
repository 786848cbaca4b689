// DataFrame.pipe: the function gets a new DataFrame object holding a copy, never the caller.
#include <nanobind/nanobind.h>

#include "python/apply/frame_agg.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

nb::object frame_pipe_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("pipe", {pos_required("func")}, true, true);
  BoundArgs a = sig.bind(args, kwargs);
  nb::handle func = a[0];
  nb::object rest = a.extra_args.is_valid() ? a.extra_args : nb::steal(PyTuple_New(0));
  const bool keyword_form = PyTuple_Check(func.ptr()) && PyTuple_GET_SIZE(func.ptr()) == 2;
  nb::handle target = func;
  std::optional<nb::object> data_keyword;
  if (keyword_form) {
    target = PyTuple_GET_ITEM(func.ptr(), 0);
    nb::handle keyword = PyTuple_GET_ITEM(func.ptr(), 1);
    arg_str(keyword, "func");
    data_keyword = nb::borrow(keyword);
  }
  nb::object copy = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return new_dataframe_object(frame::frame_clone(ref->value));
  }();
  PyObject* out = nullptr;
  if (data_keyword) {
    // The data keyword wins over a keyword of the same name given by the caller.
    nb::dict kw;
    if (a.extra_kwargs.is_valid() && PyDict_Update(kw.ptr(), a.extra_kwargs.ptr()) != 0) throw nb::python_error();
    if (PyDict_SetItem(kw.ptr(), data_keyword->ptr(), copy.ptr()) != 0) throw nb::python_error();
    out = PyObject_Call(target.ptr(), rest.ptr(), kw.ptr());
  } else {
    nb::tuple full = call_args_tuple(copy, rest);
    out = PyObject_Call(target.ptr(), full.ptr(), a.extra_kwargs.is_valid() ? a.extra_kwargs.ptr() : nullptr);
  }
  if (out == nullptr) throw nb::python_error();
  return nb::steal(out);
}

}  // namespace qv::py
