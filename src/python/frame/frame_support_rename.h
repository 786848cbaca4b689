// Helpers of rename and rename_axis (mappers to label pairs, MultiIndex relabelling, the
// names argument) and of to_dict (cells and level names as Python objects).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

using LabelPairs = std::vector<std::pair<types::IndexLabel, types::IndexLabel>>;
using OptNames = std::vector<std::optional<index::LabelName>>;

// KeyError "{repr of the list of labels} not found in axis".
nb::python_error labels_list_repr(std::span<const types::IndexLabel> labels);

// (old, new) label pairs from a dict (keys among the labels, in dict order; with
// raise_missing, KeyError for keys that are not) or a callable (every label); TypeError
// "'{}' object is not callable" for anything else.
LabelPairs label_mapping_pairs(nb::handle mapper, std::span<const types::IndexLabel> labels, bool raise_missing);
// Every level (or only `level`) passed through the mapper; level names kept.
index::MultiIndex multiindex_rename_labels(nb::handle mapper, const index::MultiIndex& mi,
                                           std::optional<std::uint64_t> level);
// rename_axis's effective mapper from the extra positionals (a tuple) and the keyword.
std::optional<nb::object> rename_axis_mapper_arg(nb::handle extra_args, std::optional<nb::handle> mapper);
// The new level names from rename_axis's mapper or value.
OptNames rename_axis_names(std::span<const std::optional<index::LabelName>> current,
                           std::optional<nb::handle> mapper, std::optional<nb::handle> value);
// A copy of the frame whose column axis carries the new name.
frame::DataFrame frame_rename_columns_name(std::optional<nb::handle> value, const frame::DataFrame& frame);

// One cell for to_dict: zone-aware Timestamps for present cells of zoned datetime columns,
// else the plain conversion (missing cells as None, NaN or NaT).
nb::object to_dict_cell_to_py(const columnar::Column& column, const types::Scalar& value);
// The names as a Python list: None for no name, else the name's label as a Python value.
nb::list label_names_to_py_list(OptNames names);

}  // namespace qv::py
