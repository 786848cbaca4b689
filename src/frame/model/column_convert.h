// Frames converted column by column, and the memory a frame holds per column.
//
// Every operation works by column position, so columns sharing a name keep their own
// data.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/infer_objects.h"
#include "frame/model/series.h"

namespace qv::frame {

// The column re-stored for a target code: the narrow width tags 0 int8 … 6 uint64,
// 7 float32; `nullable` != 0 asks for the nullable form. Throws ColumnError.
Column column_to_array_kind(const Column& column, std::uint8_t code, std::uint8_t nullable);

DataFrame frame_columns_to_array_kind(const DataFrame& frame, std::uint8_t code, std::uint8_t nullable);
// Only the columns bearing `name` are converted; "column '{}' not found" when none does.
DataFrame frame_column_to_array_kind(const DataFrame& frame, std::string_view name, std::uint8_t code,
                                     std::uint8_t nullable);
DataFrame frame_infer_objects(const DataFrame& frame);
DataFrame frame_convert_dtypes(const DataFrame& frame, std::uint64_t options);

// Bytes held by each column's values, after one "Index" entry for the row index when
// `index` is set.
Series frame_memory_usage_series(const DataFrame& frame, bool index, bool deep);

}  // namespace qv::frame
