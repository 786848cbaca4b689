// A Series moved onto other row labels.
#pragma once

#include <vector>

#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// The values at the target labels, missing where the Series lacks a label; the name is
// kept. A Series whose index repeats a label cannot be looked up: FrameError (ValueError).
Series series_reindex_labels(const Series& series, std::vector<types::IndexLabel> labels);

}  // namespace qv::frame
