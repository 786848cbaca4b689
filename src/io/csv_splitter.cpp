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
  stop_[static_cast<unsigned char>(dialect_.delimiter)] = true;
  if (dialect_.escape) stop_[static_cast<unsigned char>(*dialect_.escape)] = true;
  if (dialect_.terminator) {
    stop_[static_cast<unsigned char>(*dialect_.terminator)] = true;
  } else {
    stop_[static_cast<unsigned char>('\n')] = true;
    stop_[static_cast<unsigned char>('\r')] = true;
  }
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

void CsvRecordSplitter::read_unquoted(CsvRecord& record) {
  const char* data = input_.data();
  const std::size_t n = input_.size();
  for (;;) {
    const std::size_t start = pos_;
    while (pos_ < n && !stop_[static_cast<unsigned char>(data[pos_])]) ++pos_;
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
