// Correlation of a frame with another frame or a series, label by label, and the
// choice of the two-series correlation by method name.
#pragma once

#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// The correlation of two series aligned on their index, by method: "pearson",
// "kendall" or "spearman", compared byte for byte; nullptr for any other text.
using SeriesCorrFn = double (*)(const frame::Series&, const frame::Series&);
SeriesCorrFn series_corr_function(std::string_view method);

// DataFrame.corrwith: checks the method ("unsupported correlation method: '{}'"), the
// axis, then `other` (a Series or a DataFrame); returns an unnamed Float64 series with
// one correlation per column (axis 0) or row (axis 1). `axis` may be an invalid handle
// (not given); `method` none means "pearson". Raises Python exceptions.
frame::Series frame_corrwith(const frame::DataFrame& frame, nb::handle other, nb::handle axis, bool drop,
                             std::optional<std::string_view> method, bool numeric_only);

}  // namespace qv::py
