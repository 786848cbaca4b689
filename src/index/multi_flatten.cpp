#include "index/multi_flatten.h"

#include <charconv>
#include <cstring>
#include <string>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "types/error.h"

namespace qv::index {

namespace {

constexpr std::string_view kWorkerArea = "to_flat_index thread";

// One chunk's texts: its bytes and the end of each row, relative to its own bytes.
struct ChunkText {
  std::vector<char> bytes;
  std::vector<std::uint64_t> ends;
};

void append(std::vector<char>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The common kinds skip the general display: digits directly, texts by copy.
void append_label(std::vector<char>& out, const IndexLabel& label, std::string& scratch) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: {
      char digits[24];
      const auto res = std::to_chars(digits, digits + sizeof digits, label.as_int64());
      out.insert(out.end(), digits, res.ptr);
      return;
    }
    case IndexLabelKind::Utf8: append(out, label.as_utf8()); return;
    default:
      scratch.clear();
      types::label_display(label, scratch);
      append(out, scratch);
      return;
  }
}

ChunkText format_rows(const Levels& levels, std::string_view sep, std::uint64_t begin, std::uint64_t end) {
  ChunkText out;
  const std::uint64_t rows = end - begin;
  out.ends.reserve(rows);
  // A guess that avoids most regrowth for short labels.
  out.bytes.reserve(rows * (levels.size() * (8 + sep.size())));
  std::string scratch;
  for (std::uint64_t r = begin; r < end; ++r) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
      if (i != 0) append(out.bytes, sep);
      append_label(out.bytes, levels[i][r], scratch);
    }
    out.ends.push_back(out.bytes.size());
  }
  return out;
}

}  // namespace

FlattenPlan multiindex_flatten_plan(std::uint64_t height) {
  // Serial below 50,000 rows, in serial mode or below two workers of 16,384 rows;
  // at most 16 chunks.
  const columnar::RowRangePlan plan = columnar::row_range_plan(height);
  if (plan.workers < 2) return {1, height};
  return {columnar::ceil_div(height, plan.step), plan.step};
}

Index flat_index_from_rows(SharedBuf<char> bytes, SharedBuf<std::uint64_t> offsets) {
  return Index(utf8_buffer_storage(std::move(bytes), std::move(offsets)));
}

Index multiindex_to_flat_index(const MultiIndex& mi, std::string_view sep) {
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);
  const FlattenPlan plan = multiindex_flatten_plan(h);

  std::vector<std::uint64_t> offsets;
  offsets.reserve(h + 1);
  offsets.push_back(0);
  if (plan.chunks < 2) {
    ChunkText all = format_rows(mi.levels, sep, 0, h);
    offsets.insert(offsets.end(), all.ends.begin(), all.ends.end());
    return flat_index_from_rows(columnar::share_vec(std::move(all.bytes)), columnar::share_vec(std::move(offsets)));
  }

  std::vector<ChunkText> chunks = columnar::par_row_ranges_scope(
      h, plan.chunk_rows,
      [&](std::uint64_t begin, std::uint64_t end) { return format_rows(mi.levels, sep, begin, end); }, kWorkerArea);

  std::uint64_t total = 0;
  for (const ChunkText& c : chunks) total += c.bytes.size();
  std::vector<char> bytes;
  bytes.reserve(total);
  for (ChunkText& c : chunks) {
    const std::uint64_t base = bytes.size();
    for (const std::uint64_t e : c.ends) offsets.push_back(base + e);
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    c = ChunkText{};  // free each chunk as soon as it is merged
  }
  return flat_index_from_rows(columnar::share_vec(std::move(bytes)), columnar::share_vec(std::move(offsets)));
}

}  // namespace qv::index
