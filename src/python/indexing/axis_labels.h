// A whole new set of row labels given as one Python object (set_axis, the index setters,
// set_index with an index-like, reindex to an equal target) as one engine Index, keeping
// levels, name, time zone, frequency and categories.
#pragma once

#include <optional>

#include <nanobind/nanobind.h>

#include "index/index.h"
#include "index/label_name.h"

namespace qv::py {

namespace nb = nanobind;

// A str is refused (never split into characters); a MultiIndex keeps its levels; a plain
// Index is copied as it is; an ndarray goes by its dtype; a Series gives its values;
// anything else is converted label by label.
index::Index index_from_axis_labels(nb::handle labels);
// The name only when it is a str.
std::optional<index::LabelName> axis_labels_name(nb::handle name);
// The categories and ordered flag of a CategoricalIndex argument attached.
index::Index index_with_arg_categories(nb::handle labels, index::Index index);
// The frequency of a DatetimeIndex or TimedeltaIndex argument set.
index::Index index_with_arg_freq(nb::handle labels, index::Index index);

}  // namespace qv::py
