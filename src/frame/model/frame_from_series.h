// A frame assembled from named Series: one column per distinct name, rows aligned to
// the union of the Series' indexes.
#pragma once

#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// Columns in first-occurrence order of the names, each holding the last Series of its
// name. Refuses two different labels with one text (they would share one column).
DataFrame frame_from_named_series(std::vector<Series> series);

}  // namespace qv::frame
