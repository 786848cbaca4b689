// Date columns of the general CSV road: parse_dates, and columns joined from groups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/csv_field_parse.h"
#include "io/csv_read_options.h"

namespace qv::io {

std::vector<bool> date_column_flags(const std::vector<std::string>& names, const CsvReadOptions& options);
void check_parse_dates_present(const std::vector<std::string>& names, const std::vector<std::string>& parse_dates);
void convert_date_columns(const std::vector<std::string>& names, std::vector<CsvColumnCells>& columns,
                          const std::vector<bool>& flags, const CsvReadOptions& options, const CsvTextSets& sets);
// The converted values, or none to leave the column as it is; a failed conversion throws
// IoError of kind Frame.
std::optional<std::vector<types::Scalar>> scalars_to_datetimes(const std::vector<types::Scalar>& values);
std::optional<std::int64_t> parse_iso_datetime_ns(std::string_view text);
bool is_valid_ymd(std::int64_t year, std::int64_t month, std::int64_t day);
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);
void check_date_groups_present(const std::vector<std::string>& names,
                               const std::vector<std::vector<std::string>>& groups);
void combine_date_groups(std::vector<std::string>& names, std::vector<CsvColumnCells>& columns,
                         std::vector<bool>& flags, const CsvReadOptions& options);
void combine_named_date_groups(std::vector<std::string>& names, std::vector<CsvColumnCells>& columns,
                               std::vector<bool>& flags, const CsvReadOptions& options);
// The datetime column of a parse_dates member: none when the name is not one of them or the
// conversion does not succeed.
std::optional<columnar::Column> parse_dates_column(const CsvReadOptions& options, const std::string& name,
                                                   const std::vector<types::Scalar>& values);

}  // namespace qv::io
