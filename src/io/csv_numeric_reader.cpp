#include "io/csv_fast_readers.h"

#include "types/error.h"

namespace qv::io {

NumericAccumulator NumericAccumulator::with_capacity(std::size_t) { QV_PANIC("unbuilt reader step"); }
void NumericAccumulator::push_int(std::int64_t) { QV_PANIC("unbuilt reader step"); }
void NumericAccumulator::push_float(double) { QV_PANIC("unbuilt reader step"); }
std::optional<frame::DataFrame> read_csv_numeric(std::string_view, const std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
std::optional<frame::DataFrame> read_csv_numeric_records(std::string_view, const std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
bool push_numeric_field(NumericAccumulator&, std::string_view) { QV_PANIC("unbuilt reader step"); }
std::optional<std::int64_t> parse_i64_strict(std::string_view) { QV_PANIC("unbuilt reader step"); }
void set_csv_parallel_min_bytes_for_tests(std::uint64_t) { QV_PANIC("unbuilt reader step"); }
std::uint64_t csv_parallel_min_bytes() { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
