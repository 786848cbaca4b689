// The dtype argument of read_csv: the engine map, casts, categoricals and re-reads.
#include "python/readers/csv_read_plan.h"

#include "types/error.h"

namespace qv::py {

void classify_csv_dtype(nb::handle, io::CsvReadOptions&, CsvDtypePlan&) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame apply_csv_rereads(frame::DataFrame, std::string_view, const io::CsvReadOptions&, CsvDtypePlan&, nb::handle) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame apply_csv_casts(frame::DataFrame, const CsvDtypePlan&) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame apply_csv_categoricals(frame::DataFrame, const CsvDtypePlan&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
