// TextFileReader: a source read once and parsed chunk by chunk.
#include "python/readers/read_csv_args.h"

#include "types/error.h"

namespace qv::py {

nb::object open_text_file_reader(nb::handle, char, ReadCsvArgs&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
