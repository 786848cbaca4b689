#include "python/frame/frame_class.h"
#include "python/io/writers/writers_a.h"

namespace qv::py {

void define_frame_writers_a(FrameClass& cls) {
  cls.def("to_excel", &frame_to_excel_method,
          nb::sig("def to_excel(self, excel_writer, sheet_name='Sheet1', na_rep='', float_format=None, "
                  "columns=None, header=True, index=True, index_label=None, **kwargs)"));
  cls.def("to_latex", &frame_to_latex_method,
          nb::sig("def to_latex(self, buf=None, columns=None, header=True, index=True, na_rep='NaN', "
                  "escape=None, **kwargs)"));
  cls.def("to_markdown", &frame_to_markdown_method,
          nb::sig("def to_markdown(self, buf=None, mode='wt', index=True, storage_options=None, **kwargs)"),
          "Render the DataFrame as a GitHub-flavored Markdown table");
  cls.def("to_clipboard", &frame_to_clipboard_method,
          nb::sig("def to_clipboard(self, excel=True, sep=None, **kwargs)"),
          "Put the DataFrame on the system clipboard as tab-separated text with its index.\n\n"
          "excel=False, any separator other than a tab and the options of to_csv are refused.");
  cls.def("to_stata", &frame_to_stata_method,
          nb::sig("def to_stata(self, path, convert_dates=None, write_index=True, **kwargs)"));
  cls.def("to_parquet", &frame_to_parquet_method,
          nb::sig("def to_parquet(self, path=None, engine='auto', compression='snappy', index=None, **kwargs)"));
  cls.def("to_feather", &frame_to_feather_method, nb::sig("def to_feather(self, path, **kwargs)"));
  cls.def("to_orc", &frame_to_orc_method,
          nb::sig("def to_orc(self, path=None, *, engine='pyarrow', index=None, engine_kwargs=None)"));
  cls.def("to_hdf", &frame_to_hdf_method, nb::sig("def to_hdf(self, path_or_buf, key, **kwargs)"));
  cls.def("to_gbq", &frame_to_gbq_method, nb::sig("def to_gbq(self, destination_table, **kwargs)"));
  cls.def("to_xarray", &frame_to_xarray_method, nb::sig("def to_xarray(self)"));
}

}  // namespace qv::py
