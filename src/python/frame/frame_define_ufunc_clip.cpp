// numpy's ufunc protocol and clip of DataFrame and Series: one body for both classes.
#include <string>

#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/clip_bounds.h"
#include "python/operators/ndframe_ufunc.h"

namespace qv::py {

namespace {
namespace frame_define_ufunc_clip_local {

nb::object array_ufunc_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("__array_ufunc__", {pos_required("ufunc"), pos_required("method")},
                             /*var_args=*/true, /*var_kwargs=*/true);
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view method = arg_str(a[1], "method");
  nb::object inputs = a.extra_args.is_valid() ? a.extra_args : nb::object(nb::tuple());
  return array_ufunc(self, a[0], method, inputs, a.extra_kwargs);
}

frame::DataFrame clipped(const frame::DataFrame& f, nb::handle lower, nb::handle upper, nb::handle axis,
                         nb::handle kwargs) {
  return frame_clip_py(f, lower, upper, axis, kwargs);
}
frame::Series clipped(const frame::Series& s, nb::handle lower, nb::handle upper, nb::handle axis,
                      nb::handle kwargs) {
  return series_clip_driver(s, lower, upper, axis, kwargs);
}
nb::object new_object_of(frame::DataFrame value) { return new_dataframe_object(std::move(value)); }
nb::object new_object_of(frame::Series value) { return new_series_object(std::move(value)); }

template <class PyT>
nb::object clip(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("clip", {pos("lower"), pos("upper"), pos("axis"), pos("inplace")},
                             /*var_args=*/false, /*var_kwargs=*/true);
  BoundArgs a = sig.bind(args, kwargs);
  auto opt = [&](std::size_t i) { return a.present(i) ? a[i] : nb::handle(); };
  const bool inplace = a.present(3) ? arg_bool(a[3], "inplace") : false;
  auto result = [&] {
    SharedRef<PyT> ref = extract_shared<PyT>(self);
    return clipped(ref->value, opt(0), opt(1), opt(2), a.extra_kwargs);
  }();
  if (!inplace) return new_object_of(std::move(result));
  // The clipped value replaces self's only once it is complete.
  PyT* target = downcast<PyT>(self);
  ExclusiveRef<PyT> ref = borrow_exclusive(*target, nb::borrow(self));
  ref->value = std::move(result);
  return nb::none();
}

template <class Cls, class PyT>
void define_ufunc_clip(Cls& cls) {
  cls.def("__array_ufunc__", &array_ufunc_method, nb::sig("def __array_ufunc__(self, ufunc, method, *inputs, **kwargs)"));
  cls.def("clip", &clip<PyT>, nb::sig("def clip(self, lower=None, upper=None, axis=None, inplace=False, **kwargs)"),
          "Clip values to the `[lower, upper]` range (either bound optional).");
}

}  // namespace frame_define_ufunc_clip_local
}  // namespace

void define_frame_ufunc_clip(FrameClass& cls) {
  frame_define_ufunc_clip_local::define_ufunc_clip<FrameClass, PyDataFrame>(cls);
}

void define_series_ufunc_clip(SeriesClass& cls) {
  frame_define_ufunc_clip_local::define_ufunc_clip<SeriesClass, PySeries>(cls);
}

}  // namespace qv::py
