// json_normalize, the SQL readers and the pickle functions.
#include "python/readers/reader_functions.h"

#include "types/error.h"

namespace qv::py {

std::span<const PyMethodDef> record_reader_function_defs() { return {}; }

}  // namespace qv::py
