// Internal pieces shared by the gather files; nothing outside them includes this.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/storage_checks.h"

namespace qv::columnar::gather_detail {

// out[i] = values[positions[i]]; a position past the values is an index panic.
template <class T>
std::vector<T> gather_at(std::span<const T> values, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = values.size();
  const T* src = values.data();
  std::vector<T> out(positions.size());
  T* dst = out.data();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::uint64_t p = positions[i];
    if (p >= n) [[unlikely]]
      panic_index_oob(p, n);
    dst[i] = src[p];
  }
  return out;
}

// positions[i] == positions[0] + i for every i (no wrap-around).
inline bool positions_consecutive(std::span<const std::uint64_t> positions) {
  if (positions.empty()) return true;
  const std::uint64_t p0 = positions[0];
  for (std::uint64_t i = 1; i < positions.size(); ++i)
    if (positions[i] < p0 || positions[i] - p0 != i) return false;
  return true;
}

// The span of a view cut to the column's row count, so no read reaches past the rows.
template <class T>
inline std::span<const T> cut_to(std::span<const T> s, std::uint64_t rows) {
  return s.size() > rows ? s.first(rows) : s;
}

// Text rows [p] of contiguous buffers appended to bytes/offsets; the offsets of a row
// must lie inside the buffers, else a panic.
inline void append_utf8_row(std::span<const char> bytes, std::span<const std::uint64_t> offsets, std::uint64_t p,
                            std::vector<char>& out_bytes, std::vector<std::uint64_t>& out_offsets) {
  const std::uint64_t rows = offsets.empty() ? 0 : offsets.size() - 1;
  if (p >= rows) [[unlikely]]
    panic_index_oob(p, rows);
  const std::string_view text = checked_text(bytes, offsets[p], offsets[p + 1]);
  out_bytes.insert(out_bytes.end(), text.begin(), text.end());
  out_offsets.push_back(out_bytes.size());
}

// A Utf8Buffer column of the vectors, every row valid.
Column utf8_buffer_column(std::vector<char> bytes, std::vector<std::uint64_t> offsets);

// Texts packed into one byte buffer with n + 1 offsets.
void pack_texts(std::span<const std::string_view> texts, std::vector<char>& bytes,
                std::vector<std::uint64_t>& offsets);

// A column with the source's categories and the given dtype, storage and validity;
// `keep_flags` also carries the utf8 flag and the narrow width over.
Column column_with_parts(const Column& source, types::DType dtype, StoragePtr storage, ValidityMask validity,
                         bool keep_flags);

// The shared f64 array and window base of a Float64 source that a window can share.
std::optional<std::pair<SharedBuf<double>, std::uint64_t>> f64_window_source(const Column& source);

// Reads single rows of a mask without a call per row. Rows at or past the mask's
// length, and rows whose word is missing, read as missing.
class MaskReader {
 public:
  explicit MaskReader(const ValidityMask& mask)
      : len_(mask.len()), runs_(mask.has_runs() ? mask.null_runs().get() : nullptr) {
    if (!runs_ && !mask.words().empty()) {
      words_ = mask.words().data();
      word_count_ = mask.words().size();
    }
  }
  bool valid(std::uint64_t row) const {
    if (row >= len_) return false;
    if (runs_) return !runs_contain(*runs_, row);
    if (!words_) return true;
    const std::uint64_t w = row >> 6;
    return w < word_count_ && ((words_[w] >> (row & 63)) & 1ULL);
  }

 private:
  std::uint64_t len_;
  const NullRunList* runs_;
  const std::uint64_t* words_ = nullptr;
  std::uint64_t word_count_ = 0;
};

// The mask's bits of rows [start, start + count) in word_count_for(count) new words;
// rows past the mask read as missing and the bits past `count` are clear.
WordVec mask_bits_range(const ValidityMask& mask, std::uint64_t start, std::uint64_t count);

inline void set_bit(WordVec& words, std::uint64_t i) { words[i >> 6] |= 1ULL << (i & 63); }

}  // namespace qv::columnar::gather_detail
