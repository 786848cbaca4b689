// The refused readers, read_stata, read_sas, read_spss, read_fwf and read_clipboard.
#include "python/readers/reader_functions.h"

#include "types/error.h"

namespace qv::py {

std::span<const PyMethodDef> other_reader_function_defs() { return {}; }

}  // namespace qv::py
