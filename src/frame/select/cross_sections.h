// Rows named by one flat label (a frame's row, a Series' cross-section), Series label
// drops and the default integer labels. All errors are CompatibilityRejected KeyErrors.
#pragma once

#include <span>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// The first row labelled `label` as a Series over the column labels.
// "loc label not found: {}".
Series frame_row_at_label(const DataFrame& frame, const types::IndexLabel& label);

// Every row labelled `label`, in row order (one row still gives a Series).
// "xs: key '{}' not found in index".
Series series_xs_label(const Series& series, const types::IndexLabel& label);

// The values and name over the materialised Int64 labels 0 .. n-1; the old index and
// its name are dropped.
Series series_with_default_index(const Series& series);

// The Series without every row whose label is listed; nothing is dropped when a listed
// label is absent: "drop: labels [{}, ...] not found in index", repeats included.
Series series_drop_labels(const Series& series, std::span<const types::IndexLabel> labels);

}  // namespace qv::frame
