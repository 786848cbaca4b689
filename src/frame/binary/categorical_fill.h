// Filling missing values with a scalar while respecting categories, and casting a
// Series to the categorical dtype.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// Every missing value replaced by `value`; a categorical column accepts only one of its
// categories ("Cannot setitem on a Categorical with a new category ({}), set the
// categories first").
Column column_fillna_scalar(const Column& column, const types::Scalar& value);

}  // namespace qv::frame
