// Row-wise idxmax and idxmin: the label of the column holding each row's first
// greatest (least) value, missing values skipped.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// No column for a row: it had no value to compare.
inline constexpr std::int64_t kNoBestColumn = -1;

// Dense way when every column is an all-valid Float64 or Int64 column (row chunks from
// 50,000 rows), the duration way when every column is Timedelta64, else a numeric scan
// (Bool as 0/1, texts and other kinds never win). Answers are the columns' typed labels
// over a copy of the row index; a row without a value answers NaN.
Series frame_row_idxmax(const DataFrame& frame);
Series frame_row_idxmin(const DataFrame& frame);

// The first position of each row's greatest (least) non-NaN value among `columns`,
// rows [start, end) into best[r]; kNoBestColumn for a row of NaN only.
void dense_row_idxmax_chunk(std::span<const std::span<const double>> columns, std::uint64_t start, std::uint64_t end,
                            std::span<std::int64_t> best);
void dense_row_idxmin_chunk(std::span<const std::span<const double>> columns, std::uint64_t start, std::uint64_t end,
                            std::span<std::int64_t> best);


// The answer column of a row-wise arg extreme: labels[best[r]], NaN for kNoBestColumn.
// All-text or all-integer labels without a missing answer build their typed column
// directly.
Column column_of_best_labels(std::span<const types::IndexLabel> labels, std::span<const std::int64_t> best);

}  // namespace qv::frame
