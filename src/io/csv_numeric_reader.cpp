// The numeric CSV reader: a rectangle of plain numbers read straight from the bytes into
// Int64 and Float64 columns. Anything else declines, so the caller takes a general road.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "index/index_build.h"
#include "io/csv_fast_readers.h"
#include "io/csv_numeric_reader_internal.h"
#include "io/csv_parallel_join_internal.h"
#include "io/csv_splitter.h"
#include "io/io_error.h"
#include "io/read_frame_helpers.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::io {

namespace {
namespace csv_numeric_reader_local {

std::atomic<std::uint64_t> g_parallel_min_bytes{0};

constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
constexpr int kFastDigits = 17;
constexpr std::uint64_t kMergeMinValues = 65536;

// Powers of ten up to 10^17, all exact doubles, so value / 10^k is one correctly rounded
// division.
constexpr double kPow10[kFastDigits + 1] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                            1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

bool is_trim_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::size_t capacity_hint(std::size_t bytes, std::size_t n) { return n == 0 ? bytes : bytes / (8 * n); }

// Columns merged on up to 8 workers of contiguous column groups; none when a merge fails.
std::optional<std::vector<NumericAccumulator>> merge_chunks(std::vector<NumericChunk>& chunks, std::size_t n,
                                                            std::uint64_t rows) {
  std::vector<std::uint8_t> any_float(n, 0);
  for (const NumericChunk& chunk : chunks) {
    for (std::size_t i = 0; i < n; ++i) any_float[i] |= chunk.columns[i].is_float ? 1 : 0;
  }
  std::uint64_t values = 0;
  const bool wide = __builtin_mul_overflow(rows, static_cast<std::uint64_t>(n), &values);
  if (n >= 2 && !wide && values >= kMergeMinValues) {
    const std::size_t t = std::min<std::size_t>(n, 8);
    const std::size_t group = columnar::ceil_div(n, t);
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t first = 0; first < n; first += group) groups.emplace_back(first, std::min(n, first + group));
    auto merged = csv_fast::fan_out_items(groups, [&](const std::pair<std::size_t, std::size_t>& g) {
      std::vector<NumericAccumulator> out;
      out.reserve(g.second - g.first);
      for (std::size_t i = g.first; i < g.second; ++i) {
        auto column = merge_numeric_column(chunks, i, any_float[i] != 0, rows);
        if (!column) return std::optional<std::vector<NumericAccumulator>>();
        out.push_back(std::move(*column));
      }
      return std::optional<std::vector<NumericAccumulator>>(std::move(out));
    });
    std::vector<NumericAccumulator> columns;
    columns.reserve(n);
    for (auto& part : merged) {
      if (!part) return std::nullopt;
      for (auto& column : *part) columns.push_back(std::move(column));
    }
    return columns;
  }
  std::vector<NumericAccumulator> columns;
  columns.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto column = merge_numeric_column(chunks, i, any_float[i] != 0, rows);
    if (!column) return std::nullopt;
    columns.push_back(std::move(*column));
  }
  return columns;
}

// The parallel scan and merge; none sends the caller to the serial scan.
std::optional<std::pair<std::vector<NumericAccumulator>, std::uint64_t>> scan_parallel(std::string_view data,
                                                                                       std::size_t n) {
  const std::uint64_t workers = std::min(columnar::worker_pool_size(), csv_fast::kMaxScanWorkers);
  const auto ranges = split_even_ranges(data, data.size(), workers);
  if (!ranges) return std::nullopt;
  auto chunks = csv_fast::fan_out_items(*ranges, [data, n](const ByteRange& r) {
    return parse_numeric_chunk(data.substr(r.first, r.second - r.first), n);
  });
  std::vector<NumericChunk> parts;
  parts.reserve(chunks.size());
  std::uint64_t rows = 0;
  for (auto& chunk : chunks) {
    if (!chunk || chunk->columns.size() != n) return std::nullopt;
    if (__builtin_add_overflow(rows, chunk->rows, &rows) ||
        rows > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    parts.push_back(std::move(*chunk));
  }
  auto columns = merge_chunks(parts, n, rows);
  if (!columns) return std::nullopt;
  return std::make_pair(std::move(*columns), rows);
}

}  // namespace csv_numeric_reader_local
}  // namespace

namespace nr = csv_numeric_reader_local;

NumericAccumulator NumericAccumulator::with_capacity(std::size_t hint) {
  NumericAccumulator acc;
  acc.ints.reserve(hint);
  return acc;
}

void NumericAccumulator::push_int(std::int64_t v) {
  if (is_float) {
    floats.push_back(types::int_to_f64_as_text(v));
  } else {
    ints.push_back(v);
  }
}

