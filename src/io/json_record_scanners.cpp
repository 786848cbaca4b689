#include "io/json_record_scanners.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "index/index_build.h"
#include "io/io_error.h"
#include "io/json_reader.h"
#include "io/read_frame_helpers.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::io {

namespace {
namespace json_record_scanners_local {

constexpr std::uint64_t kDefaultMinRecords = 50'000;
constexpr std::uint64_t kDefaultMinChunkRecords = 16'384;
constexpr std::uint64_t kMaxChunks = 16;
constexpr std::uint64_t kUnset = std::numeric_limits<std::uint64_t>::max();

std::atomic<std::uint64_t> g_min_records_override{0};

struct Thresholds {
  std::uint64_t min_records;
  std::uint64_t min_chunk_records;
};

// The lowered thresholds keep the ratio of the real ones, so a lowered run plans chunks
// the way a full-size run does.
Thresholds thresholds() {
  const std::uint64_t lowered = g_min_records_override.load(std::memory_order_relaxed);
  if (lowered == 0) return {kDefaultMinRecords, kDefaultMinChunkRecords};
  return {lowered, std::max<std::uint64_t>(1, lowered * kDefaultMinChunkRecords / kDefaultMinRecords)};
}

inline bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_number_char(char c) { return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }

std::uint64_t skip_ws(std::string_view text, std::uint64_t i) {
  while (i < text.size() && is_ws(text[i])) ++i;
  return i;
}

// A number read by strict JSON rules: an integer when the text has no fraction or exponent
// and fits int64, else a finite double.
struct JsonNumber {
  bool is_int;
  std::int64_t i;
  double f;
};

std::optional<JsonNumber> read_json_number(const char* first, const char* last) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  if (p >= last || !is_digit(*p)) return std::nullopt;
  const char* digits = p;
  if (*p == '0') {
    ++p;
  } else {
    while (p < last && is_digit(*p)) ++p;
  }
  const char* digits_end = p;
  bool is_int = true;
  if (p < last && *p == '.') {
    ++p;
    if (p >= last || !is_digit(*p)) return std::nullopt;
    while (p < last && is_digit(*p)) ++p;
    is_int = false;
  }
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    if (p >= last || !is_digit(*p)) return std::nullopt;
    while (p < last && is_digit(*p)) ++p;
    is_int = false;
  }
  if (p != last) return std::nullopt;
  if (is_int && digits_end - digits <= 19) {
    std::uint64_t magnitude = 0;
    for (const char* d = digits; d < digits_end; ++d) magnitude = magnitude * 10 + static_cast<std::uint64_t>(*d - '0');
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && magnitude <= kMax) return JsonNumber{true, static_cast<std::int64_t>(magnitude), 0.0};
    if (negative && magnitude <= kMax + 1) {
      return JsonNumber{true, static_cast<std::int64_t>(0 - magnitude), 0.0};
    }
  }
  // The same float reader as the general path's number texts, so both give one value.
  const std::optional<double> value = types::read_standard_float(std::string_view(first, static_cast<std::size_t>(last - first)));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return JsonNumber{false, 0, *value};
}

// A string body from just after its opening quote: the view up to the closing quote, or
// none at a backslash, a raw control character or the range's end (the parser refuses raw
// control characters, so must we).
inline std::optional<std::string_view> read_plain_string(std::string_view text, std::uint64_t& i, std::uint64_t end) {
  const std::uint64_t begin = i;
  while (i < end) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      const std::string_view body = text.substr(begin, i - begin);
      ++i;
      return body;
    }
    if (c == '\\' || c < 0x20) return std::nullopt;
    ++i;
  }
  return std::nullopt;
}

inline bool match_word(std::string_view text, std::uint64_t& i, std::uint64_t end, std::string_view word) {
  if (end - i < word.size() || text.compare(i, word.size(), word) != 0) return false;
  i += word.size();
  return true;
}

inline std::uint64_t number_run_end(std::string_view text, std::uint64_t i, std::uint64_t end) {
  while (i < end && is_number_char(text[i])) ++i;
  return i;
}

