#include "python/frame/frame_class.h"
#include "python/io/text/info_summary.h"
#include "python/io/text/to_dict_export.h"

namespace qv::py {

void define_series_html_info(SeriesClass& cls) {
  cls.def("info", &series_info_method, nb::sig("def info(self)"));
  cls.def("to_dict", &series_to_dict_method, nb::sig("def to_dict(self)"));
}

}  // namespace qv::py
