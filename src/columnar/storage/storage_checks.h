// Bounds checks of the column backings. A failed check is a broken invariant of the
// builder that made the backing: a qv::Panic, never an unchecked read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::columnar {

[[noreturn]] void panic_index_oob(std::uint64_t index, std::uint64_t len);
[[noreturn]] void panic_range_end(std::uint64_t end, std::uint64_t len);
[[noreturn]] void panic_range_order(std::uint64_t start, std::uint64_t end);
[[noreturn]] void panic_range_overflow(std::uint64_t start, std::uint64_t count);

// The end of [offset, offset + length) after checking it lies within `size`.
inline std::uint64_t checked_range_end(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  std::uint64_t end = 0;
  if (__builtin_add_overflow(offset, length, &end)) [[unlikely]]
    panic_range_overflow(offset, length);
  if (end > size) [[unlikely]]
    panic_range_end(end, size);
  return end;
}

// Bytes [start, end) as text, after checking that start <= end <= bytes.size(): the
// row of a text backing whose offsets reached us unchecked.
inline std::string_view checked_text(std::span<const char> bytes, std::uint64_t start, std::uint64_t end) {
  if (start > end) [[unlikely]]
    panic_range_order(start, end);
  if (end > bytes.size()) [[unlikely]]
    panic_range_end(end, bytes.size());
  return {bytes.data() + start, end - start};
}

template <class T>
inline const T& checked_at(std::span<const T> s, std::uint64_t i) {
  if (i >= s.size()) [[unlikely]]
    panic_index_oob(i, s.size());
  return s[i];
}

// Whether the bytes are well-formed UTF-8.
// The first invalid UTF-8 sequence: its byte index and the bytes of its longest valid
// beginning (0: the data ends inside the sequence).
struct Utf8Fault {
  std::size_t index;
  std::size_t length;
};
std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes);
bool utf8_valid(std::string_view bytes);

}  // namespace qv::columnar