// A scalar value at i (not a container, not an escaped string); none declines.
std::optional<types::Scalar> read_scalar_value(std::string_view text, std::uint64_t& i, std::uint64_t end) {
  if (i >= end) return std::nullopt;
  const char c = text[i];
  if (c == '"') {
    ++i;
    auto body = read_plain_string(text, i, end);
    if (!body) return std::nullopt;
    return types::Scalar::utf8(std::string(*body));
  }
  if (c == '-' || is_digit(c)) {
    const std::uint64_t run_end = number_run_end(text, i, end);
    const auto number = read_json_number(text.data() + i, text.data() + run_end);
    if (!number) return std::nullopt;
    i = run_end;
    return number->is_int ? types::Scalar::int64(number->i) : types::Scalar::float64(number->f);
  }
  if (match_word(text, i, end, "true")) return types::Scalar::boolean(true);
  if (match_word(text, i, end, "false")) return types::Scalar::boolean(false);
  if (match_word(text, i, end, "null")) return types::Scalar::null();
  return std::nullopt;
}

// The record's opening "{" at i (after white space), i moved to the first member or "}";
// false declines.
bool open_record(std::string_view text, std::uint64_t& i, std::uint64_t end) {
  i = skip_ws(text, i);
  if (i >= end || text[i] != '{') return false;
  i = skip_ws(text, i + 1);
  return i < end;
}

// The member name at i, i moved past its closing quote; none declines.
std::optional<std::string_view> read_member_name(std::string_view text, std::uint64_t& i, std::uint64_t end) {
  if (i >= end || text[i] != '"') return std::nullopt;
  ++i;
  return read_plain_string(text, i, end);
}

// What follows a member's value: "," and the next member (white space skipped past both),
// "}" closing the object, or anything else, a missing comma included. A comma must lead to
// another member: the caller's name check refuses "{...,}".
enum class MemberEnd { Next, Close, Bad };

MemberEnd after_member(std::string_view text, std::uint64_t& i, std::uint64_t end) {
  i = skip_ws(text, i);
  if (i >= end) return MemberEnd::Bad;
  if (text[i] == ',') {
    i = skip_ws(text, i + 1);
    return MemberEnd::Next;
  }
  return text[i] == '}' ? MemberEnd::Close : MemberEnd::Bad;
}

// Column state of one record scan: names in order of first appearance, a value list per
// name and, per column, the last record that set it.
class RecordColumns {
 public:
  std::vector<std::string> names;
  std::vector<std::vector<types::Scalar>> columns;
  std::uint64_t rows = 0;

  // One record starting at i (after whitespace); false declines.
  bool read_record(std::string_view text, std::uint64_t& i, std::uint64_t end) {
    if (!open_record(text, i, end)) return false;
    std::size_t guess = 0;
    if (text[i] != '}') {
      while (true) {
        const auto name = read_member_name(text, i, end);
        if (!name) return false;
        i = skip_ws(text, i);
        if (i >= end || text[i] != ':') return false;
        i = skip_ws(text, i + 1);
        auto value = read_scalar_value(text, i, end);
        if (!value) return false;
        const std::size_t col = column_of(*name, guess);
        guess = col + 1;
        if (last_row_[col] == rows) {
          columns[col].back() = std::move(*value);  // a repeated member: the later value wins
        } else {
          columns[col].push_back(std::move(*value));
          last_row_[col] = rows;
        }
        const MemberEnd next = after_member(text, i, end);
        if (next == MemberEnd::Close) break;
        if (next == MemberEnd::Bad) return false;
      }
    }
    ++i;  // the closing brace
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (last_row_[c] != rows) {
        columns[c].push_back(types::Scalar::null());
        last_row_[c] = rows;
      }
    }
    ++rows;
    return true;
  }

 private:
  // Records mostly repeat one member order, so the column after the previous member is
  // tried before the map.
  std::size_t column_of(std::string_view name, std::size_t guess) {
    if (guess < names.size() && names[guess] == name) return guess;
    const auto found = by_name_.find(name);
    if (found != by_name_.end()) return found->second;
    const std::size_t col = names.size();
    names.emplace_back(name);
    by_name_.emplace(name, col);
    std::vector<types::Scalar> list;
    list.reserve(rows + 1);
    list.resize(rows, types::Scalar::null());
    columns.push_back(std::move(list));
    last_row_.push_back(kUnset);
    return col;
  }

  // Keys are views into the scanned text, which outlives the scan.
  std::unordered_map<std::string_view, std::size_t> by_name_;
  std::vector<std::uint64_t> last_row_;
};

