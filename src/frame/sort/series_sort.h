// Series sorts by values and by index labels, and the row gather they rest on.
//
// Numeric and text columns without missing rows go to the column sort kernels;
// categoricals sort by counting; everything else is a stable merge sort of positions,
// so equal values keep their row order in both directions.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "frame/model/series.h"
#include "frame/sort/frame_sort.h"
#include "types/scalar.h"

namespace qv::frame {

// Missing values (Null, NaN, NaT) are equal to each other and go first or last in both
// directions; present values compare by the scalar sort order, reversed when descending.
std::weak_ordering na_aware_scalar_cmp(const types::Scalar& a, const types::Scalar& b, bool ascending,
                                       NaPosition na_position);

// na_position must be "first" or "last"; another text is CompatibilityRejected
// "sort_values: na_position must be 'first' or 'last', got '{}'".
Series series_sort_values(const Series& series, bool ascending, std::string_view na_position);
// The same for index labels ("sort_index: ..." in the message).
Series series_sort_index(const Series& series, bool ascending, std::string_view na_position);
Series series_sort_index_default(const Series& series, bool ascending);

// Rows at the positions (each below the row count, else a qv::Panic): index and values
// taken together; names and categorical and sparse metadata copied.
Series series_rows_at_positions(const Series& series, std::span<const std::uint64_t> positions);
// The gather of a sort: an identity permutation over a range index keeps the range.
Series series_take_sorted(const Series& series, std::span<const std::uint64_t> permutation);
// As series_take_sorted, with the index frequency the permutation leaves.
Series series_take_sorted_keep_freq(const Series& series, std::span<const std::uint64_t> permutation);

}  // namespace qv::frame
