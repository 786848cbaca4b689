// Reading a source whole: paths, bytes and file-like objects, decompression and decoding.
#include "columnar/storage/storage_checks.h"
#include "python/readers/read_sources.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "io/io_error.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"

namespace qv::py {

namespace {
namespace read_sources_local {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string str_text(nb::handle s) { return std::string(str_utf8_view(s)); }

std::string repr_text(nb::handle obj) {
  nb::object r = nb::steal(PyObject_Repr(obj.ptr()));
  if (!r.is_valid()) throw nb::python_error();
  return str_text(r);
}

// Content read whole; `ascii` tells that every byte is below 0x80 (so it is valid UTF-8 and
// needs no check), false when unknown.
struct Content {
  std::string data;
  bool ascii = true;
};

// Reads and copies go by blocks that stay in cache, so the ASCII test reads each block while
// it is hot instead of making a second pass over the whole text.
constexpr std::size_t kBlock = 64 * 1024;

bool all_ascii(const char* data, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, p + i, sizeof w);
    any |= w[0] | w[1] | w[2] | w[3];
  }
  for (; i < n; ++i) any |= p[i];
  return (any & 0x8080808080808080ULL) == 0;
}

// A large fresh buffer faults in far fewer pages when the kernel may back it with huge
// pages; a refusal only costs the small pages.
void advise_huge_pages(char* data, std::size_t n) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (n < 4 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + n) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void append_checked(Content& out, const char* data, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const std::size_t step = std::min(kBlock, n - done);
    if (out.ascii) out.ascii = all_ascii(data + done, step);
    out.data.append(data + done, step);
    done += step;
  }
}

Content bytes_content(nb::handle b) {
  Content out;
  const auto n = static_cast<std::size_t>(PyBytes_GET_SIZE(b.ptr()));
  out.data.reserve(n);
  advise_huge_pages(out.data.data(), out.data.capacity());
  append_checked(out, PyBytes_AS_STRING(b.ptr()), n);
  return out;
}

nb::object new_bytes(std::string_view data) {
  PyObject* b = PyBytes_FromStringAndSize(data.data(), static_cast<Py_ssize_t>(data.size()));
  if (!b) throw nb::python_error();
  return nb::steal(b);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file opened for reading; a failure is the Io error naming the path. `size`: a regular
// file's size, else 0.
Fd open_file(const std::string& path, std::size_t& size) {
  // open() would stop at the first NUL and read another file.
  if (path.find('\0') != std::string::npos)
    throw io_error_to_pyerr(io::IoError::invalid_input(
        fmt::format("file name contained an unexpected NUL byte: '{}'", path)));
  int raw = -1;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) throw io_error_to_pyerr(io::IoError::from_errno_at(errno, path));
  struct stat st {};
  size = ::fstat(raw, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  return Fd(raw);
}

// Up to `n` bytes; 0 at the end of the file.
std::size_t read_some(const Fd& fd, char* into, std::size_t n, const std::string& path) {
  for (;;) {
    const ssize_t got = ::read(fd.get(), into, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw io_error_to_pyerr(io::IoError::from_errno_at(errno, path));
  }
}

// The whole file. It goes through a block buffer: the result is reserved, not zero-filled,
// before the read.
Content read_whole_file(const std::string& path) {
  std::size_t size = 0;
  const Fd fd = open_file(path, size);
  Content out;
  out.data.reserve(size);
  advise_huge_pages(out.data.data(), out.data.capacity());
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlock);
  while (const std::size_t got = read_some(fd, block.get(), kBlock, path)) append_checked(out, block.get(), got);
  return out;
}

// The whole file as a bytes object, which the codec modules take without a copy.
nb::object read_whole_file_bytes(const std::string& path) {
  std::size_t size = 0;
  const Fd fd = open_file(path, size);
  std::size_t capacity = size > 0 ? size + 1 : kBlock;  // one spare byte shows the end without a second read
  nb::object bytes = nb::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(capacity)));
  if (!bytes.is_valid()) throw nb::python_error();
  auto resize = [&](std::size_t n) {
    PyObject* raw = bytes.release().ptr();
    if (_PyBytes_Resize(&raw, static_cast<Py_ssize_t>(n)) < 0) throw nb::python_error();  // raw is gone then
    bytes = nb::steal(raw);
  };
  std::size_t used = 0;
  for (;;) {
    if (used == capacity) resize(capacity *= 2);
    const std::size_t got = read_some(fd, PyBytes_AS_STRING(bytes.ptr()) + used, capacity - used, path);
    if (got == 0) break;
    used += got;
  }
  resize(used);
  return bytes;
}

// The source before any read of a file: a bytes object (an exact one: the codec modules get
// it as it is), a text stream's content, or a path.
struct RawSource {
  nb::object bytes;
  std::optional<Content> text;
  std::optional<std::string> path;
};

nb::object exact_bytes(nb::handle b) {
  if (PyBytes_CheckExact(b.ptr())) return nb::borrow(b);
  return new_bytes(std::string_view(PyBytes_AS_STRING(b.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(b.ptr()))));
}

RawSource raw_source(nb::handle source) {
  PyObject* obj = source.ptr();
  if (PyBytes_Check(obj)) return {exact_bytes(source), std::nullopt, std::nullopt};
  if (!PyUnicode_Check(obj)) {
    PyObject* read = PyObject_GetAttrString(obj, "read");
    if (read != nullptr) {
      nb::object method = nb::steal(read);
      nb::object result = method();
      if (PyBytes_Check(result.ptr())) return {exact_bytes(result), std::nullopt, std::nullopt};
      if (PyUnicode_Check(result.ptr()))
        return {nb::object(), Content{str_text(result), PyUnicode_IS_ASCII(result.ptr()) != 0}, std::nullopt};
      raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(result)));
    }
    PyErr_Clear();  // no usable `read`: the object names a file
  }
  return {nb::object(), std::nullopt, fspath_text(source)};
}

