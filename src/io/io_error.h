// IoError: the failures of the file-format readers and writers. The kind decides the
// Python class at the boundary (io_error_to_pyerr); the message is the display text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/error.h"

namespace qv::io {

class IoError : public qv::Error {
 public:
  enum class Kind : std::uint8_t {
    NoHeaders,
    FieldCountMismatch,
    UnterminatedQuote,
    IndexColumnNotFound,
    DuplicateColumnName,
    UsecolsMissing,
    ParseDatesMissing,
    JsonFormat,
    Parquet,
    Orc,
    Hdf5,
    Excel,
    Html,
    Xml,
    Pickle,
    Stata,
    Sas,
    Fwf,
    DeferredReader,
    ArrowIpc,
    Sql,
    Clipboard,
    CsvModuleError,  // Python csv module rules (raised like csv's own errors)
    CsvRecord,       // the record splitter or writer
    Json,            // JSON parsing or rendering
    Io,              // an operating-system failure; os_errno holds the error number when known
    Utf8,
    Column,
    Frame,
    Index,
    Format,   // any other malformed or unwritable content
    Refused,  // a feature this build refuses (NotImplementedError)
    Csv = CsvModuleError,
  };

  // "{description} (os error {errno})" from the error number.
  static IoError from_errno(int os_errno);
  // "{description} (os error {errno}): '{path}'" for a failure on a named file.
  static IoError from_errno_at(int os_errno, std::string_view path);
  // An invalid-input I/O failure without an error number.
  static IoError invalid_input(std::string text) {
    return IoError(Kind::Io, ErrorCategory::ValueError, std::move(text), 0);
  }
  static IoError csv(std::string text) { return of(Kind::CsvModuleError, std::move(text)); }
  static IoError json(std::string text) { return of(Kind::Json, std::move(text)); }
  static IoError format(std::string text) { return of(Kind::Format, std::move(text)); }
  static IoError refused(std::string text) {
    return IoError(Kind::Refused, ErrorCategory::NotImplementedError, std::move(text), 0);
  }
  static IoError no_headers();
  static IoError field_count_mismatch(std::uint64_t expected, std::uint64_t line, std::uint64_t seen);
  static IoError unterminated_quote();
  static IoError index_column_not_found(const std::string& name);
  static IoError duplicate_column_name(const std::string& name);
  static IoError usecols_missing(const std::vector<std::string>& names);
  static IoError parse_dates_missing(const std::vector<std::string>& names);
  // A kind that carries a text: the display text is the kind's prefix (when it has one)
  // followed by `text`.
  static IoError of(Kind kind, std::string text);

  Kind kind() const { return kind_; }
  int os_errno() const { return os_errno_; }

 private:
  IoError(Kind kind, ErrorCategory category, std::string message, int os_errno)
      : Error(category, std::move(message)), kind_(kind), os_errno_(os_errno) {}
  Kind kind_;
  int os_errno_;
};

// The display text of an error.
inline const std::string& io_error_text(const IoError& e) { return e.message(); }

// The operating system's description of an error number followed by " (os error N)".
std::string os_error_text(int os_errno);

// Creates or truncates (or, with `append`, extends) the file at `path` with mode 0666 before
// the umask and writes every byte, retrying interrupted writes. Throws IoError::from_errno.
void write_file_bytes(const std::string& path, std::string_view data, bool append);

}  // namespace qv::io
