// The refused readers, read_stata, read_sas, read_spss, read_fwf and read_clipboard.
#include <array>

#include "python/module/module_add.h"
#include "python/readers/other_readers.h"
#include "python/readers/reader_functions.h"

namespace qv::py {

std::span<const PyMethodDef> other_reader_function_defs() {
  static const std::array<PyMethodDef, 7> table{{
      function_record<read_gbq_entry>(
          "read_gbq",
          "read_gbq(query, project_id=None, index_col=None, col_order=None, reauth=False, "
          "auth_local_webserver=False, dialect=None, location=None, configuration=None, progress_bar_type=None, "
          "use_bqstorage_api=None, max_results=None, dtypes=None)\n--\n\n"
          "Checks its arguments and refuses: this build has no BigQuery backend."),
      function_record<read_hdf_entry>(
          "read_hdf",
          "read_hdf(path_or_buf, key=None, mode=\"r\", errors=\"strict\", where=None, columns=None, start=None, "
          "stop=None, iterator=False, chunksize=None, **kwargs)\n--\n\n"
          "Checks its arguments and refuses: this build has no HDF5 backend."),
      function_record<read_stata_entry>(
          "read_stata",
          "read_stata(filepath_or_buffer, convert_dates=True, convert_categoricals=True, index_col=None, "
          "convert_missing=False, preserve_dtypes=True, columns=None, order_categoricals=True, chunksize=None, "
          "iterator=False, compression=\"infer\", storage_options=None)\n--\n\n"
          "Reads a Stata .dta file (compression inferred from the path) into a DataFrame."),
      function_record<read_sas_entry>(
          "read_sas",
          "read_sas(filepath_or_buffer, format=None, index=None, encoding=None, chunksize=None, iterator=False, "
          "compression=\"infer\")\n--\n\n"
          "Reads a SAS7BDAT or XPORT file at a path into a DataFrame."),
      function_record<read_spss_entry>(
          "read_spss",
          "read_spss(path, usecols=None, convert_categoricals=True, dtype_backend=None)\n--\n\n"
          "Checks its arguments and refuses: there is no .sav reader yet."),
      function_record<read_fwf_entry>(
          "read_fwf",
          "read_fwf(filepath_or_buffer, colspecs=None, widths=None, infer_nrows=100, **kwds)\n--\n\n"
          "Reads fixed-width text: the columns become CSV text that read_csv reads with the other keywords."),
      function_record<read_clipboard_entry>(
          "read_clipboard",
          "read_clipboard(sep=\"\\\\s+\", **kwargs)\n--\n\n"
          "Reads the clipboard's text as a tab-separated table."),
  }};
  return table;
}

}  // namespace qv::py
