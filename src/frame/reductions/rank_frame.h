// Ranks of a DataFrame down each column or across each row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Every column ranked on its own, column-parallel for large frames; the first error in
// column order ends the call. The frame's rows, labels and metadata are kept.
DataFrame frame_rank_columns(const DataFrame& frame, std::string_view method, bool ascending,
                             std::string_view na_option, bool pct);
// The ranks of the column at `position`.
Column rank_column_at(const DataFrame& frame, std::string_view method, bool ascending, std::string_view na_option,
                      bool pct, std::uint64_t position);
// rank_column_at for every position in order.
std::vector<Column> collect_ranked_columns(const DataFrame& frame, std::string_view method, bool ascending,
                                           std::string_view na_option, bool pct);

// Every row ranked across the columns. A frame of all-valid Float64 and Int64 columns
// without NaN, ranked by "average", "min", "max" or "first" without pct, is counted
// directly (in row chunks from 50,000 rows); every other frame ranks row by row.
DataFrame frame_rank_rows(const DataFrame& frame, std::string_view method, bool ascending, std::string_view na_option,
                          bool pct);
// The dense ranks of rows [start, end) into out[j][r], one full-length list per column;
// chunks of one call write disjoint rows.
void dense_rank_rows_chunk(std::span<const std::span<const double>> columns, bool ascending, std::string_view method,
                           std::uint64_t start, std::uint64_t end, std::span<std::vector<double>> out);

}  // namespace qv::frame
