#include "io/csv_field_parse.h"

#include <cmath>
#include <limits>

#include "columnar/storage/column_build.h"
#include "io/csv_dates.h"
#include "io/read_frame_helpers.h"
#include "types/dtype_rules.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::io {

namespace {
namespace csv_field_parse_local {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The trimmed text without thousands separators; copies only when one occurs. When the
// separator is also the decimal byte, only one that follows a digit goes (a removed one
// does not reset that test), so the rest can still be read as the decimal point.
std::string_view strip_thousands(std::string_view trimmed, char thousands, char decimal, std::string& scratch) {
  if (trimmed.find(thousands) == std::string_view::npos) return trimmed;
  scratch.clear();
  scratch.reserve(trimmed.size());
  const bool ambiguous = thousands == decimal;
  for (const char c : trimmed) {
    if (c == thousands && (!ambiguous || (!scratch.empty() && is_digit(scratch.back())))) continue;
    scratch.push_back(c);
  }
  return scratch;
}

// The number text with every decimal byte turned into "."; copies only when one occurs.
std::string_view with_point_decimal(std::string_view text, char decimal, std::string& scratch) {
  if (decimal == '.' || text.find(decimal) == std::string_view::npos) return text;
  std::string replaced(text);
  for (char& c : replaced) {
    if (c == decimal) c = '.';
  }
  scratch = std::move(replaced);
  return scratch;
}

bool is_missing_cell(const types::Scalar& v) { return v.is_missing(); }


}  // namespace csv_field_parse_local
}  // namespace

bool csv_text_set_has(const CsvTextSet& set, std::string_view text) {
  // This abseil's string_view is its own type, not std::string_view.
  return !set.empty() && set.contains(absl::string_view(text.data(), text.size()));
}

bool csv_field_is_missing(std::string_view raw, bool keep_default_na, const CsvTextSet& na_set) {
  return (keep_default_na && is_default_na_text(raw)) || csv_text_set_has(na_set, raw);
}

types::Scalar parse_csv_field(std::string_view raw, bool na_filter, bool keep_default_na, const CsvTextSet& na_set,
                              const CsvTextSet& true_set, const CsvTextSet& false_set, char decimal,
                              std::optional<char> thousands) {
  using namespace csv_field_parse_local;
  if (na_filter) {
    if (csv_field_is_missing(raw, keep_default_na, na_set)) return types::Scalar::null(types::NullKind::NaN);
  }

  const std::string_view trimmed = types::trim_white_space(raw);
  std::string thousands_scratch;
  const std::string_view number =
      thousands ? strip_thousands(trimmed, *thousands, decimal, thousands_scratch) : trimmed;

  if (const std::optional<std::int64_t> i = types::parse_decimal_int64(number)) return types::Scalar::int64(*i);

  std::string decimal_scratch;
  // An infinity only from a field without surrounding white space: " inf" stays text.
  if (const std::optional<double> x =
          read_csv_float(with_point_decimal(number, decimal, decimal_scratch), raw.size() == trimmed.size())) {
    return types::Scalar::float64(*x);
  }

  if (csv_text_set_has(true_set, raw)) return types::Scalar::boolean(true);
  if (csv_text_set_has(false_set, raw)) return types::Scalar::boolean(false);
  if (raw.size() == 4 && types::equals_ignore_ascii_case(raw, "true")) return types::Scalar::boolean(true);
  if (raw.size() == 5 && types::equals_ignore_ascii_case(raw, "false")) return types::Scalar::boolean(false);
  return types::Scalar::utf8(std::string(raw));
}

void append_csv_record(std::vector<CsvColumnCells>& columns, const CsvRecord& record, const CsvReadOptions& options,
                       const CsvTextSets& sets, const std::vector<bool>& date_flags) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string_view field = record.field_or_empty(i);
    CsvColumnCells& column = columns[i];
    if (i < date_flags.size() && date_flags[i]) {
      // Converted from the raw texts once every row is read.
      column.values.push_back(types::Scalar::null(types::NullKind::Null));
    } else {
      const CsvTextSet& na_set =
          i < sets.column_na.size() && sets.column_na[i] ? *sets.column_na[i] : sets.na_values;
      column.values.push_back(parse_csv_field(field, options.na_filter, options.keep_default_na, na_set,
                                              sets.true_values, sets.false_values, options.decimal,
                                              options.thousands));
    }
    column.raw.emplace_back(field);
  }
}

