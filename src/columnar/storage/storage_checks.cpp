#include "columnar/storage/storage_checks.h"

#include <fmt/format.h>

#include <cstring>

#include "types/error.h"

namespace qv::columnar {

void panic_index_oob(std::uint64_t index, std::uint64_t len) {
  QV_PANIC(fmt::format("index out of bounds: the len is {} but the index is {}", len, index));
}

void panic_range_end(std::uint64_t end, std::uint64_t len) {
  QV_PANIC(fmt::format("range end index {} out of range for slice of length {}", end, len));
}

void panic_range_order(std::uint64_t start, std::uint64_t end) {
  QV_PANIC(fmt::format("slice index starts at {} but ends at {}", start, end));
}

void panic_range_overflow(std::uint64_t start, std::uint64_t count) {
  QV_PANIC(fmt::format("range of {} elements from {} overflows", count, start));
}

std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return Utf8Fault{i, 1};
    }
    for (std::size_t k = 1; k <= need; ++k) {
      if (i + k >= n) return Utf8Fault{i, 0};
      const unsigned char b = p[i + k];
      const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (b < l || b > h) return Utf8Fault{i, k};
    }
    i += need + 1;
  }
  return std::nullopt;
}

bool utf8_valid(std::string_view bytes) { return !first_utf8_fault(bytes); }

}  // namespace qv::columnar
