// Keeping the rows of a frame where a boolean Series is true, the Series aligned on the
// frame's row labels when the two indexes differ.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "frame/select/take_rows.h"

namespace qv::frame {

// Rows whose mask value is true; missing values drop their row. A value that is
// neither boolean nor missing fails with "boolean mask required for filter_rows;
// found dtype {}". With other labels than the frame's the mask is looked up by label:
// frame labels it lacks drop their row, and a mask repeating a label fails with
// "cannot reindex on an axis with duplicate labels".
DataFrame filter_rows(const DataFrame& frame, const Series& mask);
// The positional indexer's entry: filter_rows unchanged.
DataFrame filter_rows_forward(const DataFrame& frame, const Series& mask);

// Frame positions (in frame order) whose label maps to a true mask value; the mask
// must not repeat a label, the frame's labels may.
std::vector<std::uint64_t> mask_positions_by_label(const Index& labels, const Series& mask);

// The true rows of an all-valid Bool column as one run, when its lazy backing (shifted
// or strided bools) keeps that record; none otherwise.
std::optional<RowRunHint> column_true_run_hint(const Column& column);

}  // namespace qv::frame
