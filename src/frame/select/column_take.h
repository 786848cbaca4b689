// Frames built from a subset or a new list of a frame's columns, keeping its rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "frame/model/data_frame.h"

namespace qv::frame {

// The columns at the positions, in list order (a position may repeat). A position past
// the last column is IndexError "take: index {} out of bounds for axis 1 with size {}";
// repeated names are kept whatever the duplicate-label flag says.
DataFrame frame_take_columns(const DataFrame& frame, std::span<const std::uint64_t> positions);

// The listed names in order; a name the frame lacks becomes a Float64 column of NaN.
// Refuses a frame whose own names repeat, and repeated requested names while the frame
// refuses duplicate labels. The column MultiIndex is not carried over.
DataFrame frame_reindex_columns(const DataFrame& frame, std::span<const std::string> names);

}  // namespace qv::frame
