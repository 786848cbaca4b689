#include "columnar/sort/text_sort.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/sort/position_sort.h"
#include "columnar/sort/sort_internal.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/parallel/worker_pool.h"
#include "types/error.h"

namespace qv::columnar {

using sort_detail::iota_positions;

namespace {

using types::DTypeKind;
using types::ScalarTag;

// 256 byte values plus one bucket for texts that have ended.
constexpr unsigned kBuckets = 257;

inline unsigned ended_bucket(bool ascending) { return ascending ? 0 : 256; }

// Ascending: ended first, then bytes up; descending: bytes down, then ended.
inline unsigned text_bucket(std::string_view text, std::uint64_t depth, bool ascending) {
  if (text.size() <= depth) return ended_bucket(ascending);
  const unsigned byte = static_cast<unsigned char>(text[depth]);
  return ascending ? byte + 1 : 255 - byte;
}

// Three-way byte order of the texts from `depth` on; the shorter remainder first.
inline int compare_from(std::string_view a, std::string_view b, std::uint64_t depth) {
  const std::size_t la = a.size() - depth;
  const std::size_t lb = b.size() - depth;
  const int c = std::memcmp(a.data() + depth, b.data() + depth, std::min(la, lb));
  if (c != 0) return c;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

void comparison_sort(std::span<const std::string_view> texts, std::span<std::uint64_t> range, std::uint64_t depth,
                     bool ascending) {
  const std::string_view* t = texts.data();
  for (const std::uint64_t p : range) {
    if (p >= texts.size()) [[unlikely]]
      panic_index_oob(p, texts.size());
    if (t[p].size() < depth) [[unlikely]]
      QV_PANIC(fmt::format("text of {} bytes sorted at depth {}", t[p].size(), depth));
  }
  if (ascending) {
    stable_sort_positions(range, [t, depth](std::uint64_t a, std::uint64_t b) { return compare_from(t[a], t[b], depth) < 0; });
  } else {
    stable_sort_positions(range, [t, depth](std::uint64_t a, std::uint64_t b) { return compare_from(t[a], t[b], depth) > 0; });
  }
}

struct TextRange {
  std::uint64_t lo;
  std::uint64_t hi;
  std::uint64_t depth;
};

// One radix step over positions[lo, hi) at `depth`. Moves to deeper bytes while the
// whole range shares one byte. Afterwards `starts` holds the bucket boundaries
// (relative to lo, kBuckets + 1 entries). Returns false when no buckets were made:
// every text of the range is equal, or the shared prefix reached the depth limit
// (then `depth` is that limit). Otherwise `depth` is the depth of the buckets.
bool radix_step(std::span<const std::string_view> texts, std::span<std::uint64_t> positions,
                std::span<std::uint64_t> scratch, std::uint64_t lo, std::uint64_t hi, std::uint64_t& depth,
                bool ascending, std::vector<std::uint64_t>& starts, std::vector<std::uint64_t>& cursor) {
  const std::uint64_t m = hi - lo;
  const std::string_view* t = texts.data();
  const std::uint64_t* pos = positions.data();
  for (;;) {
    std::fill(starts.begin(), starts.end(), 0);
    for (std::uint64_t i = lo; i < hi; ++i) {
      const std::uint64_t p = pos[i];
      if (p >= texts.size()) [[unlikely]]
        panic_index_oob(p, texts.size());
      ++starts[text_bucket(t[p], depth, ascending)];
    }
    unsigned only = kBuckets;
    for (unsigned b = 0; b < kBuckets; ++b) {
      if (starts[b] == m) only = b;
    }
    if (only == kBuckets) break;
    if (only == ended_bucket(ascending)) return false;
    ++depth;
    if (depth >= kTextMaxRadixDepth) return false;
  }
  std::uint64_t next = 0;
  for (unsigned b = 0; b < kBuckets; ++b) {
    const std::uint64_t here = starts[b];
    starts[b] = next;
    next += here;
  }
  starts[kBuckets] = m;
  std::copy(starts.begin(), starts.end() - 1, cursor.begin());
  std::uint64_t* out = scratch.data() + lo;
  for (std::uint64_t i = lo; i < hi; ++i) {
    const std::uint64_t p = pos[i];
    const std::uint64_t at = cursor[text_bucket(t[p], depth, ascending)]++;
    if (at >= m) [[unlikely]]
      panic_index_oob(lo + at, hi);
    out[at] = p;
  }
  std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(lo), scratch.begin() + static_cast<std::ptrdiff_t>(hi),
            positions.begin() + static_cast<std::ptrdiff_t>(lo));
  return true;
}

void check_range(std::span<std::uint64_t> positions, std::span<std::uint64_t> scratch, std::uint64_t lo,
                 std::uint64_t hi) {
  if (lo > hi) panic_range_order(lo, hi);
  if (hi > positions.size()) panic_range_end(hi, positions.size());
  if (hi > scratch.size()) panic_range_end(hi, scratch.size());
}

// The serial sort of one range. Buckets go on an explicit stack instead of recursing:
// texts sharing long prefixes would otherwise nest one frame per radix step.
void sort_range_serial(std::span<const std::string_view> texts, std::span<std::uint64_t> positions,
                       std::span<std::uint64_t> scratch, TextRange first, bool ascending) {
  // Counters live on the heap and are reused by every step.
  std::vector<std::uint64_t> starts(kBuckets + 1);
  std::vector<std::uint64_t> cursor(kBuckets);
  std::vector<TextRange> stack{first};
  const unsigned ended = ended_bucket(ascending);
  while (!stack.empty()) {
    TextRange r = stack.back();
    stack.pop_back();
    const std::uint64_t m = r.hi - r.lo;
    if (m < 2) continue;
    if (m <= kTextComparisonMax || r.depth >= kTextMaxRadixDepth) {
      comparison_sort(texts, positions.subspan(r.lo, m), r.depth, ascending);
      continue;
    }
    std::uint64_t depth = r.depth;
    if (!radix_step(texts, positions, scratch, r.lo, r.hi, depth, ascending, starts, cursor)) {
      // Either all equal, or a shared prefix reached the depth limit.
      if (depth >= kTextMaxRadixDepth) stack.push_back({r.lo, r.hi, depth});
      continue;
    }
    for (unsigned b = kBuckets; b-- > 0;) {
      if (b == ended) continue;
      if (starts[b + 1] - starts[b] >= 2) stack.push_back({r.lo + starts[b], r.lo + starts[b + 1], depth + 1});
    }
  }
}

}  // namespace

void text_radix_sort_range(std::span<const std::string_view> texts, std::span<std::uint64_t> positions,
                           std::span<std::uint64_t> scratch, std::uint64_t lo, std::uint64_t hi,
                           std::uint64_t depth, bool ascending) {
  check_range(positions, scratch, lo, hi);
  sort_range_serial(texts, positions, scratch, {lo, hi, depth}, ascending);
}

void text_radix_sort_range_parallel(std::span<const std::string_view> texts, std::span<std::uint64_t> positions,
                                    std::span<std::uint64_t> scratch, std::uint64_t lo, std::uint64_t hi,
                                    std::uint64_t depth, std::uint64_t workers, bool ascending) {
  check_range(positions, scratch, lo, hi);
  std::vector<std::uint64_t> starts(kBuckets + 1);
  std::vector<std::uint64_t> cursor(kBuckets);
  const unsigned ended = ended_bucket(ascending);
  for (;;) {
    if (depth >= kTextMaxRadixDepth || hi - lo < kTextParallelMinTexts) {
      sort_range_serial(texts, positions, scratch, {lo, hi, depth}, ascending);
      return;
    }
    if (!radix_step(texts, positions, scratch, lo, hi, depth, ascending, starts, cursor)) {
      if (depth >= kTextMaxRadixDepth) sort_range_serial(texts, positions, scratch, {lo, hi, depth}, ascending);
      return;
    }
    std::vector<TextRange> tasks;
    for (unsigned b = 0; b < kBuckets; ++b) {
      if (b != ended && starts[b + 1] - starts[b] >= 2) tasks.push_back({lo + starts[b], lo + starts[b + 1], depth + 1});
    }
    if (tasks.empty()) return;
    if (tasks.size() == 1) {
      lo = tasks[0].lo;
      hi = tasks[0].hi;
      depth = tasks[0].depth;
      continue;
    }
    const std::uint64_t lists = std::max<std::uint64_t>(1, std::min<std::uint64_t>(tasks.size(), workers));
    std::vector<std::vector<TextRange>> per_worker(lists);
    for (std::size_t k = 0; k < tasks.size(); ++k) per_worker[k % lists].push_back(tasks[k]);
    FanOutScope<Done> scope(lists, WorkerErrors::AsPanics);
    for (const std::vector<TextRange>& list : per_worker) {
      scope.start([&list, texts, positions, scratch, ascending] {
        for (const TextRange& r : list) sort_range_serial(texts, positions, scratch, r, ascending);
      });
    }
    scope.finish();
    return;
  }
}

std::vector<std::uint64_t> column_argsort(std::span<const std::string_view> texts, bool ascending) {
  const std::uint64_t n = texts.size();
  if (n == 0) return {};
  std::vector<std::uint64_t> positions = iota_positions(n);
  if (n == 1) return positions;
  std::vector<std::uint64_t> scratch(n, 0);
  const std::uint64_t workers = serial_mode_active() ? 1 : worker_pool_size();
  if (n >= kTextParallelMinTexts && workers >= 2) {
    text_radix_sort_range_parallel(texts, positions, scratch, 0, n, 0, workers, ascending);
  } else {
    text_radix_sort_range(texts, positions, scratch, 0, n, 0, ascending);
  }
  return positions;
}

std::vector<std::uint64_t> column_argsort_copy(std::span<const std::string> texts, bool ascending) {
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  return column_argsort(views, ascending);
}

std::vector<std::string_view> utf8_view_slices(std::span<const char> bytes, std::span<const std::uint64_t> offsets) {
  std::vector<std::string_view> out;
  if (offsets.empty()) return out;
  out.reserve(offsets.size() - 1);
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
    out.push_back(checked_text(bytes, offsets[i], offsets[i + 1]));
  }
  return out;
}

