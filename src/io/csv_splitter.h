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
  // A quote opens a quoted field only at a field's start; after the closing quote the bytes
  // up to the next delimiter or terminator join the field as they are. The escape byte takes
  // the byte after it literally, inside and outside quotes.
  bool next(CsvRecord& record);
  // Byte offset of the first byte not yet read.
  std::size_t position() const { return pos_; }

 private:
  bool is_line_end(unsigned char c) const;
  // Reads one quoted field's bytes (pos_ just past the opening quote) into the record,
  // then any bytes up to the field's end.
  void read_quoted(CsvRecord& record, std::size_t record_start);
  // Appends bytes up to the next delimiter, terminator or end; pos_ stops on that byte.
  void read_unquoted(CsvRecord& record);
  [[noreturn]] void fail_unterminated(std::size_t record_start) const;

  std::string_view input_;
  CsvDialect dialect_;
  std::size_t pos_ = 0;
  std::uint64_t records_ = 0;
  // Bytes that end an unquoted run: delimiter, terminator(s), escape.
  bool stop_[256] = {};
};

}  // namespace qv::io
