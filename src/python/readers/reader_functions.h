// The reader module functions, one list per family, installed by the module body.
#pragma once

#include <Python.h>

#include <span>

namespace qv::py {

std::span<const PyMethodDef> csv_reader_function_defs();     // read_csv, read_table
std::span<const PyMethodDef> json_reader_function_defs();    // read_json, read_jsonl, to_datetime
std::span<const PyMethodDef> record_reader_function_defs();  // json_normalize, read_sql*, read_pickle, to_pickle
std::span<const PyMethodDef> format_reader_function_defs();  // read_excel, read_html, read_xml, read_parquet, ...
std::span<const PyMethodDef> other_reader_function_defs();   // read_gbq, read_hdf, read_stata, read_sas, ...

}  // namespace qv::py
