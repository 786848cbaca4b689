// Row orders of a DataFrame: by column values, by row labels, by MultiIndex levels,
// and the n smallest rows. Every order is stable; missing values and labels go where
// na_position puts them, whatever the direction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

enum class NaPosition : std::uint8_t { Last = 0, First = 1 };

// Row positions ordered by the named columns (the first most significant), one
// direction per name. A name that is no column is a KeyError "column '{}' not found".
std::vector<std::uint64_t> frame_sort_positions(const DataFrame& frame, std::span<const std::string> names,
                                                std::span<const bool> ascending, NaPosition na_position);
DataFrame frame_sort_by_columns(const DataFrame& frame, std::span<const std::string> names,
                                std::span<const bool> ascending, NaPosition na_position);

// Positions that order the labels of a flat index.
std::vector<std::uint64_t> index_sort_positions(const Index& index, bool ascending, NaPosition na_position);
// Positions that order the rows of a MultiIndex by the given levels (each with its
// direction), then, with sort_remaining, by the other levels in level order (ascending
// by the first direction).
std::vector<std::uint64_t> multiindex_sort_positions(const MultiIndex& mi, std::span<const std::uint64_t> levels,
                                                     std::span<const bool> ascending, bool sort_remaining,
                                                     NaPosition na_position);
// Rows ordered by the row labels (the row MultiIndex when there is one, all levels).
DataFrame frame_sort_index(const DataFrame& frame, bool ascending, NaPosition na_position);
// Columns ordered by their labels.
DataFrame frame_sort_columns(const DataFrame& frame, bool ascending);
// Rows 0..n-1 as a fresh range index.
DataFrame frame_reset_index_default(DataFrame frame);

// The n rows holding the smallest values of one column, ascending, missing values left
// out; ties keep row order. FrameError "column '{}' not found" for a missing column.
DataFrame frame_nsmallest_first(const DataFrame& frame, std::uint64_t n, std::string_view name);
// The same under keep "first", "last" (ties in reverse row order) or "all" (every row tied
// with the n-th is kept); another keep is "nsmallest_keep: invalid keep='{}', must be
// 'first', 'last', or 'all'", a missing column "nsmallest_keep: column '{}' not found".
DataFrame frame_nsmallest_keep(const DataFrame& frame, std::uint64_t n, std::string_view name,
                               std::string_view keep);
// The first n rows of the stable sort by all the names, descending for order 0 and
// ascending for order 1, missing values last.
DataFrame frame_n_extreme(const DataFrame& frame, std::uint64_t n, std::span<const std::string> names,
                          std::uint8_t order);
// frame_n_extreme ascending.
DataFrame frame_nsmallest_columns(const DataFrame& frame, std::uint64_t n, std::span<const std::string> names);

}  // namespace qv::frame
