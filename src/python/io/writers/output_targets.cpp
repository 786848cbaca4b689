#include "python/io/writers/output_targets.h"

#include <array>
#include <cctype>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "io/io_error.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"

namespace qv::py {

namespace {
namespace output_targets_local {

nb::object import_attr(const char* module, const char* attr) {
  return nb::module_::import_(module).attr(attr);
}

// bytes(obj) contents; a non-bytes result is the TypeError of the conversion.
std::string bytes_contents(nb::handle obj) {
  if (!PyBytes_Check(obj.ptr())) {
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyBytes'", type_name_of(obj)));
  }
  return std::string(PyBytes_AS_STRING(obj.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(obj.ptr())));
}

nb::object new_bytes(std::string_view data) {
  PyObject* b = PyBytes_FromStringAndSize(data.data(), static_cast<Py_ssize_t>(data.size()));
  if (!b) throw nb::python_error();
  return nb::steal(b);
}

void store_text_at_path(const std::string& path, std::string_view data, bool append) {
  try {
    io::write_file_bytes(path, data, append);
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  }
}

// The zip member: the path's last component without one trailing ".zip".
std::string zip_member_name(std::string_view path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  std::size_t slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  std::string name = (last.empty() || last == "." || last == "..") ? std::string(path) : std::string(last);
  if (name.size() > 3 && name.ends_with(".zip")) name.resize(name.size() - 4);
  return name;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether the path ends with a compressed file's ending, compared as written or, with
// `ignore_case`, ASCII-lower-cased.
bool has_compressed_suffix(std::string_view path, bool ignore_case) {
  static constexpr std::array<std::string_view, 7> kSuffixes = {".gz", ".bz2", ".zip", ".xz", ".zst", ".tar", ".tgz"};
  const std::string text = ignore_case ? ascii_lower(path) : std::string(path);
  for (std::string_view s : kSuffixes)
    if (text.ends_with(s)) return true;
  return false;
}

}  // namespace output_targets_local
}  // namespace

namespace otl = output_targets_local;

nb::object target_write_method(nb::handle target) {
  if (target_is_none(target) || PyUnicode_Check(target.ptr())) return {};
  PyObject* w = PyObject_GetAttrString(target.ptr(), "write");
  if (w) return nb::steal(w);
  if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
    PyErr_Clear();
    return {};
  }
  throw nb::python_error();
}

nb::object write_text_to_target(nb::handle target, std::string text, bool append) {
  if (target_is_none(target)) return new_str(text);
  if (nb::object write = target_write_method(target); write.is_valid()) {
    nb::object s = new_str(text);
    text.clear();
    text.shrink_to_fit();
    write(s);
    return nb::none();
  }
  std::string path = fspath_text(target);
  otl::store_text_at_path(path, text, append);
  return nb::none();
}

nb::object write_text_with_encoding(nb::handle buf, std::string text, std::optional<std::string_view> encoding) {
  if (!encoding) return write_text_to_target(buf, std::move(text), false);
  bool path_like = !target_is_none(buf) && (PyUnicode_Check(buf.ptr()) || nb::hasattr(buf, "__fspath__"));
  if (!path_like) raise_value_error("buf is not a file name and encoding is specified.");
  std::string path = fspath_text(buf);
  nb::object s = new_str(text);
  nb::object encoded = s.attr("encode")(new_str(std::string(*encoding)));
  std::string data = otl::bytes_contents(encoded);
  otl::store_text_at_path(path, data, false);
  return nb::none();
}

nb::object write_bytes_to_buf(nb::handle target, std::string data) {
  if (target_is_none(target)) return otl::new_bytes(data);
  if (!PyUnicode_Check(target.ptr())) {
    PyObject* w = PyObject_GetAttrString(target.ptr(), "write");
    if (w) {
      nb::object write = nb::steal(w);
      nb::object b = otl::new_bytes(data);
      data.clear();
      data.shrink_to_fit();
      write(b);
      return nb::none();
    }
    PyErr_Clear();  // no usable write: the target names a file
  }
  std::string path = fspath_text(target);
  try {
    io::write_file_bytes(path, data, false);
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  }
  return nb::none();
}

std::optional<CompressedTarget> resolve_compressed_target(std::string_view writer,
                                                          std::optional<std::string_view> compression,
                                                          nb::handle target) {
  if (target_write_method(target).is_valid()) {
    if (!compression || *compression == "infer") return std::nullopt;
    raise_not_supported(fmt::format("{}(compression=...) to a file object", writer));
  }
  std::string path = fspath_text(target);
  if (!compression) return std::nullopt;
  if (*compression == "infer") {
    std::optional<std::string> inferred = compression_from_extension(path);
    if (!inferred) return std::nullopt;
    return CompressedTarget{std::move(path), std::move(*inferred)};
  }
  return CompressedTarget{std::move(path), std::string(*compression)};
}

std::string compress_bytes(std::string_view data, std::string_view compression, std::string_view path) {
  nb::object result;
  if (compression == "gzip" || compression == "bz2" || compression == "xz") {
    const char* module = compression == "gzip" ? "gzip" : compression == "bz2" ? "bz2" : "lzma";
    result = otl::import_attr(module, "compress")(otl::new_bytes(data));
  } else if (compression == "zip") {
    nb::object buffer = otl::import_attr("io", "BytesIO")();
    nb::module_ zipfile = nb::module_::import_("zipfile");
    nb::object archive = zipfile.attr("ZipFile")(buffer, "w", zipfile.attr("ZIP_DEFLATED"));
    archive.attr("writestr")(new_str(otl::zip_member_name(path)), otl::new_bytes(data));
    archive.attr("close")();
    result = buffer.attr("getvalue")();
  } else {
    raise_not_supported(fmt::format("compression='{}'", compression));
  }
  return otl::bytes_contents(result);
}

void write_compressed_target(const CompressedTarget& target, std::string_view data) {
  std::string packed = compress_bytes(data, target.compression, target.path);
  try {
    io::write_file_bytes(target.path, packed, false);
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  }
}

bool writes_plain_text(std::optional<std::string_view> compression, nb::handle target) {
  if (!compression) return true;
  bool compressed_path = false;
  if (!target_is_none(target) && !target_write_method(target).is_valid())
    compressed_path = otl::has_compressed_suffix(fspath_text(target), /*ignore_case=*/true);
  if (*compression == "infer") return !compressed_path;
  return false;
}

bool compression_is_default(std::optional<std::string_view> compression, nb::handle target) {
  if (!compression) return true;
  if (*compression != "infer") return false;
  if (target_is_none(target)) return true;
  PyObject* write = PyObject_GetAttrString(target.ptr(), "write");
  if (write != nullptr) {
    Py_DECREF(write);
    return true;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
  PyErr_Clear();
  return !otl::has_compressed_suffix(fspath_text(target), /*ignore_case=*/false);
}

}  // namespace qv::py
