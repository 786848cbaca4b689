// Rows of a Series picked by labels, masks, another Series, label slices and position
// runs. Results keep the source's name, index name and time zone and its dtype (values
// are gathered or sliced, never rebuilt from scalars).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// The values as labels, in order; the plain Null fails with "set_index does not support
// missing label values".
std::vector<types::IndexLabel> scalars_to_labels(std::span<const types::Scalar> values);

// The rows of the labels in list order; a label repeated in the index gives all its
// rows. CompatibilityRejected (KeyError) "loc label not found: {}" naming the first
// absent label.
Series series_loc_labels(const Series& series, std::span<const types::IndexLabel> labels);

// The rows where the mask is set (one byte per row, nonzero = true).
// "boolean index has wrong length: {} instead of {}" when the lengths differ.
Series series_filter_mask(const Series& series, std::span<const std::uint8_t> mask);
// The same rows through plain 64-bit buffers, for all-valid Int64 or Float64 values on
// an Int64 index; none when that does not apply. Never fails.
std::optional<Series> series_filter_mask_dense(const Series& series, std::span<const std::uint8_t> mask);

// A key of labels (any value neither Bool nor the plain Null) selects by label; a
// boolean key selects its true rows, aligned on the Series' labels when the indexes
// differ (a label the key lacks, or a missing key value, selects nothing).
Series series_select_by_series(const Series& series, const Series& key);

// Rows from the start label through the stop label (both included, absent = open).
Series series_loc_slice(const Series& series, const std::optional<types::IndexLabel>& start,
                        const std::optional<types::IndexLabel>& stop);
std::vector<std::uint64_t> series_loc_slice_positions(const Series& series,
                                                      const std::optional<types::IndexLabel>& start,
                                                      const std::optional<types::IndexLabel>& stop);

// Rows [start, stop) under Python's slice rules for a step of 1; shares the buffers.
Series series_slice_range(const Series& series, std::optional<std::int64_t> start, std::optional<std::int64_t> stop);

// Rows start, start + step, ... (count of them). "iloc slice of {count} rows from
// {start} by {step} out of bounds for length {rows}" for a zero step or a run leaving
// the rows. The index frequency is scaled by the step.
Series series_slice_positions(const Series& series, std::uint64_t start, std::int64_t step, std::uint64_t count);

}  // namespace qv::frame
