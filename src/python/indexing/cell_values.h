// One value or one label handed back to Python, the reads of one Series value by label or
// position, and numeric keys turned into the intervals of an interval index.
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "index/index.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// The label at a position below the index length, from the cheapest form of the labels.
types::IndexLabel index_label_scalar_at(const index::Index& index, std::uint64_t position);
// The value at the label's first row; "at: label {} not found in index" (KeyError class).
types::Scalar series_value_at_label(const Series& series, const types::IndexLabel& label);
// The value at a position, negative from the end; "iat: position {} out of bounds for
// Series of length {}" (IndexError class).
types::Scalar series_value_at_position(const Series& series, std::int64_t position);

}  // namespace qv::frame

namespace qv::py {

namespace nb = nanobind;

// A label of the index as Python: an int on a range index, numpy int64 / float64 for other
// numbers, else as index_label_to_py_plain.
nb::object index_label_to_py(const index::Index& index, const types::IndexLabel& label);
// Without numpy scalars: a zoned Timestamp on a zoned index, else label_to_py.
nb::object index_label_to_py_plain(const index::Index& index, const types::IndexLabel& label);
// On an index of intervals, a number key becomes the interval holding it (a list when
// several do); a list key has each number replaced by its intervals. A number no interval
// holds raises KeyError(key) when `unmatched_is_error`, else stays. Other keys unchanged.
nb::object coerce_series_key(const index::Index& index, nb::handle key, bool unmatched_is_error);

}  // namespace qv::py
