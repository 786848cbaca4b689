// The cells of a pivot table: one aggregate of a value column per (row group, column group).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

enum class PivotAgg : std::uint8_t { Mean, Sum, Count, Min, Max, Median, Size };

// The aggregate by its name; none for a name not offered.
std::optional<PivotAgg> pivot_agg_from_name(std::string_view name);

// Cell (r, c) of the result: the aggregate of the present values of `values` over the rows
// whose row group is r and column group is c; NaN when no row reached it. Rows with a
// negative group are left out. Returned column by column.
std::vector<std::vector<double>> pivot_cells(const Column& values, std::span<const std::int64_t> row_group,
                                             std::uint64_t row_groups, std::span<const std::int64_t> col_group,
                                             std::uint64_t col_groups, PivotAgg agg);

}  // namespace qv::frame
