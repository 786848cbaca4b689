// Filling missing values with a scalar while respecting categories, and casting a
// Series to the categorical dtype.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// Every missing value replaced by `value`; a categorical column accepts only one of its
// categories ("Cannot setitem on a Categorical with a new category ({}), set the
// categories first").
Column column_fillna_scalar(const Column& column, const types::Scalar& value);

// A categorical Series (empty name) over `index` with one code per row (-1 missing).
// Codes outside -1 .. categories - 1 are refused, never read as missing.
Series series_from_categorical_codes(Index index, std::span<const std::int64_t> codes,
                                     std::vector<types::Scalar> categories, bool ordered);

// The Series cast to the categorical dtype: distinct values as unordered categories,
// sorted when they are mutually comparable (numbers by value, texts by bytes, booleans,
// instants, durations), else in order of first appearance.
Series series_to_categorical(const Index& index, const LabelName& name, const Column& values);

}  // namespace qv::frame
