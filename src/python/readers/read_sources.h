// Sources of the readers: a path, a bytes object or a file-like object, read whole into
// memory, decompressed through Python's codec modules and decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// A str as it is; anything else through os.fspath, whose result must be a str.
std::string fspath_text(nb::handle path);
// "tar", "gzip", "bz2", "zip", "xz" or "zstd" from the lower-cased path's ending; none else.
std::optional<std::string> compression_from_extension(std::string_view path);

// The whole content of the source, decompressed. `compression`: none for no decompression,
// "infer" (the path decides; a source without a path is never decompressed), or a codec
// name. Raises nb::python_error.
std::string read_source_bytes(nb::handle source, std::optional<std::string_view> compression);
// read_source_bytes with "infer", then checked as UTF-8 (no mark removed).
std::string read_source_utf8(nb::handle source);
// read_source_bytes, decoded by `encoding` (UTF-8 natively, other codecs through Python)
// with one leading byte-order mark removed.
std::string read_source_text(nb::handle source, std::optional<std::string_view> encoding,
                             std::optional<std::string_view> compression);

// The description of the first invalid UTF-8 sequence ("invalid utf-8 sequence of {} bytes
// from index {}" or "incomplete utf-8 byte sequence from index {}"); none when valid.
std::optional<std::string> utf8_fault_text(std::string_view bytes);
// ValueError "input is not valid UTF-8: {}" when the bytes are not valid UTF-8.
void check_utf8_input(std::string_view bytes);

}  // namespace qv::py
