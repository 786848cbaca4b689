// Random draws of rows inside every group, reproducible from one numpy generator.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "python/groupby/group_listing.h"
#include "python/indexing/sample_args.h"
#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// How many rows to draw from each group: n rows, a fraction of the group, or one.
struct SampleOptions {
  std::optional<std::int64_t> n;
  std::optional<double> frac;
  bool replace = false;
};

// The positions drawn inside one group of `size` rows, in draw order, by `generator`'s
// `choice`; `weights` (when given) has one entry per member of the group.
std::vector<std::uint64_t> sample_group_positions(std::uint64_t size, const SampleOptions& options,
                                                  const SampleWeights* weights, nb::handle numpy,
                                                  nb::handle generator);

// The frame rows drawn, group after group in group order, every group drawn by the same
// generator so that a seed reproduces the whole draw. `weights`: one per frame row, or null.
// `random_state`: invalid handle or None for numpy's process-wide generator, an object with
// `choice`, or a seed for numpy.random.RandomState.
std::vector<std::uint64_t> grouped_sample_rows(const std::vector<GroupEntry>& groups, std::uint64_t row_count,
                                               const SampleOptions& options, const SampleWeights* weights,
                                               nb::handle random_state);

// The inner operation of DataFrameGroupBy.sample (`weights`: invalid handle when not given).
frame::DataFrame grouped_sample(const PyDataFrameGroupBy& state, const SampleOptions& options, nb::handle weights,
                                nb::handle random_state);

}  // namespace qv::py
