#include "python/frame/frame_class.h"
#include "python/io/writers/writers_a.h"

namespace qv::py {

void define_series_writers_a(SeriesClass& cls) {
  cls.def("to_excel", &series_to_excel_method,
          nb::sig("def to_excel(self, excel_writer, sheet_name='Sheet1', na_rep='', float_format=None, "
                  "columns=None, header=True, index=True, index_label=None, **kwargs)"));
  cls.def("to_latex", &series_to_latex_method,
          nb::sig("def to_latex(self, buf=None, columns=None, header=True, index=True, na_rep='NaN', "
                  "escape=None, **kwargs)"));
  cls.def("to_markdown", &series_to_markdown_method,
          nb::sig("def to_markdown(self, buf=None, mode='wt', index=True, storage_options=None, **kwargs)"));
  cls.def("to_clipboard", &series_to_clipboard_method,
          nb::sig("def to_clipboard(self, excel=True, sep=None, **kwargs)"));
  cls.def("to_hdf", &series_to_hdf_method, nb::sig("def to_hdf(self, path_or_buf, key, **kwargs)"));
}

}  // namespace qv::py
