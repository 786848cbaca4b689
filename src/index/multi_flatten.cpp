#include "index/multi_flatten.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <string>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "index/index_errors.h"
#include "types/error.h"

namespace qv::index {

namespace {

constexpr std::string_view kWorkerArea = "to_flat_index thread";

// A growing byte buffer written through a pointer: labels are short, so the per-append
// cost of vector::insert would dominate.
class ByteSink {
 public:
  explicit ByteSink(std::size_t expected) : buf_(expected) {}

  char* room(std::size_t k) {
    if (k > buf_.size() - n_) buf_.resize(std::max(buf_.size() * 2, n_ + k));
    return buf_.data() + n_;
  }
  void commit(std::size_t k) { n_ += k; }
  void append(std::string_view text) {
    char* out = room(text.size());
    if (text.size() <= 16) {
      for (std::size_t i = 0; i < text.size(); ++i) out[i] = text[i];
    } else {
      std::memcpy(out, text.data(), text.size());
    }
    n_ += text.size();
  }
  std::size_t size() const { return n_; }
  const char* data() const { return buf_.data(); }
  std::vector<char> take() && {
    buf_.resize(n_);
    return std::move(buf_);
  }

 private:
  std::vector<char> buf_;
  std::size_t n_ = 0;
};

// The common kinds skip the general display: digits directly, texts by copy.
void append_label(ByteSink& out, const IndexLabel& label, std::string& scratch) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: {
      char* at = out.room(20);
      const auto res = std::to_chars(at, at + 20, label.as_int64());
      out.commit(static_cast<std::size_t>(res.ptr - at));
      return;
    }
    case IndexLabelKind::Utf8: out.append(label.as_utf8()); return;
    default:
      scratch.clear();
      types::label_display(label, scratch);
      out.append(scratch);
      return;
  }
}

// Formats rows [begin, end) into `out` and writes each row's end, relative to the
// sink's start, to ends[r - begin].
void format_rows(const Levels& levels, std::string_view sep, std::uint64_t begin, std::uint64_t end, ByteSink& out,
                 std::span<std::uint64_t> ends) {
  std::string scratch;
  for (std::uint64_t r = begin; r < end; ++r) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
      if (i != 0) out.append(sep);
      append_label(out, levels[i][r], scratch);
    }
    ends[r - begin] = out.size();
  }
}

// A first guess of the bytes of `rows` rows (8 per label), to avoid most regrowth;
// never more than 1 GiB up front.
std::size_t expected_bytes(std::uint64_t rows, const Levels& levels, std::string_view sep) {
  const std::uint64_t per_row = levels.size() * 8 + (levels.empty() ? 0 : (levels.size() - 1) * sep.size());
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(rows, per_row, &total)) total = ~std::uint64_t{0};
  return std::min<std::uint64_t>(total, std::uint64_t{1} << 30);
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
  // The separators alone must fit in memory: a huge separator is a MemoryError, not an
  // allocation failure on a worker.
  if (mi.levels.size() > 1) {
    std::uint64_t seps = 0;
    if (__builtin_mul_overflow(h, mi.levels.size() - 1, &seps)) seps = ~std::uint64_t{0};
    check_index_output_size(seps, sep.size());
  }

  // Row ends land in the offsets directly (after the leading 0), relative to their
  // chunk's bytes until the chunks are joined.
  std::vector<std::uint64_t> offsets(h + 1, 0);
  const std::span<std::uint64_t> ends = std::span<std::uint64_t>(offsets).subspan(1);
  if (plan.chunks < 2) {
    ByteSink all(expected_bytes(h, mi.levels, sep));
    format_rows(mi.levels, sep, 0, h, all, ends);
    return flat_index_from_rows(columnar::share_vec(std::move(all).take()), columnar::share_vec(std::move(offsets)));
  }

  std::vector<ByteSink> chunks = columnar::par_row_ranges_scope(
      h, plan.chunk_rows,
      [&](std::uint64_t begin, std::uint64_t end) {
        ByteSink out(expected_bytes(end - begin, mi.levels, sep));
        format_rows(mi.levels, sep, begin, end, out, ends.subspan(begin, end - begin));
        return out;
      },
      kWorkerArea);

  // Join in chunk order: chunk k's bytes follow those of the chunks before it. The
  // buffer is sized from the chunk sizes; each chunk is copied and its row ends moved
  // by its base on its own worker.
  std::vector<std::uint64_t> base(chunks.size());
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    base[k] = total;
    total += chunks[k].size();
  }
  std::vector<char> bytes(total);
  columnar::par_row_ranges_scope(
      h, plan.chunk_rows,
      [&](std::uint64_t begin, std::uint64_t end) {
        const std::size_t k = begin / plan.chunk_rows;
        if (chunks[k].size() != 0) std::memcpy(bytes.data() + base[k], chunks[k].data(), chunks[k].size());
        if (base[k] != 0)
          for (std::uint64_t r = begin; r < end; ++r) ends[r] += base[k];
        chunks[k] = ByteSink(0);  // free each chunk once joined
        return 0;
      },
      kWorkerArea);
  return flat_index_from_rows(columnar::share_vec(std::move(bytes)), columnar::share_vec(std::move(offsets)));
}

}  // namespace qv::index
