// Row-preserving transforms of a grouped frame: running totals and extremes, differences,
// fills, shifts, ranks, per-row group values and percentage changes. Each gives the value
// columns (the grouped frame's columns that are not key columns, in column order) under the
// grouped frame's row index, one row per row of the frame.
//
// Only the dtype check of the cumulative operations runs today; past it every operation
// refuses with NotImplementedError "groupby transform '<name>' is not available yet".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/groupby/group_keys.h"
#include "frame/model/data_frame.h"

namespace qv::frame {

// Checks the value columns in column order and refuses the first one the operation cannot
// accumulate (CompatibilityRejected): a text column for every operation, "function is not
// implemented for this dtype: [how-><operation>,dtype->object]" (NotImplementedError); a
// datetime column, any zone, for "cumsum" and "cumprod" only, "datetime64 type does not
// support <operation> operations" (TypeError).
void check_cumulative_dtypes(const FrameGrouping& grouping, std::string_view operation);

// The running sum, product, minimum or maximum of every value column within each row's
// group, in row order. check_cumulative_dtypes runs first.
DataFrame groupby_cumsum(const FrameGrouping& grouping);
DataFrame groupby_cumprod(const FrameGrouping& grouping);
DataFrame groupby_cummin(const FrameGrouping& grouping);
DataFrame groupby_cummax(const FrameGrouping& grouping);

// Each value minus the value `periods` rows earlier in its group; `periods` below 2^31.
DataFrame groupby_diff(const FrameGrouping& grouping, std::uint32_t periods);
// Missing values take the last earlier (ffill) or next later (bfill) value of the group;
// a limit bounds the fills.
DataFrame groupby_ffill(const FrameGrouping& grouping, std::optional<std::uint64_t> limit);
DataFrame groupby_bfill(const FrameGrouping& grouping, std::optional<std::uint64_t> limit);
// Each row takes the value `periods` places earlier (later when negative) in its group.
DataFrame groupby_shift(const FrameGrouping& grouping, std::int32_t periods);
// Ranks within each group; method and na_option are checked again here.
DataFrame groupby_rank(const FrameGrouping& grouping, std::string_view method, bool ascending,
                       std::string_view na_option, bool pct);
// Every row holds its group's value of the named reduction.
DataFrame groupby_transform_by_name(const FrameGrouping& grouping, std::string_view name);
// The relative change against the value `periods` rows earlier (later when negative) in the
// group, after filling missing values within the group by `fill_method` up to `limit`.
DataFrame groupby_pct_change(const FrameGrouping& grouping, std::int32_t periods,
                             std::optional<std::string_view> fill_method, std::optional<std::uint64_t> limit);

}  // namespace qv::frame
