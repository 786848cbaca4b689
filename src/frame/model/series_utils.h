// Small operations on a Series used across the engine: dtype, count, monotonicity,
// uniqueness, and builders that make a new Series from a template Series.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame/model/series.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// Sparse before Categorical before the values' own dtype.
types::DType series_dtype(const Series& series);
std::string series_dtype_name(const Series& series);
std::span<const types::Scalar> series_values(const Series& series);
std::uint64_t series_count(const Series& series);
// Non-strict; any missing value among two or more makes both false.
bool series_is_monotonic_increasing(const Series& series);
bool series_is_monotonic_decreasing(const Series& series);
// At most one missing value, and every other value distinct.
bool series_is_unique(const Series& series);

// Builders: the template is only read; the name is copied.
Series series_with_values(const Series& tmpl, std::vector<types::Scalar> values);
Series series_with_index_and_values(const Series& tmpl, Index index, Column values);
// The template index's name, and its zone when the new labels can take it.
Series series_from_labels_like(const Series& tmpl, std::vector<types::IndexLabel> labels,
                               std::vector<types::Scalar> values);
// The categories the codes designate; a code outside the category list is missing.
Series series_decode_categories(const Series& tmpl);
Series series_apply_categorical_meta(Series series, CategoricalMeta meta);

}  // namespace qv::frame
