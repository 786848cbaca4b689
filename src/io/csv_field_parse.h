// The general CSV road's field typing and column building: one Scalar per field with its
// raw text kept beside it, then one column per name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "columnar/storage/column.h"
#include "io/csv_read_options.h"
#include "io/csv_splitter.h"
#include "types/scalar.h"

namespace qv::io {

using CsvTextSet = absl::flat_hash_set<std::string>;

// The text sets of one read, built once.
struct CsvTextSets {
  CsvTextSet na_values;
  CsvTextSet true_values;
  CsvTextSet false_values;
  // Per column, its own missing-value set (na_values plus its entry), when it has one.
  std::vector<std::optional<CsvTextSet>> column_na;
};

// Per column: the typed values and the raw field texts, parallel.
struct CsvColumnCells {
  std::vector<types::Scalar> values;
  std::vector<std::string> raw;
};

// Exact-text membership (the set's own lookup wants abseil's string_view).
bool csv_text_set_has(const CsvTextSet& set, std::string_view text);
// The missing-value test of a field under na_filter: the built-in texts when
// keep_default_na, and the column's set.
bool csv_field_is_missing(std::string_view raw, bool keep_default_na, const CsvTextSet& na_set);

types::Scalar parse_csv_field(std::string_view raw, bool na_filter, bool keep_default_na, const CsvTextSet& na_set,
                              const CsvTextSet& true_set, const CsvTextSet& false_set, char decimal,
                              std::optional<char> thousands);
void append_csv_record(std::vector<CsvColumnCells>& columns, const CsvRecord& record, const CsvReadOptions& options,
                       const CsvTextSets& sets, const std::vector<bool>& date_flags);
std::optional<CsvTextSet> column_na_set(const CsvReadOptions& options, const std::string& name,
                                        const CsvTextSet& na_values);
void promote_int_columns(std::vector<CsvColumnCells>& columns);
std::optional<types::DType> nullable_dtype_for(const CsvReadOptions& options, const std::string& name);
std::vector<types::Scalar> cast_cells_to_dtype(const std::vector<types::Scalar>& values, types::DType dtype);
std::vector<types::Scalar> raw_text_cells(const std::vector<types::Scalar>& values,
                                          const std::vector<std::string>& raw);
// All texts back to back with n + 1 offsets.
struct PackedText {
  std::string bytes;
  std::vector<std::uint64_t> offsets;
};
PackedText pack_text_column(const std::vector<std::string>& raw);
// The column of the values; a Utf8 column keeps each field's raw text. Throws ColumnError.
columnar::Column build_inferred_column(std::vector<types::Scalar> values, const std::string& bytes,
                                       const std::vector<std::uint64_t>& offsets);

}  // namespace qv::io
