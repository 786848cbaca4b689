// One cell of a frame by position or label (df.iat, df.at), and assignment by position
// (df.iat[...] = v, df.iloc[...] = v).
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// The slots: `self` is the indexer object.
nb::object frame_iat_getitem(nb::handle self, nb::handle key);
nb::object frame_at_getitem(nb::handle self, nb::handle key);
void frame_iat_setitem(nb::handle self, nb::handle key, nb::handle value);
void frame_iloc_setitem(nb::handle self, nb::handle key, nb::handle value);
// The frame with the value written at a positional key (rows, or (rows, columns)).
frame::DataFrame assign_by_positions(const frame::DataFrame& frame, nb::handle key, nb::handle value);

}  // namespace qv::py
