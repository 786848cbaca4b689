// Small kernels over labels and values: label hashing for label-keyed tables, interval
// lookup, the level labels of a MultiIndex, index names from texts, and the number and
// text conversions of to_numeric and to_datetime.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/model/label_hash.h"
#include "index/index.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// Feeds a label to the hasher: 1 and 1.0 alike, every NaN alike, -0.0 as 0.0, a period
// with its frequency.
inline void index_label_hash(const types::IndexLabel& label, KeyHasher& hasher) { label_hash(label, hasher); }

// Positions (first_position + i) of the intervals [left[i], right[i]] under `closed` that
// contain the point, ascending; none for a NaN point. The bound runs have one length.
std::vector<std::uint64_t> interval_positions_containing(std::span<const double> left, std::span<const double> right,
                                                         types::IntervalClosed closed, std::uint64_t first_position,
                                                         double point);

// The labels of levels first_level .. end_level (excluded), one vector per level; the
// first level that cannot be read gives its error.
std::vector<std::vector<types::IndexLabel>> multiindex_level_label_lists(const index::MultiIndex& mi,
                                                                         std::uint64_t first_level,
                                                                         std::uint64_t end_level);

// A copy of the index named by the text alone, or unnamed without one.
index::Index index_with_name_text(const index::Index& index, const std::optional<std::string>& name);

// The present values as floats, in order: numbers (Bool as 0 or 1) as they are, any
// other present value as NaN; missing values are skipped.
std::vector<double> numbers_of_present_values(std::span<const types::Scalar> values);

// One value per value: an Int64 as its decimal text, a finite Float64 within the int64
// range as the decimal text of its value truncated toward zero, anything else (a float
// beyond that range included) as the plain missing value.
std::vector<types::Scalar> numbers_as_decimal_text(std::span<const types::Scalar> values);

}  // namespace qv::frame
