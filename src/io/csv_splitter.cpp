#include "io/csv_splitter.h"

#include "types/error.h"

namespace qv::io {

std::string_view CsvRecord::field(std::size_t) const { QV_PANIC("unbuilt reader step"); }
std::string_view CsvRecord::field_or_empty(std::size_t) const { QV_PANIC("unbuilt reader step"); }
CsvRecordSplitter::CsvRecordSplitter(std::string_view input, CsvDialect dialect) : input_(input), dialect_(dialect) {}
bool CsvRecordSplitter::next(CsvRecord&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
