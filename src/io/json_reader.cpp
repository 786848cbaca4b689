#include "io/json_reader.h"

#include "types/error.h"

namespace qv::io {

frame::DataFrame read_json_frame(std::string_view, JsonOrient) { QV_PANIC("unbuilt reader step"); }
columnar::Column json_column_from_scalars(std::vector<types::Scalar>) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame restore_index_levels(frame::DataFrame) { QV_PANIC("unbuilt reader step"); }
std::optional<types::Scalar> json_number_text_scalar(std::string_view) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
