// Level arguments of MultiIndex edits and row labels handed back to Python.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// A level position from an int (negative counts from the end) or a level name. Out of
// range: IndexError "Too many levels: Index has only {} levels, not {}"; an unknown name:
// KeyError "Level {} not found".
std::uint64_t resolve_level(nb::handle level, const index::MultiIndex& mi);
// The labels of the level `level` names, one per entry of `idx`, when `mi` (the axis'
// MultiIndex) is not null; none when `level` names the flat axis itself (0, -1 or a value
// whose text is the axis name's). Other levels of a flat axis: IndexError "Too many levels:
// Index has only 1 level, ..." or KeyError "Requested level ({}) does not match index name
// ({})".
std::optional<std::vector<types::IndexLabel>> resolve_flat_level(nb::handle level, const index::Index& idx,
                                                                 const index::MultiIndex* mi);
// The MultiIndex with levels i and j (and their names) exchanged; a missing i is -2, a
// missing j -1 (invalid handles or None).
index::MultiIndex swaplevel_index(const index::MultiIndex& mi, nb::handle i, nb::handle j);
// The row Index that carries the MultiIndex: its flat labels with the record attached.
index::Index index_as_multiindex(index::MultiIndex mi);
// A copy of the frame over a new row index of its row count; engine errors raised.
frame::DataFrame replace_frame_index(const frame::DataFrame& frame, index::Index index);
// The Python object of a row label of `index`: a datetime of a zoned index is a zoned
// Timestamp.
nb::object index_label_to_py(const types::IndexLabel& label, const index::Index& index);
}  // namespace qv::py
