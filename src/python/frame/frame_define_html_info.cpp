#include "python/frame/frame_class.h"
#include "python/io/text/html_table.h"
#include "python/io/text/info_summary.h"
#include "python/io/text/to_dict_export.h"

namespace qv::py {

void define_frame_html_info(FrameClass& cls) {
  cls.def("to_html", &frame_to_html_method,
          nb::sig("def to_html(self, buf=None, columns=None, col_space=None, header=True, index=True, "
                  "na_rep='NaN', formatters=None, float_format=None, sparsify=None, index_names=True, "
                  "justify=None, max_rows=None, max_cols=None, show_dimensions=False, decimal='.', "
                  "bold_rows=True, classes=None, escape=True, notebook=False, border=None, table_id=None, "
                  "render_links=False, encoding=None)"));
  cls.def("info", &frame_info_method,
          nb::sig("def info(self, verbose=None, buf=None, max_cols=None, memory_usage=None, show_counts=None)"));
  cls.def("to_dict", &frame_to_dict_method, nb::sig("def to_dict(self, orient='dict')"));
}

}  // namespace qv::py
