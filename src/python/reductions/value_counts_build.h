// value_counts of Series and DataFrame: the bins route, the place of the missing entry of
// nullable data, the result dtype and the shape of the result index.
#pragma once

#include <optional>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/series.h"
#include "index/multi_index.h"

namespace qv::py {

namespace nb = nanobind;

// `bins`: invalid or None when not given. Python and engine errors are raised.
frame::Series value_counts_series(const frame::Series& series, bool normalize, bool sort, bool ascending,
                                  nb::handle bins, bool dropna);
// A new Series object; `subset` invalid or None for every column.
nb::object value_counts_frame(nb::handle frame_obj, nb::handle subset, bool normalize, bool sort, bool ascending,
                              bool dropna);
// The MultiIndex of a counted result when the counted values are tuples; none otherwise.
std::optional<index::MultiIndex> make_result_multiindex(const frame::Series& result, const columnar::Column& counted);

}  // namespace qv::py
