// read_json and read_jsonl.
#include "python/readers/reader_functions.h"

#include "types/error.h"

namespace qv::py {

std::span<const PyMethodDef> json_reader_function_defs() { return {}; }

}  // namespace qv::py