// One numeric record at i; the first record fixes the names, later ones must repeat them.
bool read_numeric_record(std::string_view text, std::uint64_t& i, std::uint64_t end, NumericRecordsChunk& chunk) {
  if (!open_record(text, i, end)) return false;
  const bool first = chunk.rows == 0;
  std::size_t member = 0;
  if (text[i] != '}') {
    while (true) {
      const auto name = read_member_name(text, i, end);
      if (!name) return false;
      if (first) {
        // A repeated name would make two columns of one name; the general path keeps one.
        for (const auto& seen : chunk.names) {
          if (seen == *name) return false;
        }
        chunk.names.emplace_back(*name);
        chunk.columns.push_back(NumericAccumulator::with_capacity(1024));
      } else if (member >= chunk.names.size() || chunk.names[member] != *name) {
        return false;
      }
      i = skip_ws(text, i);
      if (i >= end || text[i] != ':') return false;
      i = skip_ws(text, i + 1);
      if (i >= end || !(text[i] == '-' || is_digit(text[i]))) return false;
      const std::uint64_t run_end = number_run_end(text, i, end);
      const auto number = read_json_number(text.data() + i, text.data() + run_end);
      if (!number) return false;
      i = run_end;
      // Integers meeting floats take their nearest double, as the value-tree road types
      // them (the accumulator's own conversion follows the CSV text rule).
      NumericAccumulator& acc = chunk.columns[member];
      if (number->is_int) {
        if (acc.is_float) {
          acc.floats.push_back(static_cast<double>(number->i));
        } else {
          acc.ints.push_back(number->i);
        }
      } else {
        if (!acc.is_float) {
          acc.floats.reserve(acc.ints.size() + 1);
          for (const std::int64_t v : acc.ints) acc.floats.push_back(static_cast<double>(v));
          acc.ints = {};
          acc.is_float = true;
        }
        acc.floats.push_back(number->f);
      }
      ++member;
      const MemberEnd next = after_member(text, i, end);
      if (next == MemberEnd::Close) break;
      if (next == MemberEnd::Bad) return false;
    }
  }
  if (member != chunk.names.size() || member == 0) return false;
  ++i;
  ++chunk.rows;
  return true;
}

// Records separated by commas over [start, end): every comma leads to a record.
template <class ReadRecord>
bool scan_record_run(std::string_view text, std::uint64_t start, std::uint64_t end, ReadRecord&& read_record) {
  std::uint64_t i = skip_ws(text, start);
  if (i >= end) return true;
  while (true) {
    if (!read_record(i)) return false;
    i = skip_ws(text, i);
    if (i >= end) return i == end;
    if (text[i] != ',') return false;
    ++i;
  }
}

bool valid_range(std::string_view text, std::uint64_t start, std::uint64_t end) {
  return start <= end && end <= text.size();
}

struct ByteRange {
  std::uint64_t start;
  std::uint64_t end;
};

// Byte ranges of the chunks: record boundaries lie at the separator commas; the first chunk
// starts after "[" and the last ends at "]".
std::vector<ByteRange> plan_chunk_ranges(const std::vector<std::uint64_t>& commas, std::uint64_t open,
                                         std::uint64_t close) {
  const std::uint64_t records = commas.size() + 1;
  const std::vector<std::uint64_t> sizes = json_record_chunk_sizes(records, columnar::worker_pool_size());
  std::vector<ByteRange> ranges;
  ranges.reserve(sizes.size());
  std::uint64_t first_record = 0;
  for (const std::uint64_t size : sizes) {
    const std::uint64_t next = first_record + size;
    QV_CHECK(next <= records, "json chunk plan within the records");
    const std::uint64_t start = first_record == 0 ? open + 1 : commas[first_record - 1] + 1;
    const std::uint64_t end = next == records ? close : commas[next - 1];
    QV_CHECK(start <= end && end <= close, "json chunk range within the array");
    ranges.push_back({start, end});
    first_record = next;
  }
  QV_CHECK(sizes.empty() || first_record == records, "json chunk plan covers the records");
  return ranges;
}

