// A frame from typed column labels, keeping repeated labels as duplicate columns.
#pragma once

#include <vector>

#include "frame/model/data_frame.h"
#include "python/dummies/dummy_encode.h"

namespace qv::py {

// Columns in entry order, named by their labels' texts and keeping the typed labels. Two
// different labels with one text: NotImplementedError. Raises nb::python_error.
frame::DataFrame frame_from_labelled_columns(index::Index index, std::vector<LabelledColumn> entries);

}  // namespace qv::py
