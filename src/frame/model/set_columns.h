// Setting one column of a frame by name or by position; the source frame and every
// frame sharing its store are left as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Replaces every column bearing the name, or appends a new last column. Throws
// LengthMismatch when the column's length differs from the row count.
DataFrame frame_set_column(const DataFrame& frame, std::string name, Column column);
DataFrame frame_set_column_str(const DataFrame& frame, std::string_view name, Column column);

// Replaces the one column at the position; namesakes keep their own data.
DataFrame frame_isetitem(const DataFrame& frame, std::uint64_t position, Column column);

// The index into the store's entries of the column at a position: the same index when
// that entry bears the position's name, else the k-th entry of the name, k being the
// number of earlier columns with that name.
std::optional<std::uint64_t> frame_store_entry_at(const DataFrame& frame, const EagerParts& parts,
                                                  std::uint64_t position);

}  // namespace qv::frame
