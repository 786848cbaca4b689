#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/csv_fast_readers.h"
#include "io/csv_inference.h"
#include "io/csv_parse_cache.h"
#include "io/csv_prepass.h"
#include "io/csv_splitter.h"
#include "io/io_error.h"
#include "io/read_frame_helpers.h"
#include "types/error.h"

namespace qv::io {

namespace {
namespace csv_default_dialect_local {

// Results of this road share the cache slot key 0.
constexpr std::uint8_t kCachePath = 0;

// True when there is at least one data record and every one has exactly columns + 1 fields:
// the first field is then the row label.
bool has_implicit_index(std::string_view input, std::size_t columns) {
  CsvRecordSplitter splitter(input, CsvDialect{});
  CsvRecord record;
  if (!splitter.next(record)) return false;  // header
  bool any = false;
  while (splitter.next(record)) {
    if (record.size() != columns + 1) return false;
    any = true;
  }
  return any;
}

frame::DataFrame read_serial(std::string_view input, CsvRecordSplitter& splitter, const std::vector<std::string>& names,
                             bool implicit_index) {
  const std::size_t n = names.size();
  const std::size_t hint = n == 0 ? 0 : input.size() / (8 * n);
  std::vector<ColumnInference> states;
  std::vector<ColumnTexts> texts(n);
  states.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    states.push_back(ColumnInference::with_capacity(hint));
    texts[i].bytes.reserve(hint);
    texts[i].offsets.reserve(hint + 1);
  }
  std::optional<std::vector<types::IndexLabel>> labels;
  if (implicit_index) labels.emplace();

  std::uint64_t rows = 0;
  CsvRecord record;
  while (splitter.next(record)) {
    std::size_t first = 0;
    if (implicit_index) {
      labels->push_back(csv_value_to_index_label(default_csv_field_scalar(record.field(0))));
      first = 1;
    } else if (record.size() > n) {
      throw IoError::field_count_mismatch(n, rows + 2, record.size());
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view field = record.field_or_empty(first + i);
      ColumnTexts& t = texts[i];
      t.bytes.append(field);
      t.offsets.push_back(t.bytes.size());
      infer_push_field(states[i], field);
    }
    ++rows;
  }

  frame::ColumnMap columns;
  for (std::size_t i = 0; i < n; ++i) {
    columns.insert_or_assign(names[i], finish_column_state(std::move(states[i]), std::move(texts[i])));
  }
  return assemble_read_frame(index_from_labels_or_range(std::move(labels), rows), std::move(columns), names);
}

}  // namespace csv_default_dialect_local
}  // namespace

frame::DataFrame read_csv_default_dialect(std::string_view input) {
  using namespace csv_default_dialect_local;
  if (std::optional<frame::DataFrame> hit = csv_parse_cache_get(kCachePath, input)) return std::move(*hit);
  if (scan_unterminated_quote(input, ',', '"', true, std::nullopt)) throw IoError::unterminated_quote();

  CsvRecordSplitter splitter(input, CsvDialect{});
  CsvRecord header;
  if (!splitter.next(header) || header.size() == 0) throw IoError::no_headers();
  std::vector<std::string_view> header_fields;
  header_fields.reserve(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) header_fields.push_back(header.field(i));
  const std::vector<std::string> names = header_column_names(header_fields);
  check_duplicate_names(names);

  const bool implicit_index = has_implicit_index(input, names.size());
  std::optional<frame::DataFrame> result;
  if (!implicit_index) {
    result = read_csv_numeric(input, names);
    if (!result) result = read_csv_numeric_records(input, names);
    if (!result) result = read_csv_parallel_inferred(input, names);
  }
  if (!result) result = read_serial(input, splitter, names, implicit_index);

  csv_parse_cache_put(kCachePath, input, *result);
  return std::move(*result);
}

}  // namespace qv::io
