// The most frequent values of one Series, and the order in which modes are listed.
#pragma once

#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// Every value reaching the highest count, sorted by mode_value_less, labelled 0, 1, ...
// and named as the source. Missing values are left out when `dropna` is true; else a
// NaN and a Null of kind NaN are one value and NaTs are one value.
Series series_mode(const Series& series, bool dropna);

// a before b: NaN as Null(NaN), -0.0 as 0.0, NaT as Null(NaT); missing values after
// every other value, as Null, NaN, NaT; an incomparable pair is not less either way.
bool mode_value_less(const types::Scalar& a, const types::Scalar& b);

}  // namespace qv::frame
