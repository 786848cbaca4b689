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
