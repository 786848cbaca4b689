// Where a writer's output goes. Every writer renders its whole output in memory first, then
// hands it here: returned to the caller (target None), given to a file object's `write` in
// one call, or stored at a path (optionally compressed by Python's codec modules).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "python/readers/read_sources.h"

namespace qv::py {

namespace nb = nanobind;

// True when the target is an absent handle or None.
inline bool target_is_none(nb::handle target) { return !target.is_valid() || target.is_none(); }
// The target's `write` attribute when it is not a str and has one; an invalid object when
// it has none. Errors of the lookup other than AttributeError propagate.
nb::object target_write_method(nb::handle target);

// Text writers: returns the text as a str when the target is None, else writes it (one
// `write` call, or the file at the path, appended to when `append`) and returns None.
// File-system failures through io_error_to_pyerr.
nb::object write_text_to_target(nb::handle target, std::string text, bool append);
// Writers with an `encoding` keyword: without an encoding as write_text_to_target; with one,
// only a path is accepted and the text is encoded by the interpreter's codec.
nb::object write_text_with_encoding(nb::handle buf, std::string text, std::optional<std::string_view> encoding);
// Binary writers: bytes when the target is None, else one `write` call with a bytes object,
// or the file at the path. A target whose `write` lookup fails is taken as a path.
// File-system failures through io_error_to_pyerr.
nb::object write_bytes_to_buf(nb::handle target, std::string data);
// The binary target of the format writers (the same rules as write_bytes_to_buf).
inline nb::object write_text_to_buf(nb::handle target, std::string data) {
  return write_bytes_to_buf(target, std::move(data));
}

struct CompressedTarget {
  std::string path;
  std::string compression;
};
// Whether the output must be compressed before it is stored. `writer` names the method in
// the refusal for file objects ("to_csv"). None targets are never passed here.
std::optional<CompressedTarget> resolve_compressed_target(std::string_view writer,
                                                          std::optional<std::string_view> compression,
                                                          nb::handle target);
// Compresses the whole data with gzip, bz2, lzma or zipfile; any other name is refused
// with NotImplementedError. The path names the zip member.
std::string compress_bytes(std::string_view data, std::string_view compression, std::string_view path);
// Writes compressed output to its path (created or truncated); failures through
// io_error_to_pyerr.
void write_compressed_target(const CompressedTarget& target, std::string_view data);
// True when the output will not be compressed (for writers that cannot compress).
bool writes_plain_text(std::optional<std::string_view> compression, nb::handle target);
// True when the compression leaves the source or target as it is: absent, or exactly "infer"
// with None, an object that has `write`, or a path whose text does not end with a compressed
// ending (compared as written: ".GZ" is not one). Errors of the `write` lookup (other than
// AttributeError) and of fspath_text are raised.
bool compression_is_default(std::optional<std::string_view> compression, nb::handle target);

}  // namespace qv::py
