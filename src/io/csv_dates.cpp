#include "io/csv_dates.h"

#include "types/error.h"

namespace qv::io {

std::vector<bool> date_column_flags(const std::vector<std::string>&, const CsvReadOptions&) { QV_PANIC("unbuilt reader step"); }
void check_parse_dates_present(const std::vector<std::string>&, const std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
void convert_date_columns(const std::vector<std::string>&, std::vector<CsvColumnCells>&, const std::vector<bool>&,
                          const CsvReadOptions&, const CsvTextSets&) { QV_PANIC("unbuilt reader step"); }
std::optional<std::vector<types::Scalar>> scalars_to_datetimes(const std::vector<types::Scalar>&) { QV_PANIC("unbuilt reader step"); }
std::optional<std::int64_t> parse_iso_datetime_ns(std::string_view) { QV_PANIC("unbuilt reader step"); }
bool is_valid_ymd(std::int64_t, std::int64_t, std::int64_t) { QV_PANIC("unbuilt reader step"); }
std::int64_t days_from_civil(std::int64_t, std::int64_t, std::int64_t) { QV_PANIC("unbuilt reader step"); }
void check_date_groups_present(const std::vector<std::string>&, const std::vector<std::vector<std::string>>&) { QV_PANIC("unbuilt reader step"); }
void combine_date_groups(std::vector<std::string>&, std::vector<CsvColumnCells>&, std::vector<bool>&,
                         const CsvReadOptions&) { QV_PANIC("unbuilt reader step"); }
void combine_named_date_groups(std::vector<std::string>&, std::vector<CsvColumnCells>&, std::vector<bool>&,
                               const CsvReadOptions&) { QV_PANIC("unbuilt reader step"); }
std::optional<columnar::Column> parse_dates_column(const CsvReadOptions&, const std::string&,
                                                   const std::vector<types::Scalar>&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
