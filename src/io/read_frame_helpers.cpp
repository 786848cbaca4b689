#include "io/read_frame_helpers.h"

#include "types/error.h"

namespace qv::io {

bool is_default_na_text(std::string_view) { QV_PANIC("unbuilt reader step"); }
types::Scalar default_csv_field_scalar(std::string_view) { QV_PANIC("unbuilt reader step"); }
std::vector<std::string> header_column_names(const std::vector<std::string_view>&) { QV_PANIC("unbuilt reader step"); }
void dedupe_column_names(std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
void check_usecols_present(const std::vector<std::string>&, const std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
void check_duplicate_names(const std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
types::IndexLabel csv_value_to_index_label(const types::Scalar&) { QV_PANIC("unbuilt reader step"); }
index::Index index_from_labels_or_range(std::optional<std::vector<types::IndexLabel>>, std::uint64_t) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame assemble_read_frame(index::Index, frame::ColumnMap, const std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame assemble_empty_frame(index::Index) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
