#include "io/io_error.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace qv::io {

std::string os_error_text(int os_errno) {
  char buf[256];
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(os_errno, buf, sizeof buf);
  return fmt::format("{} (os error {})", text, os_errno);
}

IoError IoError::from_errno(int os_errno) {
  return IoError(Kind::Io, ErrorCategory::ValueError, os_error_text(os_errno), os_errno);
}

IoError IoError::from_errno_at(int os_errno, std::string_view path) {
  return IoError(Kind::Io, ErrorCategory::ValueError, fmt::format("{}: '{}'", os_error_text(os_errno), path), os_errno);
}

namespace {
namespace io_error_local {
std::string name_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    out += names[i];
    out += '"';
  }
  out += ']';
  return out;
}

const char* prefix(IoError::Kind kind) {
  using K = IoError::Kind;
  switch (kind) {
    case K::JsonFormat: return "json format error: ";
    case K::Parquet: return "parquet error: ";
    case K::Orc: return "orc error: ";
    case K::Hdf5: return "hdf5 error: ";
    case K::Excel: return "excel error: ";
    case K::Html: return "html error: ";
    case K::Xml: return "xml error: ";
    case K::Pickle: return "pickle error: ";
    case K::Stata: return "stata error: ";
    case K::Sas: return "sas error: ";
    case K::Fwf: return "fwf error: ";
    case K::DeferredReader: return "deferred reader: ";
    case K::ArrowIpc: return "arrow ipc error: ";
    case K::Sql: return "sql error: ";
    case K::Clipboard: return "clipboard error: ";
    default: return "";
  }
}
}  // namespace io_error_local
}  // namespace

IoError IoError::of(Kind kind, std::string text) {
  return IoError(kind, ErrorCategory::ValueError, io_error_local::prefix(kind) + text, 0);
}
IoError IoError::no_headers() { return of(Kind::NoHeaders, "csv input has no headers"); }
IoError IoError::field_count_mismatch(std::uint64_t expected, std::uint64_t line, std::uint64_t seen) {
  return of(Kind::FieldCountMismatch,
            fmt::format("CSV error: expected {} fields in line {}, saw {}", expected, line, seen));
}
IoError IoError::unterminated_quote() {
  return of(Kind::UnterminatedQuote, "CSV error: EOF inside string, unterminated quoted field");
}
IoError IoError::index_column_not_found(const std::string& name) {
  return of(Kind::IndexColumnNotFound, fmt::format("csv index column '{}' not found in headers", name));
}
IoError IoError::duplicate_column_name(const std::string& name) {
  return of(Kind::DuplicateColumnName, fmt::format("duplicate column name '{}'", name));
}
IoError IoError::usecols_missing(const std::vector<std::string>& names) {
  return of(Kind::UsecolsMissing, "usecols contains missing columns: " + io_error_local::name_list(names));
}
IoError IoError::parse_dates_missing(const std::vector<std::string>& names) {
  return of(Kind::ParseDatesMissing, "parse_dates contains missing columns: " + io_error_local::name_list(names));
}

void write_file_bytes(const std::string& path, std::string_view data, bool append) {
  // A path with an embedded NUL would silently name another file.
  if (path.find('\0') != std::string::npos) throw IoError::from_errno(EINVAL);
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) throw IoError::from_errno(errno);
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw IoError::from_errno(err);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) throw IoError::from_errno(errno);
}

}  // namespace qv::io
