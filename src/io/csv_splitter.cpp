#include "io/csv_splitter.h"

#include <cstring>

#include <fmt/format.h>

#include "io/io_error.h"
#include "types/error.h"

namespace qv::io {

std::string_view CsvRecord::field(std::size_t i) const {
  QV_CHECK(i < ends_.size(), "csv record field position in bounds");
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(bytes_).substr(begin, ends_[i] - begin);
}

std::string_view CsvRecord::field_or_empty(std::size_t i) const {
  return i < ends_.size() ? field(i) : std::string_view();
}

CsvRecordSplitter::CsvRecordSplitter(std::string_view input, CsvDialect dialect) : input_(input), dialect_(dialect) {
  auto add_stop = [&](char c) {
    const auto b = static_cast<unsigned char>(c);
    if (stop_[b]) return;
    stop_[b] = true;
    stop_words_[stop_count_++] = 0x0101010101010101ULL * b;
  };
  add_stop(dialect_.delimiter);
  if (dialect_.escape) add_stop(*dialect_.escape);
  if (dialect_.terminator) {
    add_stop(*dialect_.terminator);
  } else {
    add_stop('\n');
    add_stop('\r');
  }
  // Unused words repeat the delimiter so the scan can test all four unconditionally.
  for (int k = stop_count_; k < 4; ++k) stop_words_[k] = stop_words_[0];
}

bool CsvRecordSplitter::is_line_end(unsigned char c) const {
  if (dialect_.terminator) return c == static_cast<unsigned char>(*dialect_.terminator);
  return c == '\n' || c == '\r';
}

void CsvRecordSplitter::fail_unterminated(std::size_t record_start) const {
  // The line is only needed for the message, so it is counted here and not while splitting.
  std::uint64_t line = 1;
  for (std::size_t i = 0; i < record_start; ++i) {
    const char c = input_[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= record_start || input_[i + 1] != '\n'))) ++line;
  }
  throw IoError::of(IoError::Kind::CsvRecord,
                    fmt::format("CSV error: record {} (line: {}, byte: {}): input ends inside a quoted field",
                                records_ + 1, line, record_start));
}

namespace {
namespace csv_splitter_local {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// High bit set in every byte of `word` equal to the byte that `pattern` repeats; exact
// (no false hits from borrows).
inline std::uint64_t equal_bytes(std::uint64_t word, std::uint64_t pattern) {
  const std::uint64_t x = word ^ pattern;
  return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

}  // namespace csv_splitter_local
}  // namespace

inline std::size_t CsvRecordSplitter::skip_plain(std::size_t i) const {
  using namespace csv_splitter_local;
  const char* data = input_.data();
  const std::size_t n = input_.size();
  // Eight bytes at a time while none of them ends the run.
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    const std::uint64_t hits = equal_bytes(word, stop_words_[0]) | equal_bytes(word, stop_words_[1]) |
                               equal_bytes(word, stop_words_[2]) | equal_bytes(word, stop_words_[3]);
    if (hits) return i + static_cast<std::size_t>(__builtin_ctzll(hits) >> 3);
    i += 8;
  }
  while (i < n && !stop_[static_cast<unsigned char>(data[i])]) ++i;
  return i;
}

__attribute__((always_inline)) inline void CsvRecordSplitter::read_unquoted(CsvRecord& record) {
  const char* data = input_.data();
  const std::size_t n = input_.size();
  for (;;) {
    const std::size_t start = pos_;
    pos_ = skip_plain(pos_);
    record.bytes_.append(data + start, pos_ - start);
    if (pos_ >= n) return;
    if (dialect_.escape && data[pos_] == *dialect_.escape) {
      // A trailing escape byte has nothing to escape: it is kept as it is.
      if (pos_ + 1 >= n) {
        record.bytes_.push_back(data[pos_++]);
        return;
      }
      record.bytes_.push_back(data[pos_ + 1]);
      pos_ += 2;
      continue;
    }
    return;  // delimiter or line end
  }
}

void CsvRecordSplitter::read_quoted(CsvRecord& record, std::size_t record_start) {
  const char* data = input_.data();
  const std::size_t n = input_.size();
  const char quote = dialect_.quote;
  for (;;) {
    const std::size_t start = pos_;
    std::size_t k;
    if (dialect_.escape) {
      const char esc = *dialect_.escape;
      k = pos_;
      while (k < n && data[k] != quote && data[k] != esc) ++k;
    } else {
      const void* hit = n > pos_ ? std::memchr(data + pos_, quote, n - pos_) : nullptr;
      k = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : n;
    }
    if (k >= n) fail_unterminated(record_start);
    record.bytes_.append(data + start, k - start);
    if (dialect_.escape && data[k] == *dialect_.escape) {
      if (k + 1 >= n) fail_unterminated(record_start);
      record.bytes_.push_back(data[k + 1]);
      pos_ = k + 2;
      continue;
    }
    if (dialect_.doublequote && k + 1 < n && data[k + 1] == quote) {
      record.bytes_.push_back(quote);
      pos_ = k + 2;
      continue;
    }
    pos_ = k + 1;
    break;
  }
  // Bytes after the closing quote belong to the same field.
  read_unquoted(record);
}

bool CsvRecordSplitter::next(CsvRecord& record) {
  record.clear();
  const std::size_t n = input_.size();
  while (pos_ < n && is_line_end(static_cast<unsigned char>(input_[pos_]))) ++pos_;  // blank lines
  if (pos_ >= n) return false;
  const std::size_t record_start = pos_;
  for (;;) {
    if (pos_ < n && input_[pos_] == dialect_.quote) {
      ++pos_;
      read_quoted(record, record_start);
    } else {
      read_unquoted(record);
    }
    record.ends_.push_back(record.bytes_.size());
    if (pos_ >= n) break;
    const char c = input_[pos_++];
    if (c == dialect_.delimiter) continue;
    if (!dialect_.terminator && c == '\r' && pos_ < n && input_[pos_] == '\n') ++pos_;
    break;
  }
  ++records_;
  return true;
}

}  // namespace qv::io
