// read_excel, read_html, read_xml, read_parquet, read_feather and read_orc.
#include "python/readers/reader_functions.h"

#include "types/error.h"

namespace qv::py {

std::span<const PyMethodDef> format_reader_function_defs() { return {}; }

}  // namespace qv::py
