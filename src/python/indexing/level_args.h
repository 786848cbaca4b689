// Level arguments of hierarchical indexes: one rule turns a Python `level` into level
// positions everywhere, plus the small steps that method bodies share around it.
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

// An integer (anything with __index__, bools included) is always a position, negative
// counting from the end; a str is matched against the level names' texts. Out of range:
// IndexError "Too many levels: ..."; an unknown name: KeyError "Level {} not found";
// anything else: TypeError.
std::uint64_t resolve_level(nb::handle level, const index::MultiIndex& mi);
// One level or a list of levels (a tuple is one level argument); repeats dropped, first
// occurrence kept.
std::vector<std::uint64_t> resolve_levels(nb::handle level, const index::MultiIndex& mi);
// The labels of the level `level` names, one per row, when `mi` (the axis' MultiIndex) is
// not null; none when `level` names the flat axis itself (0, -1 or a value whose str() is
// the axis name). Other levels of a flat axis: IndexError "Too many levels: Index has only
// 1 level, ..." or KeyError "Requested level ({}) does not match index name ({})".
std::optional<std::vector<types::IndexLabel>> resolve_flat_level(nb::handle level, const index::Index& idx,
                                                                 const index::MultiIndex* mi);
// The MultiIndex with levels i and j (and their names) exchanged; a missing i is -2, a
// missing j -1 (invalid handles or None).
index::MultiIndex swaplevel_index(const index::MultiIndex& mi, nb::handle i, nb::handle j);
// The row Index that carries the MultiIndex: each row's level texts joined by "/", named by
// the level names joined by "/", the record attached.
index::Index joined_label_index(index::MultiIndex mi);
// A copy of the frame over a new row index of its row count; engine errors raised.
frame::DataFrame replace_frame_index(const frame::DataFrame& frame, index::Index index);
// The Python object of a row label of `index`: a datetime of a zoned index is a zoned
// Timestamp.
nb::object index_label_to_py(const types::IndexLabel& label, const index::Index& index);
}  // namespace qv::py
