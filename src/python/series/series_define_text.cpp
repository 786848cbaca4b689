// Series.__repr__ and Series.to_string.
#include "python/convert/py_str.h"
#include "python/frame/frame_class.h"
#include "python/io/text/series_text.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace series_define_text_local {

nb::object series_repr(nb::handle self) {
  auto series = extract_shared<PySeries>(self);
  return new_str(series_display_text(series->value));
}

}  // namespace series_define_text_local
}  // namespace

void define_series_text(SeriesClass& cls) {
  using namespace series_define_text_local;
  cls.def("__repr__", &series_repr);
}

}  // namespace qv::py
