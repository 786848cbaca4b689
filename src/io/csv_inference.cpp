#include "io/csv_inference.h"

#include "types/error.h"

namespace qv::io {

ColumnInference ColumnInference::with_capacity(std::size_t) { QV_PANIC("unbuilt reader step"); }
void infer_push_field(ColumnInference&, std::string_view) { QV_PANIC("unbuilt reader step"); }
columnar::Column finish_column_state(ColumnInference, ColumnTexts) { QV_PANIC("unbuilt reader step"); }
ColumnInference merge_column_states(ColumnInference, ColumnTexts&, ColumnInference, const ColumnTexts&,
                                    std::uint64_t) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
