#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "io/csv_dates.h"
#include "io/csv_fast_readers.h"
#include "io/csv_field_parse.h"
#include "io/csv_parse_cache.h"
#include "io/csv_prepass.h"
#include "io/csv_read_options.h"
#include "io/csv_splitter.h"
#include "io/io_error.h"
#include "io/read_frame_helpers.h"
#include "types/error.h"

namespace qv::io {

namespace {
namespace csv_read_driver_local {

constexpr std::uint8_t kNoNaFilterPath = 1;

std::vector<std::string_view> record_fields(const CsvRecord& record) {
  std::vector<std::string_view> fields;
  fields.reserve(record.size());
  for (std::size_t i = 0; i < record.size(); ++i) fields.push_back(record.field(i));
  return fields;
}

CsvTextSet text_set(const std::vector<std::string>& texts) { return CsvTextSet(texts.begin(), texts.end()); }

bool any_date_field(const CsvReadOptions& o) {
  return o.parse_dates.has_value() || o.parse_date_groups.has_value() || o.parse_date_named_groups.has_value();
}

bool name_in(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The column error of a failed cast or build, as the reader reports it.
[[noreturn]] void throw_column_error(const qv::Error& e) { throw IoError::of(IoError::Kind::Column, e.message()); }

// The working state of one general-road read.
struct GeneralRead {
  std::vector<std::string> names;
  std::vector<CsvColumnCells> columns;
  std::vector<bool> date_flags;
  // Names whose header field was empty: such a column as index_col gives an unnamed index.
  std::vector<std::string> unnamed_headers;
  CsvTextSets sets;
  std::uint64_t rows = 0;
};

void create_buffers(GeneralRead& read, std::size_t input_len, const CsvReadOptions& options) {
  const std::size_t n = read.names.size();
  const std::size_t room = n == 0 ? input_len : input_len / (8 * n);
  read.columns.assign(n, CsvColumnCells{});
  for (CsvColumnCells& c : read.columns) {
    c.values.reserve(room);
    c.raw.reserve(room);
  }
  read.sets.column_na.clear();
  for (const std::string& name : read.names) {
    read.sets.column_na.push_back(column_na_set(options, name, read.sets.na_values));
  }
  read.date_flags = date_column_flags(read.names, options);
}

void drop_footer(GeneralRead& read, std::uint64_t skipfooter) {
  if (skipfooter == 0 || read.rows == 0) return;
  const std::uint64_t k = std::min(skipfooter, read.rows);
  for (CsvColumnCells& c : read.columns) {
    QV_CHECK(c.values.size() == read.rows && c.raw.size() == read.rows, "csv column lengths differ from row count");
    c.values.resize(read.rows - k);
    c.raw.resize(read.rows - k);
  }
  read.rows -= k;
}

void keep_usecols(GeneralRead& read, const std::vector<std::string>& usecols) {
  check_usecols_present(read.names, usecols);
  GeneralRead kept;
  for (std::size_t i = 0; i < read.names.size(); ++i) {
    if (!name_in(usecols, read.names[i])) continue;
    kept.names.push_back(std::move(read.names[i]));
    kept.columns.push_back(std::move(read.columns[i]));
    kept.date_flags.push_back(i < read.date_flags.size() && read.date_flags[i]);
    kept.sets.column_na.push_back(i < read.sets.column_na.size() ? std::move(read.sets.column_na[i]) : std::nullopt);
  }
  read.names = std::move(kept.names);
  read.columns = std::move(kept.columns);
  read.date_flags = std::move(kept.date_flags);
  read.sets.column_na = std::move(kept.sets.column_na);
}

void apply_dtype_requests(GeneralRead& read, const CsvReadOptions& options) {
  if (!options.dtype) return;
  const bool dates = any_date_field(options);
  for (std::size_t i = 0; i < read.names.size(); ++i) {
    const auto entry = options.dtype->find(read.names[i]);
    if (entry == options.dtype->end()) continue;
    CsvColumnCells& column = read.columns[i];
    if (entry->second.is(types::DTypeKind::Utf8) && !dates) {
      column.values = raw_text_cells(column.values, column.raw);
      continue;
    }
    if (entry->second.is(types::DTypeKind::Int64) || entry->second.is(types::DTypeKind::Int64Nullable)) {
      // A cast would drop the fraction: the field's value must survive the read.
      for (const types::Scalar& v : column.values) {
        if (!v.is_missing() && v.is(types::ScalarTag::Float64) && std::isfinite(v.as_f64()) &&
            v.as_f64() != std::trunc(v.as_f64())) {
          throw IoError::of(IoError::Kind::Column,
                            fmt::format("cannot read column '{}' as {}: {} is not a whole number", read.names[i],
                                        types::dtype_name(entry->second), v.as_f64()));
        }
      }
    }
    try {
      column.values = cast_cells_to_dtype(column.values, entry->second);
    } catch (const qv::Error& e) {
      throw_column_error(e);
    }
  }
}

columnar::Column build_column(const std::string& name, CsvColumnCells& cells, const CsvReadOptions& options) {
  try {
    if (const std::optional<types::DType> nullable = nullable_dtype_for(options, name)) {
      return columnar::column_new(*nullable, std::move(cells.values));
    }
    if (options.parse_dates && name_in(*options.parse_dates, name)) {
      if (std::optional<columnar::Column> dates = parse_dates_column(options, name, cells.values)) return *dates;
      return columnar::column_from_scalars(std::move(cells.values));
    }
    const bool requested = options.dtype && options.dtype->contains(name);
    if (!any_date_field(options) && !requested) {
      const PackedText packed = pack_text_column(cells.raw);
      return build_inferred_column(std::move(cells.values), packed.bytes, packed.offsets);
    }
    return columnar::column_from_scalars(std::move(cells.values));
  } catch (const IoError&) {
    throw;
  } catch (const qv::Error& e) {
    throw_column_error(e);
  }
}

frame::DataFrame read_general(std::string_view input, const CsvReadOptions& options) {
  if (scan_unterminated_quote(input, options.delimiter, options.quotechar, options.doublequote,
                              options.escapechar)) {
    throw IoError::unterminated_quote();
  }
  CsvRecordSplitter splitter(input, CsvDialect{.delimiter = options.delimiter,
                                               .quote = options.quotechar,
                                               .doublequote = options.doublequote,
                                               .escape = options.escapechar,
                                               .terminator = options.lineterminator});
  const std::uint64_t row_limit = options.nrows.value_or(std::numeric_limits<std::uint64_t>::max());
  CsvRecord record;
  for (std::uint64_t i = 0; i < options.header_row; ++i) {
    if (!splitter.next(record)) throw IoError::no_headers();
  }

  GeneralRead read;
  read.sets.na_values = text_set(options.na_values);
  read.sets.true_values = text_set(options.true_values);
  read.sets.false_values = text_set(options.false_values);

  if (!splitter.next(record) || record.size() == 0) throw IoError::no_headers();
  const std::size_t width = record.size();
  if (options.header) {
    const std::vector<std::string_view> fields = record_fields(record);
    read.names = header_column_names(fields);
    for (std::size_t i = 0; i < fields.size() && i < read.names.size(); ++i) {
      if (fields[i].empty()) read.unnamed_headers.push_back(read.names[i]);
    }
    create_buffers(read, input.size(), options);
  } else {
    read.names.reserve(width);
    for (std::size_t i = 0; i < width; ++i) read.names.push_back(std::to_string(i));
    create_buffers(read, input.size(), options);
    if (row_limit != 0) {
      append_csv_record(read.columns, record, options, read.sets, read.date_flags);
      read.rows = 1;
    }
  }
  const std::size_t column_count = read.names.size();

  while (read.rows < row_limit) {
    if (!splitter.next(record)) break;
    if (record.size() > column_count) {
      switch (options.on_bad_lines) {
        case BadLineMode::Error: {
          const std::uint64_t line = read.rows + options.header_row + (options.header ? 1 : 0) + 1;
          throw IoError::field_count_mismatch(column_count, line, record.size());
        }
        case BadLineMode::Warn:
          fmt::print(stderr, "Skipping bad CSV line: expected {} fields, found {}\n", column_count, record.size());
          std::fflush(stderr);
          continue;
        case BadLineMode::Skip: continue;
      }
    }
    append_csv_record(read.columns, record, options, read.sets, read.date_flags);
    ++read.rows;
  }

  drop_footer(read, options.skipfooter);
  if (options.usecols) keep_usecols(read, *options.usecols);

  combine_date_groups(read.names, read.columns, read.date_flags, options);
  combine_named_date_groups(read.names, read.columns, read.date_flags, options);
  if (options.parse_date_groups || options.parse_date_named_groups) {
    // A joined column named like one that stays would hide it in the assembled frame.
    check_duplicate_names(read.names);
    // Combining moved and renamed columns: the per-column sets follow the names again.
    read.sets.column_na.clear();
    for (const std::string& name : read.names) {
      read.sets.column_na.push_back(column_na_set(options, name, read.sets.na_values));
    }
  }
  convert_date_columns(read.names, read.columns, read.date_flags, options, read.sets);

  promote_int_columns(read.columns);
  apply_dtype_requests(read, options);

  std::optional<std::vector<types::IndexLabel>> labels;
  std::optional<std::string> index_name;
  if (options.index_col) {
    const auto it = std::find(read.names.begin(), read.names.end(), *options.index_col);
    if (it == read.names.end()) throw IoError::index_column_not_found(*options.index_col);
    const std::size_t at = static_cast<std::size_t>(it - read.names.begin());
    std::vector<types::IndexLabel> index_labels;
    index_labels.reserve(read.columns[at].values.size());
    for (const types::Scalar& v : read.columns[at].values) index_labels.push_back(csv_value_to_index_label(v));
    labels = std::move(index_labels);
    if (!name_in(read.unnamed_headers, read.names[at])) index_name = read.names[at];
    read.names.erase(read.names.begin() + static_cast<std::ptrdiff_t>(at));
    read.columns.erase(read.columns.begin() + static_cast<std::ptrdiff_t>(at));
  }

  frame::ColumnMap built;
  for (std::size_t i = 0; i < read.names.size(); ++i) {
    columnar::Column column = build_column(read.names[i], read.columns[i], options);
    built.insert_or_assign(read.names[i], std::move(column));
  }
  index::Index row_index = index_from_labels_or_range(std::move(labels), read.rows);
  if (index_name) row_index.set_name(index::label_name_from_string(*index_name));
  return assemble_read_frame(std::move(row_index), std::move(built), read.names);
}

}  // namespace csv_read_driver_local
}  // namespace

bool csv_fast_path_eligible(const CsvReadOptions& o, bool na_filter) {
  return o.delimiter == ',' && o.quotechar == '"' && o.decimal == '.' && o.doublequote && o.header &&
         o.keep_default_na && o.on_bad_lines == BadLineMode::Error && o.header_row == 0 && o.skipfooter == 0 &&
         o.na_filter == na_filter && !o.nrows && !o.usecols && !o.index_col && !o.na_values_by_column && !o.dtype &&
         !o.parse_dates && !o.parse_date_groups && !o.parse_date_named_groups && !o.comment && !o.thousands &&
         !o.escapechar && !o.lineterminator && o.na_values.empty() && o.true_values.empty() &&
         o.false_values.empty();
}

frame::DataFrame read_csv_frame(std::string_view input, const CsvReadOptions& options) {
  using namespace csv_read_driver_local;
  if (options.skipinitialspace) {
    const std::string rewritten = csv_drop_initial_spaces(input, options);
    CsvReadOptions next = options;
    next.skipinitialspace = false;
    return read_csv_frame(rewritten, next);
  }
  if (options.comment) {
    const std::string rewritten = csv_drop_comments(input, options);
    CsvReadOptions next = options;
    next.comment.reset();
    return read_csv_frame(rewritten, next);
  }
  if (csv_fast_path_eligible(options, true)) return read_csv_default_dialect(input);
  if (csv_fast_path_eligible(options, false)) {
    if (std::optional<frame::DataFrame> hit = csv_parse_cache_get(kNoNaFilterPath, input)) return std::move(*hit);
    CsvRecordSplitter header_splitter(input, CsvDialect{});
    CsvRecord header;
    if (!header_splitter.next(header) || header.size() == 0) throw IoError::no_headers();
    const std::vector<std::string> names = header_column_names(record_fields(header));
    if (std::optional<frame::DataFrame> numeric = read_csv_numeric(input, names)) {
      csv_parse_cache_put(kNoNaFilterPath, input, *numeric);
      return std::move(*numeric);
    }
  }
  return read_general(input, options);
}

}  // namespace qv::io
