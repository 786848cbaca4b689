// combine_first: one frame's values, with the other's where the first has none.
#pragma once

#include "frame/model/data_frame.h"

namespace qv::frame {

// Over the union of the row labels and of the column names (this frame's columns first,
// then the other's new ones): this frame's value where present, else other's. Column
// MultiIndex records are not combined here. Duplicate row labels cannot be aligned and
// fail as reindexing does.
DataFrame frame_combine_first(const DataFrame& self, const DataFrame& other);

}  // namespace qv::frame
