// numpy's ufunc protocol and clip of DataFrame.
#include <string>

#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/operators/ndframe_ufunc.h"

namespace qv::py {

void define_frame_ufunc_clip(FrameClass& cls) {
  cls.def("__array_ufunc__", [](nb::handle self, nb::args args, nb::kwargs kwargs) {
    static const Signature sig("__array_ufunc__", {pos_required("ufunc"), pos_required("method")},
                               /*var_args=*/true, /*var_kwargs=*/true);
    BoundArgs a = sig.bind(args, kwargs);
    const std::string_view method = arg_str(a[1], "method");
    nb::object inputs = a.extra_args.is_valid() ? a.extra_args : nb::object(nb::tuple());
    return ndframe_array_ufunc(self, a[0], method, inputs, a.extra_kwargs);
  }, nb::sig("def __array_ufunc__(self, ufunc, method, *inputs, **kwargs)"));
}

}  // namespace qv::py
