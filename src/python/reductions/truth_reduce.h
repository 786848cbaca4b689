// all and any of Series and DataFrame: argument checks, the datetime deprecation, the
// skipna=False truth of missing values and the three-valued answer of nullable data.
#pragma once

#include <cstdint>
#include <string_view>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

enum class MaskedTruth : std::uint8_t { NotMasked, Decided, Undecided };

// Whether a masked column holds a value that settles all (a false one) or any (a true
// one); NotMasked for every other dtype.
MaskedTruth masked_truth_decided(const columnar::Column& column, bool is_all);
// Python's truth of row `row` of `column` (a missing row as None, NaN or NaT).
bool python_truth_at(const columnar::Column& column, std::uint64_t row);
// A missing value anywhere, a NaN float included.
bool column_has_missing(const columnar::Column& column);
// The FutureWarning of truth reductions over datetimes; raises when filtered into an error.
void warn_datetime_truth(std::string_view name);

// numpy.bool_ or NA. `axis` and `kwargs` may be invalid handles (not given).
nb::object reduce_series_truth(const frame::Series& series, bool is_all, nb::handle axis, bool skipna,
                               nb::handle kwargs);
// A new Series object, or for axis=None whatever the all-values reduction answers.
nb::object reduce_frame_truth(const frame::DataFrame& frame, bool is_all, nb::handle axis, bool bool_only,
                              bool skipna, nb::handle kwargs);
frame::Series frame_truth_reduce(const frame::DataFrame& frame, bool is_all, bool along_rows, bool bool_only,
                                 bool skipna);

}  // namespace qv::py