void NumericAccumulator::push_float(double v) {
  if (!is_float) {
    floats.reserve(std::max(ints.capacity(), ints.size() + 1));
    for (const std::int64_t i : ints) floats.push_back(types::int_to_f64_as_text(i));
    ints = std::vector<std::int64_t>();
    is_float = true;
  }
  floats.push_back(v);
}

void set_csv_parallel_min_bytes_for_tests(std::uint64_t bytes) {
  nr::g_parallel_min_bytes.store(bytes, std::memory_order_relaxed);
}

std::uint64_t csv_parallel_min_bytes() {
  const std::uint64_t lowered = nr::g_parallel_min_bytes.load(std::memory_order_relaxed);
  return lowered != 0 ? lowered : csv_fast::kParallelMinBytes;
}

std::optional<std::int64_t> parse_i64_strict(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  return types::parse_decimal_int64(text);
}

bool push_numeric_field(NumericAccumulator& acc, std::string_view field) {
  if (is_default_na_text(field)) return false;
  std::string_view t = field;
  while (!t.empty() && nr::is_trim_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && nr::is_trim_space(t.back())) t.remove_suffix(1);
  if (t.empty()) return false;
  if (types::equals_ignore_ascii_case(field, "true") || types::equals_ignore_ascii_case(field, "false")) return false;
  const bool trimmed = t.size() != field.size();
  if (t.find_first_of(".eE") == std::string_view::npos) {
    const auto v = parse_i64_strict(t);
    if (v) {
      // An integer in a float list converts like the integer, as the other readers do:
      // "-0" stays 0.0 and leading zeros do not change a wide value's rounding.
      if (acc.is_float) {
        acc.floats.push_back(types::int_to_f64_as_text(*v));
      } else {
        acc.ints.push_back(*v);
      }
      return true;
    }
    if (!acc.is_float) return false;
  }
  const auto v = read_csv_float(t, !trimmed);
  if (!v) return false;
  acc.push_float(*v);
  return true;
}

std::optional<NumericChunk> parse_numeric_chunk(std::string_view range, std::size_t n) {
  if (n == 0) return std::nullopt;
  NumericChunk chunk;
  chunk.columns.reserve(n);
  const std::size_t hint = nr::capacity_hint(range.size(), n);
  for (std::size_t i = 0; i < n; ++i) chunk.columns.push_back(NumericAccumulator::with_capacity(hint));

  const char* p = range.data();
  const char* const end = p + range.size();
  std::uint64_t rows = 0;
  while (p < end) {
    std::size_t col = 0;
    for (;;) {
      // col < n holds here: a ',' after the n-th field declines below.
      NumericAccumulator& acc = chunk.columns[col];
      const char* q = p;
      bool negative = false;
      if (*q == '+' || *q == '-') {
        negative = *q == '-';
        ++q;
      }
      std::uint64_t value = 0;
      int digits = 0;
      int frac = -1;  // digits after the point; -1 without a point
      bool fast = true;
      for (; q < end; ++q) {
        const char c = *q;
        const unsigned d = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
        if (d < 10) {
          if (digits == nr::kFastDigits) {
            fast = false;
            break;
          }
          value = value * 10 + d;
          ++digits;
          if (frac >= 0) ++frac;
        } else if (c == '.' && frac < 0) {
          frac = 0;
        } else {
          break;
        }
      }
      if (fast && (q == end || *q == ',' || *q == '\n') && digits > 0 && frac != 0 && value <= nr::kExactLimit) {
        if (frac < 0) {
          const auto v = static_cast<std::int64_t>(value);
          if (acc.is_float) {
            acc.floats.push_back(static_cast<double>(negative ? -v : v));  // "-0" is 0.0, not -0.0
          } else {
            acc.ints.push_back(negative ? -v : v);
          }
        } else {
          const double x = static_cast<double>(value) / nr::kPow10[frac];
          acc.push_float(negative ? -x : x);
        }
      } else {
        // Any other field: its bytes up to the next ',' or line end.
        const char* f_end = p;
        while (f_end < end && *f_end != ',' && *f_end != '\n') ++f_end;
        const std::string_view field(p, static_cast<std::size_t>(f_end - p));
        if (field.find('"') != std::string_view::npos) return std::nullopt;
        const auto cr = field.find('\r');
        if (cr != std::string_view::npos && (cr + 1 != field.size() || f_end == end || *f_end != '\n')) {
          return std::nullopt;
        }
        if (!push_numeric_field(acc, field)) return std::nullopt;
        q = f_end;
      }
      p = q;
      ++col;
      if (p == end) break;
      if (*p == ',') {
        if (col == n || p + 1 == end) return std::nullopt;
        ++p;
        continue;
      }
      ++p;  // '\n'
      break;
    }
    if (col != n) return std::nullopt;
    ++rows;
  }
  chunk.rows = rows;
  return chunk;
}