// The chunks of one records array, scanned on workers and joined in order, with their total
// rows; none when the array has one chunk only or a chunk declined, is empty or names other
// members than the first.
template <class Chunk>
struct ScannedChunks {
  std::vector<std::optional<Chunk>> chunks;
  std::uint64_t rows = 0;
};

template <class Chunk, class Scan>
std::optional<ScannedChunks<Chunk>> scan_chunks_in_order(std::string_view text, const std::vector<std::uint64_t>& commas,
                                                         std::uint64_t open, std::uint64_t close, Scan scan,
                                                         const char* thread_name) {
  const std::vector<ByteRange> ranges = plan_chunk_ranges(commas, open, close);
  if (ranges.empty()) return std::nullopt;

  columnar::FanOutScope<std::optional<Chunk>> scope(ranges.size(), columnar::WorkerErrors::AsPanics);
  for (const ByteRange r : ranges) scope.start([text, r, scan] { return scan(text, r.start, r.end); });
  ScannedChunks<Chunk> out{columnar::join_workers_in_order(scope, thread_name), 0};

  for (const auto& chunk : out.chunks) {
    if (!chunk || chunk->rows == 0 || chunk->names != out.chunks.front()->names) return std::nullopt;
    out.rows += chunk->rows;
  }
  return out;
}

frame::DataFrame finish_frame(index::Index index, std::vector<std::string> names, std::vector<columnar::Column> cols) {
  frame::ColumnMap map;
  for (std::size_t c = 0; c < names.size(); ++c) map.emplace(names[c], std::move(cols[c]));
  return restore_index_levels(assemble_read_frame(std::move(index), std::move(map), names));
}

std::int64_t row_count_i64(std::uint64_t rows) {
  QV_CHECK(rows <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), "json row count fits int64");
  return static_cast<std::int64_t>(rows);
}

// Fewer records than the threshold cannot fit in a text this short: each takes at least
// "{}" and a comma.
bool too_short_for_parallel(std::string_view text) { return text.size() / 3 + 1 < thresholds().min_records; }

constexpr std::array<bool, 256> byte_table(std::string_view bytes) {
  std::array<bool, 256> table{};
  for (const char c : bytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kStringStop = byte_table("\"\\");
constexpr std::array<bool, 256> kStructural = byte_table("\"[]{},");

struct ColumnBuild {
  std::optional<columnar::Column> column;
  std::optional<IoError> error;
};

}  // namespace json_record_scanners_local
}  // namespace

using namespace json_record_scanners_local;

void set_json_parallel_min_records_for_tests(std::uint64_t records) {
  g_min_records_override.store(records, std::memory_order_relaxed);
}

std::vector<std::uint64_t> json_record_chunk_sizes(std::uint64_t records, std::uint64_t workers) {
  const Thresholds t = thresholds();
  if (records < t.min_records) return {};
  const std::uint64_t k = std::min(workers, records / t.min_chunk_records);
  if (k < 2) return {};
  const std::uint64_t count = std::min(k, kMaxChunks);
  const std::uint64_t size = columnar::ceil_div(records, count);
  std::vector<std::uint64_t> sizes;
  for (std::uint64_t first = 0; first < records; first += size) sizes.push_back(std::min(size, records - first));
  return sizes;
}

std::optional<RecordsChunk> scan_records_chunk(std::string_view text, std::uint64_t start, std::uint64_t end) {
  if (!valid_range(text, start, end)) return std::nullopt;
  text = text.substr(0, end);  // no step may look past the range
  RecordColumns state;
  if (!scan_record_run(text, start, end, [&](std::uint64_t& i) { return state.read_record(text, i, end); })) {
    return std::nullopt;
  }
  return RecordsChunk{std::move(state.names), std::move(state.columns), state.rows};
}

