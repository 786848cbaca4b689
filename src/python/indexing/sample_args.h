// The two steps of sample shared by Series, DataFrame and the groupby classes: the weights
// of the sampled axis, and the positions numpy's generator draws.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/index.h"

namespace qv::py {

namespace nb = nanobind;

// One optional weight per item of the sampled axis, in axis order; an absent weight counts
// as 0 once validated.
using SampleWeights = std::vector<std::optional<double>>;

// `weights` as one weight per label of `axis`: a text names a column of `frame` (KeyError
// "String passed to weights not a valid column" without one), a Series is reindexed to the
// axis labels, anything else is iterated. Missing and non-numeric values give absent weights.
SampleWeights sample_weights(nb::handle weights, const index::Index& axis, const frame::DataFrame* frame);

// The size a frac gives over `items` items: frac * items rounded half to even, negative and
// NaN as 0, saturating at the top of the unsigned range.
std::uint64_t sample_size_of_frac(double frac, std::uint64_t items);

// The positions drawn from `items` items (0 .. items-1, in draw order) after the checks of
// n, frac, replace and the weights; `random_state` (an invalid handle or None for numpy's
// global generator) is an object with `choice` or a seed for numpy.random.RandomState.
std::vector<std::int64_t> sample_positions(std::uint64_t items, std::optional<std::int64_t> n,
                                           std::optional<double> frac, bool replace,
                                           const std::optional<SampleWeights>& weights, nb::handle random_state);

}  // namespace qv::py
