// The parallel inference reader: large default-dialect inputs without quotes or carriage
// returns, cut into newline-aligned ranges that workers type column by column.
#include <algorithm>
#include <cstring>
#include <limits>

#include "columnar/parallel/worker_pool.h"
#include "index/index_build.h"
#include "io/csv_fast_readers.h"
#include "io/csv_inference.h"
#include "io/csv_parallel_join_internal.h"
#include "io/csv_parallel_reader_internal.h"
#include "io/read_frame_helpers.h"
#include "types/error.h"

namespace qv::io {

std::optional<std::vector<ByteRange>> split_even_ranges(std::string_view bytes, std::uint64_t length,
                                                        std::uint64_t count) {
  if (count < 2 || length == 0) return std::nullopt;
  QV_CHECK(length <= bytes.size(), "split length within the bytes");
  const std::uint64_t step = columnar::ceil_div(length, count);
  std::vector<ByteRange> ranges;
  std::uint64_t start = 0;
  while (start < length) {
    std::uint64_t target;
    if (__builtin_add_overflow(start, step, &target)) target = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t end;
    if (target >= length) {
      end = length;
    } else {
      const void* nl = std::memchr(bytes.data() + target, '\n', length - target);
      if (nl == nullptr) return std::nullopt;
      end = static_cast<std::uint64_t>(static_cast<const char*>(nl) - bytes.data()) + 1;
    }
    ranges.emplace_back(start, end);
    start = end;
  }
  if (ranges.size() < 2) return std::nullopt;
  return ranges;
}

std::optional<TextChunk> parse_text_chunk(std::string_view range, std::size_t n) {
  if (n == 0) return std::nullopt;
  TextChunk chunk;
  const std::size_t hint = range.size() / (8 * n);
  chunk.states.reserve(n);
  chunk.texts.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    chunk.states.push_back(ColumnInference::with_capacity(hint));
    chunk.texts[i].bytes.reserve(range.size() / n);
    chunk.texts[i].offsets.reserve(hint + 1);
  }
  const char* p = range.data();
  const char* const end = p + range.size();
  std::uint64_t rows = 0;
  while (p < end) {
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* line_end = found != nullptr ? static_cast<const char*>(found) : end;
    if (line_end == p) return std::nullopt;  // a blank line
    std::size_t col = 0;
    const char* f = p;
    for (;;) {
      if (col == n) return std::nullopt;  // more fields than columns
      const void* comma = std::memchr(f, ',', static_cast<std::size_t>(line_end - f));
      const char* f_end = comma != nullptr ? static_cast<const char*>(comma) : line_end;
      const std::string_view field(f, static_cast<std::size_t>(f_end - f));
      ColumnTexts& texts = chunk.texts[col];
      texts.bytes.append(field);
      texts.offsets.push_back(texts.bytes.size());
      infer_push_field(chunk.states[col], field);
      ++col;
      if (f_end == line_end) break;
      f = f_end + 1;
    }
    for (; col < n; ++col) {
      ColumnTexts& texts = chunk.texts[col];
      texts.offsets.push_back(texts.bytes.size());
      infer_push_field(chunk.states[col], std::string_view());
    }
    ++rows;
    p = line_end == end ? end : line_end + 1;
  }
  chunk.rows = rows;
  return chunk;
}

std::optional<frame::DataFrame> read_csv_parallel_inferred(std::string_view input,
                                                           const std::vector<std::string>& names) {
  const std::size_t nl = input.find('\n');
  if (nl == std::string_view::npos || nl == 0) return std::nullopt;
  const std::string_view data = input.substr(nl + 1);
  if (data.size() < csv_parallel_min_bytes()) return std::nullopt;
  const std::size_t n = names.size();
  const std::uint64_t w = columnar::worker_pool_size();
  if (n == 0 || w < 2) return std::nullopt;
  const std::uint64_t threads = std::min(w, csv_fast::kMaxScanWorkers);
  if (input.find_first_of("\"\r") != std::string_view::npos) return std::nullopt;
  const auto ranges = split_even_ranges(data, data.size(), threads);
  if (!ranges) return std::nullopt;

  auto results = csv_fast::fan_out_items(
      *ranges, [data, n](const ByteRange& r) { return parse_text_chunk(data.substr(r.first, r.second - r.first), n); });
  std::vector<TextChunk> chunks;
  chunks.reserve(results.size());
  std::uint64_t rows = 0;
  for (auto& result : results) {
    if (!result) return std::nullopt;
    QV_CHECK(result->states.size() == n && result->texts.size() == n, "one state per column in every chunk");
    rows += result->rows;
    chunks.push_back(std::move(*result));
  }

  frame::ColumnMap columns;
  for (std::size_t i = 0; i < n; ++i) {
    ColumnInference state = std::move(chunks.front().states[i]);
    ColumnTexts texts = std::move(chunks.front().texts[i]);
    std::uint64_t earlier_rows = chunks.front().rows;
    for (std::size_t k = 1; k < chunks.size(); ++k) {
      state = merge_column_states(std::move(state), texts, std::move(chunks[k].states[i]), chunks[k].texts[i],
                                  earlier_rows);
      chunks[k].texts[i] = ColumnTexts();
      earlier_rows += chunks[k].rows;
    }
    columns.insert_or_assign(names[i], finish_column_state(std::move(state), std::move(texts)));
  }
  return assemble_read_frame(index_from_labels_or_range(std::nullopt, rows), std::move(columns), names);
}

}  // namespace qv::io