std::optional<NumericRecordsChunk> scan_numeric_records_chunk(std::string_view text, std::uint64_t start,
                                                              std::uint64_t end) {
  if (!valid_range(text, start, end)) return std::nullopt;
  text = text.substr(0, end);
  NumericRecordsChunk chunk;
  if (!scan_record_run(text, start, end, [&](std::uint64_t& i) { return read_numeric_record(text, i, end, chunk); })) {
    return std::nullopt;
  }
  if (chunk.names.empty()) return std::nullopt;
  return chunk;
}

std::optional<frame::DataFrame> read_records_numeric_parallel(std::string_view text) {
  if (too_short_for_parallel(text)) return std::nullopt;
  const std::uint64_t open = skip_ws(text, 0);
  if (open >= text.size() || text[open] != '[') return std::nullopt;
  std::uint64_t close = text.size();
  while (close > open + 1 && is_ws(text[close - 1])) --close;
  if (close <= open + 1) return std::nullopt;
  --close;
  if (text[close] != ']' || close == open + 1) return std::nullopt;

  // Separators "},{\"": the record boundary is the comma.
  std::vector<std::uint64_t> commas;
  const char* base = text.data();
  const char* p = base + open + 1;
  const char* last = base + close;
  while (last - p >= 4) {
    const void* hit = std::memchr(p, '}', static_cast<std::size_t>(last - p - 3));
    if (hit == nullptr) break;
    const char* h = static_cast<const char*>(hit);
    if (h[1] == ',' && h[2] == '{' && h[3] == '"') {
      commas.push_back(static_cast<std::uint64_t>(h + 1 - base));
      p = h + 4;
    } else {
      p = h + 1;
    }
  }
  auto scanned = scan_chunks_in_order<NumericRecordsChunk>(
      text, commas, open, close,
      [](std::string_view t, std::uint64_t start, std::uint64_t end) { return scan_numeric_records_chunk(t, start, end); },
      "json numeric parse thread");
  if (!scanned) return std::nullopt;
  std::vector<std::optional<NumericRecordsChunk>>& chunks = scanned->chunks;
  const std::uint64_t rows = scanned->rows;
  const std::vector<std::string>& names = chunks.front()->names;
  std::vector<columnar::Column> cols;
  cols.reserve(names.size());
  for (std::size_t c = 0; c < names.size(); ++c) {
    const bool any_float = std::any_of(chunks.begin(), chunks.end(), [c](const auto& ch) { return ch->columns[c].is_float; });
    if (any_float) {
      std::vector<columnar::F64SliceRecord> pieces;
      for (auto& chunk : chunks) {
        NumericAccumulator& acc = chunk->columns[c];
        if (!acc.is_float) {
          acc.floats.reserve(acc.ints.size());
          for (const std::int64_t v : acc.ints) acc.floats.push_back(static_cast<double>(v));
          acc.ints = {};
          acc.is_float = true;
        }
        const std::uint64_t count = acc.floats.size();
        pieces.push_back({columnar::share_vec(std::move(acc.floats)), 0, count});
      }
      cols.push_back(columnar::column_from_f64_chunks(std::move(pieces), rows));
    } else {
      std::vector<columnar::I64SliceRecord> pieces;
      for (auto& chunk : chunks) {
        const std::uint64_t count = chunk->columns[c].ints.size();
        pieces.push_back({columnar::share_vec(std::move(chunk->columns[c].ints)), 0, count});
      }
      cols.push_back(columnar::column_from_i64_chunks(std::move(pieces), rows));
    }
  }
  std::vector<std::string> owned_names = names;
  return finish_frame(index::default_range_index(row_count_i64(rows)), std::move(owned_names), std::move(cols));
}

