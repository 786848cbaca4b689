// Python keys of a frame's columns: the one mapping from a key to the text a column is
// stored under, the refusal of two labels sharing a text, tuple keys under MultiIndex
// columns, list keys, and labels for axis setters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/index.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// The key's label: a str as text, anything else through py_to_index_label.
types::IndexLabel column_key_label(nb::handle key);
// The text of the existing column the key names: a column of the key label's text whose
// recorded label equals the key's label; an Int64 key is retried as Float64 and a whole
// Float64 below 9.2e18 in magnitude as Int64. None when no column matches or the key is
// no label.
std::optional<std::string> column_text_for_key(const frame::DataFrame& frame, nb::handle key);
// Under MultiIndex columns, the positions whose entries start with a tuple key's labels
// (or a str key's one label), ascending; none without a column MultiIndex or for other keys.
std::optional<std::vector<std::uint64_t>> match_column_tuple_key(const frame::DataFrame& frame, nb::handle key);
// A list-like key (list, tuple, array, index, Series) as a new list of its items; any other
// key unchanged.
nb::object normalize_column_key(const frame::DataFrame& frame, nb::handle key);
// The Python label of the column at a position: a tuple of level values under MultiIndex
// columns. The position must be below the column count (IndexError otherwise).
nb::object py_column_label_at(const frame::DataFrame& frame, std::uint64_t position);
// The label of a value unless it is a str or does not convert.
std::optional<types::IndexLabel> py_to_label_unless_str(nb::handle value);
// KeyError "{list repr} not found in axis".
[[noreturn]] void raise_labels_not_found(const std::vector<types::IndexLabel>& labels);

}  // namespace qv::py
