// Key columns becoming the row labels of a frame: one column as the row Index, or a
// MultiIndex of keys installed with its flat form as the row Index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

// The row Index made from the column named `key`, named by its label. Refuses a name
// borne by several columns ("Index data must be 1-dimensional"), an absent one ("column
// '{}' not found") and, with `verify_integrity`, repeated keys ("Index has duplicate keys").
// `drop` leaves out the key column.
DataFrame set_index_columns(const DataFrame& frame, std::string_view key, bool drop, bool verify_integrity);

// The key MultiIndex as the row MultiIndex, with its rows joined by `sep` as the row
// Index (named by the joined level names). `drop` leaves out every column bearing a key
// name.
DataFrame frame_install_key_multiindex(const DataFrame& frame, MultiIndex keys, const std::vector<std::string>& key_names,
                                       bool drop, std::string_view sep);

}  // namespace qv::frame