std::optional<frame::DataFrame> read_records_parallel(std::string_view text) {
  if (too_short_for_parallel(text)) return std::nullopt;
  const std::uint64_t open = skip_ws(text, 0);
  if (open >= text.size() || text[open] != '[') return std::nullopt;

  // The matching "]" and the commas between records, outside strings.
  std::vector<std::uint64_t> commas;
  std::uint64_t depth = 0;
  bool in_string = false;
  std::uint64_t close = kUnset;
  const std::uint64_t size = text.size();
  for (std::uint64_t i = open; i < size; ++i) {
    if (in_string) {
      // Most bytes of a string are neither a quote nor a backslash: skip them in one run.
      while (i < size && !kStringStop[static_cast<unsigned char>(text[i])]) ++i;
      if (i >= size) break;
      if (text[i] == '\\') {
        ++i;
      } else {
        in_string = false;
      }
      continue;
    }
    while (i < size && !kStructural[static_cast<unsigned char>(text[i])]) ++i;
    if (i >= size) break;
    const char c = text[i];
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{': ++depth; break;
      case ']':
      case '}': --depth; break;
      case ',':
        if (depth == 1) commas.push_back(i);
        break;
      default: break;
    }
    if (depth == 0) {
      close = i;
      break;
    }
  }
  if (close == kUnset || close == open + 1 || skip_ws(text, close + 1) != text.size()) return std::nullopt;

  auto scanned = scan_chunks_in_order<RecordsChunk>(
      text, commas, open, close,
      [](std::string_view t, std::uint64_t start, std::uint64_t end) { return scan_records_chunk(t, start, end); },
      "json parse thread");
  if (!scanned) return std::nullopt;
  std::vector<std::optional<RecordsChunk>>& chunks = scanned->chunks;
  const std::uint64_t rows = scanned->rows;
  if (chunks.front()->names.empty()) return std::nullopt;
  std::vector<std::string> names = std::move(chunks.front()->names);

  const std::size_t width = names.size();
  columnar::FanOutScope<ColumnBuild> builds(width, columnar::WorkerErrors::AsPanics);
  for (std::size_t c = 0; c < width; ++c) {
    std::vector<std::vector<types::Scalar>> parts;
    parts.reserve(chunks.size());
    for (auto& chunk : chunks) parts.push_back(std::move(chunk->columns[c]));
    // Each worker joins its own column's chunk lists, so the merge runs in parallel too.
    builds.start([parts = std::move(parts), rows]() mutable {
      std::vector<types::Scalar> list = std::move(parts.front());
      list.reserve(rows);
      for (std::size_t k = 1; k < parts.size(); ++k) {
        list.insert(list.end(), std::make_move_iterator(parts[k].begin()), std::make_move_iterator(parts[k].end()));
        parts[k] = {};
      }
      try {
        return ColumnBuild{json_column_from_scalars(std::move(list)), std::nullopt};
      } catch (const IoError& err) {
        return ColumnBuild{std::nullopt, err};
      }
    });
  }
  std::vector<ColumnBuild> built = columnar::join_workers_in_order(builds, "json column-build thread");
  std::vector<columnar::Column> cols;
  cols.reserve(width);
  for (auto& b : built) {
    if (b.error) throw *b.error;
    cols.push_back(std::move(*b.column));
  }
  return finish_frame(index::default_range_index(row_count_i64(rows)), std::move(names), std::move(cols));
}

std::optional<frame::DataFrame> read_records_serial(std::string_view text) {
  std::uint64_t i = skip_ws(text, 0);
  if (i >= text.size() || text[i] != '[') return std::nullopt;
  i = skip_ws(text, i + 1);
  if (i >= text.size() || text[i] == ']') return std::nullopt;
  RecordColumns state;
  const std::uint64_t end = text.size();
  while (true) {
    if (!state.read_record(text, i, end)) return std::nullopt;
    i = skip_ws(text, i);
    if (i >= end) return std::nullopt;
    if (text[i] == ',') {
      ++i;
      continue;
    }
    if (text[i] != ']') return std::nullopt;
    if (skip_ws(text, i + 1) != end) return std::nullopt;
    break;
  }
  std::vector<columnar::Column> cols;
  cols.reserve(state.columns.size());
  for (auto& list : state.columns) cols.push_back(json_column_from_scalars(std::move(list)));
  const std::int64_t rows = row_count_i64(state.rows);
  return finish_frame(index::range_index_from_parts(0, rows, 1), std::move(state.names), std::move(cols));
}

}  // namespace qv::io