std::optional<CsvTextSet> column_na_set(const CsvReadOptions& options, const std::string& name,
                                        const CsvTextSet& na_values) {
  if (!options.na_values_by_column) return std::nullopt;
  const auto entry = options.na_values_by_column->find(name);
  if (entry == options.na_values_by_column->end()) return std::nullopt;
  CsvTextSet set = na_values;
  set.insert(entry->second.begin(), entry->second.end());
  return set;
}

void promote_int_columns(std::vector<CsvColumnCells>& columns) {
  for (CsvColumnCells& column : columns) {
    bool any_int = false;
    bool any_other = false;
    bool numeric_only = true;
    for (const types::Scalar& v : column.values) {
      switch (v.tag()) {
        case types::ScalarTag::Int64: any_int = true; break;
        case types::ScalarTag::Null:
        case types::ScalarTag::Float64: any_other = true; break;
        default: numeric_only = false; break;
      }
      if (!numeric_only) break;
    }
    if (!numeric_only || !any_int || !any_other) continue;
    for (types::Scalar& v : column.values) {
      if (v.is(types::ScalarTag::Int64)) v = types::Scalar::float64(static_cast<double>(v.as_int64()));
    }
  }
}

std::optional<types::DType> nullable_dtype_for(const CsvReadOptions& options, const std::string& name) {
  if (!options.dtype) return std::nullopt;
  const auto entry = options.dtype->find(name);
  if (entry == options.dtype->end() || !types::dtype_is_nullable(entry->second)) return std::nullopt;
  return entry->second;
}

std::vector<types::Scalar> cast_cells_to_dtype(const std::vector<types::Scalar>& values, types::DType dtype) {
  std::vector<types::Scalar> out;
  out.reserve(values.size());
  for (const types::Scalar& v : values) out.push_back(types::scalar_into_dtype(v, dtype));
  return out;
}

std::vector<types::Scalar> raw_text_cells(const std::vector<types::Scalar>& values,
                                          const std::vector<std::string>& raw) {
  QV_CHECK(values.size() == raw.size(), "csv column values and raw texts differ in length");
  std::vector<types::Scalar> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    out.push_back(csv_field_parse_local::is_missing_cell(values[i]) ? values[i] : types::Scalar::utf8(raw[i]));
  }
  return out;
}

PackedText pack_text_column(const std::vector<std::string>& raw) {
  PackedText packed;
  std::size_t total = 0;
  for (const std::string& s : raw) total += s.size();
  packed.bytes.reserve(total);
  packed.offsets.reserve(raw.size() + 1);
  packed.offsets.push_back(0);
  for (const std::string& s : raw) {
    packed.bytes += s;
    packed.offsets.push_back(packed.bytes.size());
  }
  return packed;
}

columnar::Column build_inferred_column(std::vector<types::Scalar> values, const std::string& bytes,
                                       const std::vector<std::uint64_t>& offsets) {
  const std::size_t rows = values.size();
  // Only a column holding a text (or an object) can come out as text; only then are the
  // missing rows needed after the values are handed over.
  std::vector<std::uint8_t> missing;
  for (const types::Scalar& v : values) {
    if (v.is(types::ScalarTag::Utf8) || v.is(types::ScalarTag::Object)) {
      missing.reserve(rows);
      for (const types::Scalar& w : values) missing.push_back(w.is_missing() ? 1 : 0);
      break;
    }
  }

  columnar::Column column = columnar::column_from_scalars(std::move(values));
  const types::DType& dtype = column.dtype();
  if (dtype.is(types::DTypeKind::Null)) {
    if (rows == 0) return column;
    return columnar::column_from_f64_vec(std::vector<double>(rows, std::numeric_limits<double>::quiet_NaN()));
  }
  if (!dtype.is(types::DTypeKind::Utf8) || missing.size() != rows) return column;

  // A text column keeps every field as written, also those that read as numbers.
  QV_CHECK(offsets.size() == rows + 1, "packed text offsets do not match the column length");
  std::vector<types::Scalar> cells;
  cells.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    if (missing[i]) {
      cells.push_back(types::Scalar::null(types::NullKind::NaN));
      continue;
    }
    const std::uint64_t start = offsets[i];
    const std::uint64_t end = offsets[i + 1];
    QV_CHECK(start <= end && end <= bytes.size(), "packed text offsets out of range");
    cells.push_back(types::Scalar::utf8(bytes.substr(start, end - start)));
  }
  return columnar::column_new(types::DType(types::DTypeKind::Utf8), std::move(cells));
}

}  // namespace qv::io
