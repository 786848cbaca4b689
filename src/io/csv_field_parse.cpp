#include "io/csv_field_parse.h"

#include "types/error.h"

namespace qv::io {

types::Scalar parse_csv_field(std::string_view, bool, bool, const CsvTextSet&, const CsvTextSet&, const CsvTextSet&,
                              char, std::optional<char>) { QV_PANIC("unbuilt reader step"); }
void append_csv_record(std::vector<CsvColumnCells>&, const CsvRecord&, const CsvReadOptions&, const CsvTextSets&,
                       const std::vector<bool>&) { QV_PANIC("unbuilt reader step"); }
std::optional<CsvTextSet> column_na_set(const CsvReadOptions&, const std::string&, const CsvTextSet&) { QV_PANIC("unbuilt reader step"); }
void promote_int_columns(std::vector<CsvColumnCells>&) { QV_PANIC("unbuilt reader step"); }
std::optional<types::DType> nullable_dtype_for(const CsvReadOptions&, const std::string&) { QV_PANIC("unbuilt reader step"); }
std::vector<types::Scalar> cast_cells_to_dtype(const std::vector<types::Scalar>&, types::DType) { QV_PANIC("unbuilt reader step"); }
std::vector<types::Scalar> raw_text_cells(const std::vector<types::Scalar>&, const std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
PackedText pack_text_column(const std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
columnar::Column build_inferred_column(std::vector<types::Scalar>, const std::string&,
                                       const std::vector<std::uint64_t>&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