std::optional<NumericAccumulator> merge_numeric_column(std::vector<NumericChunk>& chunks, std::size_t column,
                                                       bool any_float, std::uint64_t rows) {
  for (const NumericChunk& chunk : chunks) QV_CHECK(column < chunk.columns.size(), "merged column within every chunk");
  NumericAccumulator out;
  if (chunks.size() == 1) {
    NumericAccumulator& only = chunks.front().columns[column];
    if (!any_float && only.is_float) return std::nullopt;
    out = std::move(only);
    if (any_float && !out.is_float) {
      out.floats.reserve(out.ints.size());
      for (const std::int64_t v : out.ints) out.floats.push_back(types::int_to_f64_as_text(v));
      out.ints = std::vector<std::int64_t>();
      out.is_float = true;
    }
    return out;
  }
  if (any_float) {
    out.is_float = true;
    out.floats.reserve(rows);
    for (NumericChunk& chunk : chunks) {
      NumericAccumulator& acc = chunk.columns[column];
      if (acc.is_float) {
        out.floats.insert(out.floats.end(), acc.floats.begin(), acc.floats.end());
      } else {
        for (const std::int64_t v : acc.ints) out.floats.push_back(types::int_to_f64_as_text(v));
      }
      acc = NumericAccumulator();
    }
    return out;
  }
  for (const NumericChunk& chunk : chunks) {
    if (chunk.columns[column].is_float) return std::nullopt;
  }
  out.ints.reserve(rows);
  for (NumericChunk& chunk : chunks) {
    NumericAccumulator& acc = chunk.columns[column];
    out.ints.insert(out.ints.end(), acc.ints.begin(), acc.ints.end());
    acc = NumericAccumulator();
  }
  return out;
}

frame::DataFrame build_numeric_frame(const std::vector<std::string>& names, std::vector<NumericAccumulator> columns,
                                     std::uint64_t rows) {
  QV_CHECK(columns.size() == names.size(), "one accumulator per column name");
  QV_CHECK(rows <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
           "CSV row count must be non-negative");
  frame::ColumnMap map;
  for (std::size_t i = 0; i < names.size(); ++i) {
    NumericAccumulator& acc = columns[i];
    QV_CHECK(acc.size() == rows, "every numeric column holds one value per row");
    map.insert_or_assign(names[i], acc.is_float ? columnar::column_from_f64_vec(std::move(acc.floats))
                                                : columnar::column_from_i64_values(std::move(acc.ints)));
  }
  return assemble_read_frame(index::default_range_index(static_cast<std::int64_t>(rows)), std::move(map), names);
}

std::optional<frame::DataFrame> read_csv_numeric(std::string_view input, const std::vector<std::string>& names) {
  const std::size_t n = names.size();
  if (n == 0) return std::nullopt;
  const std::size_t nl = input.find('\n');
  // An empty first line is skipped by the splitter that found the names, so the header record
  // lies inside what would be the data region here.
  if (nl == std::string_view::npos || nl == 0) return std::nullopt;
  const std::string_view header = input.substr(0, nl);
  if (header.find_first_of("\"\r") != std::string_view::npos) return std::nullopt;
  if (nl + 1 == input.size()) return std::nullopt;
  const std::string_view data = input.substr(nl + 1);

  if (data.size() >= csv_parallel_min_bytes()) {
    if (auto scanned = nr::scan_parallel(data, n)) {
      return build_numeric_frame(names, std::move(scanned->first), scanned->second);
    }
  }
  auto chunk = parse_numeric_chunk(data, n);
  if (!chunk) return std::nullopt;
  return build_numeric_frame(names, std::move(chunk->columns), chunk->rows);
}

std::optional<frame::DataFrame> read_csv_numeric_records(std::string_view input,
                                                         const std::vector<std::string>& names) {
  const std::size_t n = names.size();
  if (n == 0) return std::nullopt;
  CsvRecordSplitter splitter(input, CsvDialect{});
  CsvRecord record;
  splitter.next(record);  // the header record; the names come from the caller
  std::vector<NumericAccumulator> columns;
  columns.reserve(n);
  const std::size_t hint = nr::capacity_hint(input.size(), n);
  for (std::size_t i = 0; i < n; ++i) columns.push_back(NumericAccumulator::with_capacity(hint));
  std::uint64_t rows = 0;
  while (splitter.next(record)) {
    if (record.size() > n) throw IoError::field_count_mismatch(n, rows + 2, record.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (!push_numeric_field(columns[i], record.field_or_empty(i))) return std::nullopt;
    }
    ++rows;
  }
  if (rows == 0) return std::nullopt;
  return build_numeric_frame(names, std::move(columns), rows);
}

}  // namespace qv::io
