// IoError: the failures of the file-format readers and writers. The kind decides the
// Python class at the boundary (io_error_to_pyerr); the message is the display text.
#pragma once

#include <cstdint>
#include <string>

#include "types/error.h"

namespace qv::io {

class IoError : public qv::Error {
 public:
  enum class Kind : std::uint8_t {
    Io = 0,         // an operating-system failure; os_errno holds the error number
    Csv = 1,        // CSV quoting and layout
    Json = 2,       // JSON rendering
    Format = 3,     // any other malformed or unwritable content
    Refused = 4,    // a feature this build refuses (NotImplementedError)
  };

  // "{description} (os error {errno})" from the error number.
  static IoError from_errno(int os_errno);
  static IoError csv(std::string text) { return IoError(Kind::Csv, ErrorCategory::ValueError, std::move(text), 0); }
  static IoError json(std::string text) { return IoError(Kind::Json, ErrorCategory::ValueError, std::move(text), 0); }
  static IoError format(std::string text) {
    return IoError(Kind::Format, ErrorCategory::ValueError, std::move(text), 0);
  }
  static IoError refused(std::string text) {
    return IoError(Kind::Refused, ErrorCategory::NotImplementedError, std::move(text), 0);
  }

  Kind kind() const { return kind_; }
  int os_errno() const { return os_errno_; }

 private:
  IoError(Kind kind, ErrorCategory category, std::string message, int os_errno)
      : Error(category, std::move(message)), kind_(kind), os_errno_(os_errno) {}
  Kind kind_;
  int os_errno_;
};

// The operating system's description of an error number followed by " (os error N)".
std::string os_error_text(int os_errno);

// Creates or truncates (or, with `append`, extends) the file at `path` with mode 0666 before
// the umask and writes every byte, retrying interrupted writes. Throws IoError::from_errno.
void write_file_bytes(const std::string& path, std::string_view data, bool append);

}  // namespace qv::io
