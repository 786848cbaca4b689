// update and Series.combine_first: one object's values filled from another's, label by
// label.
#pragma once

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// Text of the string dtype keeps that dtype when the new values are all text.
columnar::Column keep_string_flag(columnar::Column built, const columnar::Column& self);

// This Series' index and name; at each row the other Series' value for the row's label
// when it has one and it is present, else this Series' value. Equal indexes pair rows by
// position; otherwise a label the other Series repeats supplies its last row.
Series series_update(const Series& self, const Series& other);

// This frame's rows, columns and order; in every column both frames bear (the first
// column of each label), other's present values at matching row labels replace self's.
// Rows and columns only other has are ignored.
DataFrame frame_update(const DataFrame& self, const DataFrame& other);

// Over the union of both indexes (self's index when they are equal): self's value where
// present, else other's. Repeated labels take the duplicate-aware alignment.
Series series_combine_first(const Series& self, const Series& other);

}  // namespace qv::frame
