// The DataFrame reductions run as an ordered table of steps per operation. Each step
// raises, answers not handled (the next step runs) or answers the finished result; the
// engine step leaves its Series in the call for the finishing steps that follow it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

struct FrameChainCall {
  const frame::DataFrame& frame;
  std::string_view op;   // "prod" for product too
  nb::handle axis_arg;   // invalid when the argument was not given
  bool skipna = true;
  bool numeric_only = false;
  std::uint64_t min_count = 0;
  bool takes_min_count = false;  // whether the Series route gets "min_count"
  nb::handle kwargs;             // extra keywords; invalid when none

  // Filled in by the steps.
  int axis = 0;
  nb::dict series_kwargs;
  std::optional<frame::Series> result;
};

using FrameChainStep = std::optional<nb::object> (*)(FrameChainCall&);

// Checks the extra keywords, runs the steps in order and answers the first result; a
// Series left by the engine step becomes a new Python Series. Engine errors are raised
// as Python exceptions.
nb::object run_frame_chain(std::span<const FrameChainStep> steps, FrameChainCall& call);

// The drivers of DataFrame.sum, prod/product, mean, median, min and max. `axis` is an
// invalid handle when absent.
nb::object reduce_frame_sum(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                            std::uint64_t min_count, nb::handle kwargs);
nb::object reduce_frame_prod(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                             std::uint64_t min_count, nb::handle kwargs);
nb::object reduce_frame_mean(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                             nb::handle kwargs);
nb::object reduce_frame_median(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                               nb::handle kwargs);
nb::object reduce_frame_min(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                            nb::handle kwargs);
nb::object reduce_frame_max(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                            nb::handle kwargs);

}  // namespace qv::py
