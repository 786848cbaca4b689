// idxmax and idxmin of a DataFrame: per column the row label of the first extreme, per
// row the label of the column holding it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// axis 0: one answer per selected column, indexed by the columns' typed labels; axis 1:
// one answer per row, the typed label of the winning column. numeric_only keeps Bool,
// Int64 and Float64 columns and their nullable kinds. Throws FrameError.
Series frame_idxmax(const DataFrame& frame, std::uint64_t axis, bool skipna, bool numeric_only);
Series frame_idxmin(const DataFrame& frame, std::uint64_t axis, bool skipna, bool numeric_only);
Series frame_arg_extreme(const DataFrame& frame, bool want_max, std::uint64_t axis, bool skipna, bool numeric_only);

// Null answers become Float64 NaN and Int64 answers their Float64 value, in place.
void promote_int_results_to_float(std::vector<types::Scalar>& answers);

// The row label at the first greatest (least) value of the series: CompatibilityRejected
// "attempt to get argmax of an empty sequence" when it is empty; none when skipna is
// false and a value is missing, or when no value takes part. Texts compare bytewise,
// durations and datetimes by nanoseconds, other values as numbers (Bool as 0/1); a
// value of another kind fails as a number conversion does.
std::optional<types::IndexLabel> series_idxmax_label(const Series& series, bool skipna);
std::optional<types::IndexLabel> series_idxmin_label(const Series& series, bool skipna);

}  // namespace qv::frame
