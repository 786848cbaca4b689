// argmax, argmin, idxmax and idxmin of Series and DataFrame: argument checks, the refusal of
// all-missing datetime data, the typed or Python-comparison search, and the deprecation
// warnings and placeholders of an all-missing search.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/multi_index.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// numpy.int64 position, or the int -1 after the FutureWarning. `axis`: invalid when not given.
nb::object series_arg_extreme(const frame::Series& series, nb::handle axis, bool skipna, bool want_max);
// ValueError "attempt to get argmax of an empty sequence" for a temporal series with rows
// and no present value under skipna.
void check_temporal_arg_extreme(const frame::Series& series, bool skipna, bool want_max);
// The label, or float NaN after the FutureWarning.
nb::object series_label_extreme(const frame::Series& series, nb::handle axis, bool skipna, bool want_max);
// The label at a row position; none past the end.
std::optional<types::IndexLabel> index_label_at(const frame::Series& series, std::uint64_t position);
nb::object frame_label_extreme(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                               bool want_max);
// Row answers over MultiIndex columns: the tuple of the winning column's levels.
frame::Series frame_row_extreme_by_tuple(const frame::DataFrame& frame, const index::MultiIndex& columns,
                                         bool want_max, bool skipna, bool numeric_only);
// One FutureWarning when the result holds a missing label.
frame::Series warn_frame_extreme_missing(frame::Series result, std::string_view name);

}  // namespace qv::py
