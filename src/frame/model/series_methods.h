// Small Series operations behind the Python methods: one value, pop, equality, repeat,
// label prefixes and byte counts.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/model/series.h"
#include "index/uniqueness.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// The only value; CompatibilityRejected "item() requires exactly 1 element, got {}".
types::Scalar series_item(const Series& series);
// The values in row order; categorical rows as their categories, a code outside the
// category list as a NaN.
std::vector<types::Scalar> series_ravel_values(const Series& series);
// The Series without the one row of `label`, and that row's value; CompatibilityRejected
// (KeyError) "pop: label {} not found in index" when the label is absent or repeated.
std::pair<Series, types::Scalar> series_pop(const Series& series, const types::IndexLabel& label);
// Same labels pairwise and same values pairwise, any missing value equal to any other;
// dtypes and names ignored.
bool series_equals(const Series& a, const Series& b);
// Every row `count` times in place; the caller has checked the count.
Series series_repeat(const Series& series, std::uint64_t count);
// Text labels: the prefix before, or the suffix after, each label's text.
Series series_add_prefix(const Series& series, std::string_view prefix);
Series series_add_suffix(const Series& series, std::string_view suffix);
// Value bytes plus label bytes: 8 per label for a range, else 1 per Bool label and 8 for
// any other.
std::uint64_t series_total_bytes(const Series& series);

}  // namespace qv::frame
