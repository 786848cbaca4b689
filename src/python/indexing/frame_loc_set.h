// Assignment by label into a frame: df.loc[key] = value and df.at[row, col] = value.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// The slots: `self` is the indexer object; the owner's frame is replaced only on success.
void frame_loc_setitem(nb::handle self, nb::handle key, nb::handle value);
void frame_at_setitem(nb::handle self, nb::handle key, nb::handle value);
// The frame with the value written at the key (rows enlarged, columns added as needed).
frame::DataFrame loc_set(const frame::DataFrame& frame, nb::handle key, nb::handle value);

}  // namespace qv::py
