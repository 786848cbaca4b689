// The keyword steps of read_csv, in their fixed order.
#include "python/readers/read_csv_args.h"

#include "types/error.h"

namespace qv::py {

frame::DataFrame read_csv_options(nb::handle, char, ReadCsvArgs&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
