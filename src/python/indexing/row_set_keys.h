// Which rows an assignment by label designates, and when its key names a row to append.
// Shared by frame and Series assignment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// The row positions of a row key (label slice, boolean Series or list, labels), in the
// order the key gives them; repeats allowed.
std::vector<std::uint64_t> row_positions_for_set(std::span<const types::IndexLabel> row_labels,
                                                 const frame::DataFrame& frame, nb::handle row_key);
// Every position bearing the label, in row order; KeyError with its display text when none.
std::vector<std::uint64_t> label_positions(std::span<const types::IndexLabel> row_labels,
                                           const types::IndexLabel& label);
nb::python_error label_key_error(const types::IndexLabel& label);
// The label of a row to append: a scalar key that no row bears; none otherwise.
std::optional<types::IndexLabel> new_row_label(std::span<const types::IndexLabel> row_labels, nb::handle key);

}  // namespace qv::py
