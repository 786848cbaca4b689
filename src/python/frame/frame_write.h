// The in-place writers' protocol: refuse a busy object at once, build the new frame on a
// copy (Python code called meanwhile may read the object), and swap it in under the
// exclusive borrow, which is held only for the swap.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// A copy of the frame to build on; RuntimeError "Already borrowed" when the object is
// borrowed at all.
frame::DataFrame frame_copy_for_write(nb::handle self);
// The object's frame replaced; RuntimeError "Already borrowed" when busy at that moment.
void swap_in_frame(nb::handle self, frame::DataFrame value);

}  // namespace qv::py
