// Reading a frame by label: df.loc[key], and the column-side helpers that other frame
// indexing shares with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/index.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// A new DataFrame, Series or cell value; `owner` is what callable keys are called with.
nb::object frame_loc_getitem(const frame::DataFrame& frame, nb::handle owner, nb::handle key);

// The row half of a two-element tuple (or the whole of any other key) with numbers on an
// interval index replaced by their intervals; the key itself when nothing changed.
nb::object coerce_loc_key(const index::Index& row_index, nb::handle key, bool unmatched_is_error);

// The column names a column key designates, in its order; none for a str key. A label
// slice includes both bounds; a mask must be as long as the columns.
std::optional<std::vector<std::string>> resolve_column_key_list(const frame::DataFrame& frame, nb::handle key);

// The first (forward) or last (backward) position of the name; KeyError(name) otherwise.
std::uint64_t find_column_name(std::span<const std::string_view> names, std::string_view name, bool forward);

// A cell as Python: numpy scalars for the frame's int64, float64 and bool columns.
nb::object cell_to_py_by_column_name(const frame::DataFrame& frame, std::string_view name,
                                     const types::Scalar& value);

// Exactly one column bears the name, its label is a text, and the columns are flat.
bool column_is_unique_text(const frame::DataFrame& frame, std::string_view name);
// The names unchanged when every one is a unique text column and none repeats.
std::optional<std::vector<std::string>> unique_text_column_list(std::optional<std::vector<std::string>> names,
                                                                const frame::DataFrame& frame);
bool column_name_is_duplicated(std::string_view name, const frame::DataFrame& frame);
// A Series of Bool or BoolNullable dtype.
bool is_bool_series(nb::handle key);

// KeyError "\"None of [{repr}] are in the [columns]\"" (an empty placeholder when repr fails).
nb::python_error missing_columns_error(nb::handle key);
// Whether the list holds an element whose type is not exactly bool.
bool list_has_non_bool(nb::handle list);

}  // namespace qv::py
