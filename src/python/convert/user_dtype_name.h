// The dtype names users see in messages, and typed column labels given back to a result
// whose columns the engine matched by their name texts.
#pragma once

#include <span>
#include <string>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "types/index_label.h"

namespace qv::py {

// "int8" … "Float32" for a column with a width tag, "string" for a string column, "object"
// for a Bool column with missing values, the period name with its frequency, else the
// dtype's name ("object" for text, "category" for categoricals). Never fails.
std::string user_dtype_name(const columnar::Column& column);

// Every column whose name text equals the text of one of `labels` is labelled by that label.
frame::DataFrame restore_column_labels(frame::DataFrame frame, std::span<const types::IndexLabel> labels);

}  // namespace qv::py
