// The JSON document reader: five orients into a DataFrame, with helpers shared by the fast
// record scanners and the JSON lines reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::io {

enum class JsonOrient : std::uint8_t { Records = 0, Columns = 1, Index = 2, Split = 3, Values = 4, Table = 5 };

// Throws IoError (JsonFormat, Json, DuplicateColumnName, Column, Frame).
frame::DataFrame read_json_frame(std::string_view text, JsonOrient orient);

// Float64 when some value is a float or missing among numbers and booleans; else the
// inferred column. Throws IoError of kind Column.
columnar::Column json_column_from_scalars(std::vector<types::Scalar> values);
// Leading "__index_level_0", "__index_level_1", ... columns become a row MultiIndex.
frame::DataFrame restore_index_levels(frame::DataFrame frame);
// One JSON number's text as a Scalar (Int64 in the int64 range, Float64 beyond it or for a
// float); none for a text that is not a JSON number or a float that is not finite.
std::optional<types::Scalar> json_number_text_scalar(std::string_view text);

}  // namespace qv::io