std::optional<std::vector<std::string_view>> column_utf8_slices(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8) || !validity_all_valid(column.validity())) return std::nullopt;
  if (auto view = column_utf8_view(column)) {
    std::vector<std::string_view> texts = utf8_view_slices(view->bytes, view->offsets);
    for (const std::string_view t : texts) QV_CHECK(utf8_valid(t), "contiguous utf8 buffer is valid by construction");
    return texts;
  }
  const auto values = column_values(column);
  std::vector<std::string_view> texts;
  texts.reserve(values.size());
  for (const types::Scalar& v : values) {
    if (!v.is(ScalarTag::Utf8)) return std::nullopt;
    texts.emplace_back(v.as_utf8());
  }
  return texts;
}

std::vector<std::uint64_t> mask_valid_positions(const ValidityMask& mask, std::uint64_t rows) {
  std::vector<std::uint64_t> out;
  const std::uint64_t covered = std::min(rows, mask.len());
  if (mask.is_all_valid_form()) {
    out.resize(covered);
    std::iota(out.begin(), out.end(), std::uint64_t{0});
    return out;
  }
  const WordVec words = validity_to_bitmap(mask);
  out.reserve(covered);
  for (std::uint64_t r = 0; r < covered; ++r) {
    if ((words[r >> 6] >> (r & 63)) & 1) out.push_back(r);
  }
  return out;
}

std::vector<std::string_view> utf8_backing_slices(std::span<const char> bytes, std::span<const std::uint64_t> offsets,
                                                   std::span<const std::uint64_t> rows) {
  std::vector<std::string_view> out;
  out.reserve(rows.size());
  for (const std::uint64_t r : rows) {
    if (r + 1 >= offsets.size()) panic_index_oob(r + 1, offsets.size());
    out.push_back(checked_text(bytes, offsets[r], offsets[r + 1]));
  }
  return out;
}

void append_missing_positions(std::vector<std::uint64_t>& out, const ValidityMask& mask, std::uint64_t rows) {
  const std::uint64_t covered = std::min(rows, mask.len());
  if (!mask.is_all_valid_form()) {
    const WordVec words = validity_to_bitmap(mask);
    for (std::uint64_t r = 0; r < covered; ++r) {
      if (!((words[r >> 6] >> (r & 63)) & 1)) out.push_back(r);
    }
  }
  for (std::uint64_t r = covered; r < rows; ++r) out.push_back(r);
}

}  // namespace qv::columnar
