// A Series as a one-column frame.
#pragma once

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// The column is named by the Series' name (its label kept when it is not a text); the row
// index and its MultiIndex are kept.
DataFrame series_to_frame(const Series& series);

}  // namespace qv::frame
