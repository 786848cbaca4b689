// Calendar frequency bins: weeks ending on Sunday, business days, and month-start and
// month-end bins with their quarter and year forms. Day numbers count days since
// 1970-01-01; a month_ordinal is year * 12 + month - 1.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frame/groupby/frequency_bins.h"
#include "types/index_label.h"

namespace qv::frame {

// The month of a label: a text cut at its first "T" and first blank, split on "-",
// year and month read as signed decimals (further parts ignored; a month outside 1-12
// has none); the month holding a Datetime64 instant or a Period's first instant.
std::optional<std::int64_t> label_to_month_ordinal(const types::IndexLabel& label);

// "W": bins of `bin_days` (7 × n) days, each ending on a Sunday.
FrequencyBinning weekly_bins(std::span<const types::IndexLabel> labels, std::int64_t bin_days,
                             std::optional<std::string_view> closed, std::optional<std::string_view> label);
// "B": one bin per weekday; weekend rows join the Friday before.
FrequencyBinning business_day_bins(std::span<const types::IndexLabel> labels);
// "MS", "QS", "YS"/"AS": bins of `bin_months` months from the first row's month,
// quarter or year start (`unit_months` 1, 3 or 12).
FrequencyBinning month_start_bins(std::span<const types::IndexLabel> labels, std::int64_t unit_months,
                                  std::int64_t bin_months);
// "M"/"ME", "Q"/"QE", "A"/"Y"/"YE": bins of `bin_months` months ending on the last day
// of a month, quarter or year (`unit_months` 1, 3 or 12).
FrequencyBinning month_end_bins(std::span<const types::IndexLabel> labels, std::int64_t unit_months,
                                std::int64_t bin_months, std::optional<std::string_view> closed,
                                std::optional<std::string_view> label);

}  // namespace qv::frame
