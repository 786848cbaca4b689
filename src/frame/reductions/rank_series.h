// Ranking one Series: the text checks and the choice of rank kernel.
#pragma once

#include <string_view>

#include "frame/model/series.h"

namespace qv::frame {

// CompatibilityRejected "rank method '{}' not supported" outside the five methods.
void validate_rank_method(std::string_view method);
// CompatibilityRejected "na_option '{}' not supported" outside keep, top and bottom.
void validate_rank_na_option(std::string_view na_option);

// The Float64 ranks of the series' values over the same index and name: an all-valid
// Int64 column tries the counting kernel, an all-valid NaN-free Float64 column the float
// kernel, everything else goes through scalar keys and the reference kernel.
Series series_rank(const Series& series, std::string_view method, bool ascending, std::string_view na_option,
                   bool pct);

// The ranks of one column's values, as series_rank computes them. A categorical column
// (or one given its categories) ranks by category position; a value outside the
// categories is missing.
Column column_rank(const Column& column, std::string_view method, bool ascending, std::string_view na_option,
                   bool pct, const columnar::CategoricalMeta* categories = nullptr);

}  // namespace qv::frame
