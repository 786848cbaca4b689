// Helpers shared by the file readers: header names, missing-value texts, default field
// typing, row labels and the frame assembly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::io {

// The empty text and the 18 built-in missing-value texts, compared byte for byte.
bool is_default_na_text(std::string_view field);

// A field's number text read as a float by the CSV readers' rule: parse_signed_number_text,
// and the standard float reader only when it gives no decision; NaN is refused, and an
// infinity is taken only when nothing was trimmed from the field (`untrimmed`).
std::optional<double> read_csv_float(std::string_view number, bool untrimmed);

// The field's Scalar by the default rules: missing (Null NaN), Int64, Float64, Bool, else Utf8.
types::Scalar default_csv_field_scalar(std::string_view field);

// One name per header field ("Unnamed: {position}" for an empty one), then deduplicated.
std::vector<std::string> header_column_names(const std::vector<std::string_view>& fields);
// a, a, a -> a, a.1, a.2, skipping names already taken.
void dedupe_column_names(std::vector<std::string>& names);
// Throws UsecolsMissing with the usecols entries that are not names, in usecols order.
void check_usecols_present(const std::vector<std::string>& names, const std::vector<std::string>& usecols);
// Throws DuplicateColumnName with the first name met a second time.
void check_duplicate_names(const std::vector<std::string>& names);

// A value read from a CSV field as a row label (Float64 as its positional shortest text,
// Bool as "True"/"False", NaT-bearing values as "<NaT>").
types::IndexLabel csv_value_to_index_label(const types::Scalar& value);
// The labels when there are some, else the range 0..rows. Rows past the int64 range panic
// with "CSV row count must be non-negative".
index::Index index_from_labels_or_range(std::optional<std::vector<types::IndexLabel>> labels, std::uint64_t rows);

// The frame of the columns (taken from `columns` in the order of `names`) over `index`;
// a FrameError becomes IoError of kind Frame.
frame::DataFrame assemble_read_frame(index::Index index, frame::ColumnMap columns, const std::vector<std::string>& names);
// A frame with that index and no columns (Frame on failure).
frame::DataFrame assemble_empty_frame(index::Index index);

}  // namespace qv::io
