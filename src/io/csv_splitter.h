// The record splitter of the CSV readers: one byte state machine over the whole input
// (delimiter, quote, doubled quotes, escape, terminator). Blank lines give no record and a
// record may have any number of fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::io {

struct CsvDialect {
  char delimiter = ',';
  char quote = '"';
  bool doublequote = true;
  std::optional<char> escape;
  std::optional<char> terminator;  // none: "\n", "\r" and "\r\n"
};

// One record: its fields' bytes back to back and their end offsets. Reused between calls so
// that reading a record allocates nothing once the buffers have grown.
class CsvRecord {
 public:
  std::size_t size() const { return ends_.size(); }
  // Checked: a position past the last field is a panic.
  std::string_view field(std::size_t i) const;
  // The field, or the empty text past the record's end.
  std::string_view field_or_empty(std::size_t i) const;
  void clear() {
    bytes_.clear();
    ends_.clear();
  }

 private:
  friend class CsvRecordSplitter;
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

class CsvRecordSplitter {
 public:
  CsvRecordSplitter(std::string_view input, CsvDialect dialect);
  // Reads the next record into `record`; false at the end of the input. Malformed input (a
  // quoted field the input ends in) throws IoError of kind CsvRecord with the splitter's text.
  bool next(CsvRecord& record);
  // Byte offset of the first byte not yet read.
  std::size_t position() const { return pos_; }

 private:
  std::string_view input_;
  CsvDialect dialect_;
  std::size_t pos_ = 0;
};

}  // namespace qv::io
