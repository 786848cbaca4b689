// Series.between: each bound read as a value of the Series' kind, then the engine test.
#include <Python.h>

#include <string>

#include "frame/model/series_utils.h"
#include "frame/select/range_tests.h"
#include "python/args/dtype_args.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/series_compare_kernels.h"

namespace qv::py {

namespace {
namespace series_define_between_local {

// A text bound reads as an instant or a duration for those Series; one that does not
// read there cannot be compared.
types::Scalar between_bound_to_scalar(const frame::Series& series, nb::handle bound) {
  const types::DType dtype = frame::series_dtype(series);
  std::optional<types::Scalar> value = comparison_scalar_for_dtype(bound, dtype);
  if (!value) raise_type_error("Invalid comparison between dtype=" + py::dtype_name(dtype) + " and str");
  return std::move(*value);
}

nb::object between(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("between", {pos_required("left"), pos_required("right"), pos("inclusive")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string inclusive = a.given(2) ? std::string(arg_str(a[2], "inclusive")) : std::string("both");
  frame::Series result = [&] {
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    const types::Scalar left = between_bound_to_scalar(ref->value, a[0]);
    const types::Scalar right = between_bound_to_scalar(ref->value, a[1]);
    return with_engine_errors([&] { return frame::series_between(ref->value, left, right, inclusive); });
  }();
  return new_series_object(std::move(result));
}

}  // namespace series_define_between_local
}  // namespace

void define_series_between(SeriesClass& cls) {
  using namespace series_define_between_local;
  cls.def("between", &between,
          "between(left, right, inclusive='both')\n\nA boolean Series: whether each value lies between left "
          "and right. inclusive is 'both', 'neither', 'left' or 'right' and says which ends count as inside; "
          "missing values give False (missing in a 'boolean' result for nullable data).");
}

}  // namespace qv::py
