// read_csv and read_table: argument conversion and the choice between a frame and a reader.
#include "python/readers/read_csv_args.h"

#include "types/error.h"
#include "python/readers/reader_functions.h"

namespace qv::py {

std::span<const PyMethodDef> csv_reader_function_defs() { return {}; }

}  // namespace qv::py
