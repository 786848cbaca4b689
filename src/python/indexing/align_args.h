// The three steps of Series.align and DataFrame.align, all through the objects' own Python
// methods (equals, union, intersection, reindex, fillna), so subclasses that override them
// take part in the alignment.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// None when the two index objects are equal (no reindex needed), else the joined index
// object by `how`: "left", "right", "outer" (union) or "inner" (intersection); another
// text is ValueError "do not recognize join method {how}", raised only for unequal indexes.
std::optional<nb::object> join_index_objects(nb::handle left, nb::handle right, std::string_view how);

// `obj` itself without joined labels; else obj.reindex(**{keyword: labels}) with
// fill_value= added when it is given (a valid handle) and not None.
nb::object reindex_to_labels(nb::handle obj, std::string_view keyword, const std::optional<nb::object>& labels,
                             nb::handle fill_value);

// The pair unchanged when `fill_value` is absent, None or a NaN float; else both sides
// through their fillna(fill_value), left first.
std::pair<nb::object, nb::object> fill_aligned_pair(nb::object left, nb::object right, nb::handle fill_value);

}  // namespace qv::py
