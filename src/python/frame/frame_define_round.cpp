// round of DataFrame.
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/frame_round.h"

namespace qv::py {

namespace {
namespace frame_define_round_local {

nb::object round_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.round", {pos("decimals")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  check_unexpected_kwargs("round", a.extra_kwargs);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_dataframe_object(frame_round_py(ref->value, a.given(0) ? a[0] : nb::handle()));
}

}  // namespace frame_define_round_local
}  // namespace

void define_frame_round(FrameClass& cls) {
  cls.def("round", &frame_define_round_local::round_method, nb::sig("def round(self, decimals=None, **kwargs)"));
}

}  // namespace qv::py
