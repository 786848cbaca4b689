// numpy's ufunc protocol and clip of Series.
#include <string>

#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/clip_bounds.h"
#include "python/operators/ndframe_ufunc.h"

namespace qv::py {

namespace {
namespace series_define_ufunc_clip_local {

nb::object array_ufunc_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("__array_ufunc__", {pos_required("ufunc"), pos_required("method")},
                             /*var_args=*/true, /*var_kwargs=*/true);
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view method = arg_str(a[1], "method");
  nb::object inputs = a.extra_args.is_valid() ? a.extra_args : nb::object(nb::tuple());
  return array_ufunc(self, a[0], method, inputs, a.extra_kwargs);
}

nb::object clip(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("clip", {pos("lower"), pos("upper"), pos("axis"), pos("inplace")},
                             /*var_args=*/false, /*var_kwargs=*/true);
  BoundArgs a = sig.bind(args, kwargs);
  auto opt = [&](std::size_t i) { return a.present(i) ? a[i] : nb::handle(); };
  const bool inplace = a.present(3) ? arg_bool(a[3], "inplace") : false;
  frame::Series result = [&] {
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    return series_clip_driver(ref->value, opt(0), opt(1), opt(2), a.extra_kwargs);
  }();
  if (!inplace) return new_series_object(std::move(result));
  // The clipped value replaces self's only once it is complete.
  PySeries* target = downcast<PySeries>(self);
  ExclusiveRef<PySeries> ref = borrow_exclusive(*target, nb::borrow(self));
  ref->value = std::move(result);
  return nb::none();
}

}  // namespace series_define_ufunc_clip_local
}  // namespace

void define_series_ufunc_clip(SeriesClass& cls) {
  using namespace series_define_ufunc_clip_local;
  cls.def("__array_ufunc__", &array_ufunc_method, nb::sig("def __array_ufunc__(self, ufunc, method, *inputs, **kwargs)"));
  cls.def("clip", &clip, nb::sig("def clip(self, lower=None, upper=None, axis=None, inplace=False, **kwargs)"),
          "Clip values to the `[lower, upper]` range (either bound optional).");
}

}  // namespace qv::py