Content decompress(nb::handle data, std::string_view compression, std::string_view path) {
  nb::object result;
  if (compression == "gzip" || compression == "bz2" || compression == "xz") {
    const char* module = compression == "gzip" ? "gzip" : compression == "bz2" ? "bz2" : "lzma";
    result = nb::module_::import_(module).attr("decompress")(data);
  } else if (compression == "zip") {
    nb::object buffer = nb::module_::import_("io").attr("BytesIO")(data);
    nb::object archive = nb::module_::import_("zipfile").attr("ZipFile")(buffer);
    nb::object names = archive.attr("namelist")();
    Py_ssize_t count = PyObject_Length(names.ptr());
    if (count < 0) throw nb::python_error();
    if (count == 0) raise_value_error(fmt::format("Zero files found in ZIP file {}", path));
    if (count > 1)
      raise_value_error(fmt::format("Multiple files found in ZIP file. Only one file per ZIP: {}", repr_text(names)));
    result = archive.attr("read")(names[0]);
  } else {
    raise_not_supported(fmt::format("compression='{}'", compression));
  }
  if (!PyBytes_Check(result.ptr()))
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyBytes'", type_name_of(result)));
  return bytes_content(result);
}

void drop_one_mark(std::string& text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text.erase(0, 3);
}

bool native_utf8_name(std::string_view encoding) {
  std::string name = ascii_lower(encoding);
  for (char& c : name)
    if (c == '_') c = '-';
  return name == "utf8" || name == "utf-8" || name == "utf-8-sig";
}

}  // namespace read_sources_local
}  // namespace

namespace rsl = read_sources_local;

std::string fspath_text(nb::handle path) {
  if (PyUnicode_Check(path.ptr())) return rsl::str_text(path);
  nb::object result = nb::module_::import_("os").attr("fspath")(path);
  if (!PyUnicode_Check(result.ptr()))
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(result)));
  return rsl::str_text(result);
}

std::optional<std::string> compression_from_extension(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kEndings = {{
      {".tar", "tar"}, {".tar.gz", "tar"}, {".tar.bz2", "tar"}, {".tar.xz", "tar"}, {".tgz", "tar"},
      {".gz", "gzip"}, {".bz2", "bz2"}, {".zip", "zip"}, {".xz", "xz"}, {".zst", "zstd"},
  }};
  const std::string lower = rsl::ascii_lower(path);
  for (const auto& [ending, name] : kEndings)
    if (lower.ends_with(ending)) return std::string(name);
  return std::nullopt;
}

namespace {
namespace read_sources_local {

Content read_content(nb::handle source, std::optional<std::string_view> compression) {
  RawSource raw = raw_source(source);
  std::optional<std::string> codec;
  if (compression) {
    if (*compression == "infer") {
      if (raw.path) codec = compression_from_extension(*raw.path);
    } else {
      codec = std::string(*compression);
    }
  }
  if (!codec) {
    if (raw.path) return read_whole_file(*raw.path);
    if (raw.bytes.is_valid()) return bytes_content(raw.bytes);
    return std::move(*raw.text);
  }
  // A file is read, and fails, before the codec is looked at.
  nb::object packed = raw.path ? read_whole_file_bytes(*raw.path)
                      : raw.bytes.is_valid() ? std::move(raw.bytes)
                                             : new_bytes(raw.text->data);
  return decompress(packed, *codec, raw.path.value_or(std::string()));
}

}  // namespace read_sources_local
}  // namespace

std::string read_source_bytes(nb::handle source, std::optional<std::string_view> compression) {
  return rsl::read_content(source, compression).data;
}

std::optional<std::string> utf8_fault_text(std::string_view bytes) {
  std::optional<columnar::Utf8Fault> fault = columnar::first_utf8_fault(bytes);
  if (!fault) return std::nullopt;
  if (fault->length == 0) return fmt::format("incomplete utf-8 byte sequence from index {}", fault->index);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault->length, fault->index);
}

void check_utf8_input(std::string_view bytes) {
  if (std::optional<std::string> fault = utf8_fault_text(bytes))
    raise_value_error(fmt::format("input is not valid UTF-8: {}", *fault));
}

std::string read_source_utf8(nb::handle source) {
  rsl::Content content = rsl::read_content(source, std::string_view("infer"));
  if (!content.ascii) check_utf8_input(content.data);
  return std::move(content.data);
}

std::string read_source_text(nb::handle source, std::optional<std::string_view> encoding,
                             std::optional<std::string_view> compression) {
  rsl::Content content = rsl::read_content(source, compression);
  std::string& data = content.data;
  std::string text;
  if (!encoding || rsl::native_utf8_name(*encoding)) {
    if (!content.ascii) check_utf8_input(data);
    text = std::move(data);
  } else {
    nb::object bytes = rsl::new_bytes(data);
    data.clear();
    data.shrink_to_fit();
    nb::object decoded = bytes.attr("decode")(new_str(std::string(*encoding)));
    if (!PyUnicode_Check(decoded.ptr()))
      raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(decoded)));
    text = rsl::str_text(decoded);
  }
  rsl::drop_one_mark(text);
  return text;
}

}  // namespace qv::py
