// Series.to_numpy in its least form: the values column's own array.
#include "python/frame/frame_class.h"
#include "python/args/signature.h"
#include "python/convert/to_numpy.h"
#include "python/frame/frame_ndarray.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace series_define_numpy_local {

nb::object series_to_numpy(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.to_numpy", {});
  sig.bind(args, kwargs);
  auto series = extract_shared<PySeries>(self);
  if (std::optional<nb::object> masked = column_to_numpy_masked(series->value.values)) return std::move(*masked);
  return column_to_numpy(series->value.values);
}

}  // namespace series_define_numpy_local
}  // namespace

void define_series_numpy(SeriesClass& cls) { cls.def("to_numpy", &series_define_numpy_local::series_to_numpy); }

}  // namespace qv::py
