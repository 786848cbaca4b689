// read_excel, read_html, read_xml, read_parquet, read_feather and read_orc.
#include <array>

#include "python/module/module_add.h"
#include "python/readers/reader_functions.h"

namespace qv::py {

// The bodies, one file per family.
nb::object read_excel_function(nb::handle args, nb::handle kwargs);
nb::object read_html_function(nb::handle args, nb::handle kwargs);
nb::object read_xml_function(nb::handle args, nb::handle kwargs);
nb::object read_parquet_function(nb::handle args, nb::handle kwargs);
nb::object read_feather_function(nb::handle args, nb::handle kwargs);
nb::object read_orc_function(nb::handle args, nb::handle kwargs);

std::span<const PyMethodDef> format_reader_function_defs() {
  static const std::array<PyMethodDef, 6> table{{
      function_record<read_excel_function>(
          "read_excel",
          "read_excel(io, sheet_name=0, header=0, names=None, index_col=None, usecols=None, skiprows=None, "
          "dtype=None, nrows=None, **kwargs)\n--\n\n"
          "Reads a workbook sheet into a DataFrame, or every sheet into a dict when sheet_name is None."),
      function_record<read_html_function>(
          "read_html",
          "read_html(io, match=\".+\", flavor=None, header=None, index_col=None, skiprows=None, attrs=None, "
          "parse_dates=False, thousands=\",\", encoding=None, decimal=\".\", converters=None, na_values=None, "
          "keep_default_na=True, displayed_only=True, extract_links=None, storage_options=None)\n--\n\n"
          "Reads every table of an HTML document into a list of DataFrames."),
      function_record<read_xml_function>(
          "read_xml",
          "read_xml(path_or_buffer, xpath=\"./*\", namespaces=None, elems_only=False, attrs_only=False, "
          "names=None, dtype=None, converters=None, parse_dates=None, encoding=\"utf-8\", parser=\"etree\", "
          "stylesheet=None, iterparse=None, compression=\"infer\", storage_options=None, "
          "dtype_backend=None)\n--\n\n"
          "Reads the repeated elements of an XML document into a DataFrame, one row per element."),
      function_record<read_parquet_function>(
          "read_parquet",
          "read_parquet(path, engine=\"auto\", columns=None, storage_options=None, filters=None, "
          "**kwargs)\n--\n\n"
          "Reads a Parquet file into a DataFrame."),
      function_record<read_feather_function>(
          "read_feather",
          "read_feather(path, columns=None, use_threads=True, storage_options=None)\n--\n\n"
          "Reads a Feather file into a DataFrame."),
      function_record<read_orc_function>(
          "read_orc",
          "read_orc(path, columns=None, dtype_backend=None, filesystem=None, **kwargs)\n--\n\n"
          "Reads an ORC file (not available in this build)."),
  }};
  return table;
}

}  // namespace qv::py
