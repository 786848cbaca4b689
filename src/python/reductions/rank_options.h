// Rank of a Series or a DataFrame after the checks of the Python methods.
#pragma once

#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// The options as the methods read them: `axis` an invalid handle when not given (or
// None); `method` and `na_option` none when given as None.
struct RankRequest {
  nb::handle axis;
  std::optional<std::string_view> method;
  bool numeric_only = false;
  std::optional<std::string_view> na_option;
  bool ascending = true;
  bool pct = false;
};

// Checks, in order: the axis (index only), na_option, method, then numeric_only against
// the series' dtype. Raises Python exceptions.
frame::Series series_rank_with_options(const frame::Series& series, const RankRequest& request);
// Checks the axis, na_option and method; under numeric_only only the Int64, Float64 and
// Bool columns (nullable forms too) are ranked. Axis 1 ranks each row.
frame::DataFrame frame_rank(const frame::DataFrame& frame, const RankRequest& request);

}  // namespace qv::py
