#include "columnar/storage/utf8_dictionary.h"

#include <absl/container/flat_hash_map.h>
#include <absl/numeric/int128.h>
#include <fmt/format.h>

#include <string_view>
#include <vector>

#include "types/error.h"

namespace qv::columnar {

namespace {

std::string_view row_text(std::span<const char> bytes, std::span<const std::uint64_t> offsets, std::uint64_t i) {
  const std::uint64_t start = offsets[i], end = offsets[i + 1];
  if (start > end || end > bytes.size()) [[unlikely]]
    QV_PANIC(fmt::format("utf8 row {} spans {}..{} outside a buffer of {} bytes", i, start, end, bytes.size()));
  return {bytes.data() + start, end - start};
}

// The common row width when every row is exactly w bytes, 1 <= w <= 16.
std::optional<std::uint64_t> fixed_width(std::span<const char> bytes, std::span<const std::uint64_t> offsets) {
  const std::uint64_t n = offsets.size() - 1, len = bytes.size();
  if (offsets[0] != 0 || offsets[n] != len || len < n) return std::nullopt;
  const std::uint64_t w = len / n;
  if (w > 16 || len % n != 0) return std::nullopt;
  for (std::uint64_t i = 0; i <= n; ++i)
    if (offsets[i] != i * w) return std::nullopt;
  return w;
}

// Up to 16 bytes read as one big-endian integer: equal keys exactly for equal rows of
// one width, without hashing a byte string.
absl::uint128 fixed_key(const char* p, std::uint64_t w) {
  std::uint64_t hi = 0, lo = 0;
  const std::uint64_t split = w > 8 ? w - 8 : 0;
  for (std::uint64_t j = 0; j < split; ++j) hi = (hi << 8) | static_cast<unsigned char>(p[j]);
  for (std::uint64_t j = split; j < w; ++j) lo = (lo << 8) | static_cast<unsigned char>(p[j]);
  return absl::MakeUint128(hi, lo);
}

inline int lower_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of lowercase hex digits, most significant first; none for another byte or
// when a digit would be added to a value above 2^60 - 1.
std::optional<std::uint64_t> parse_lower_hex(std::string_view digits) {
  constexpr std::uint64_t kMaxBeforeDigit = (std::uint64_t{1} << 60) - 1;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int d = lower_hex_digit(c);
    if (d < 0 || value > kMaxBeforeDigit) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(d);
  }
  return value;
}

}  // namespace

Utf8Dictionary utf8_dictionary_codes(std::span<const char> bytes, std::span<const std::uint64_t> offsets) {
  std::vector<std::uint64_t> codes;
  std::vector<char> unique_bytes;
  std::vector<std::uint64_t> unique_offsets{0};
  if (offsets.size() >= 2) {
    const std::uint64_t n = offsets.size() - 1;
    codes.reserve(n);
    auto add_unique = [&](std::string_view row) {
      unique_bytes.insert(unique_bytes.end(), row.begin(), row.end());
      unique_offsets.push_back(unique_bytes.size());
    };
    if (const auto w = fixed_width(bytes, offsets)) {
      absl::flat_hash_map<absl::uint128, std::uint64_t> seen;
      for (std::uint64_t i = 0; i < n; ++i) {
        const char* p = bytes.data() + i * *w;
        const auto [it, inserted] = seen.try_emplace(fixed_key(p, *w), unique_offsets.size() - 1);
        if (inserted) add_unique({p, *w});
        codes.push_back(it->second);
      }
    } else {
      // Keys borrow the input buffer, which outlives the call.
      absl::flat_hash_map<std::string_view, std::uint64_t> seen;
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::string_view row = row_text(bytes, offsets, i);
        const auto [it, inserted] = seen.try_emplace(row, unique_offsets.size() - 1);
        if (inserted) add_unique(row);
        codes.push_back(it->second);
      }
    }
  }
  return Utf8Dictionary{share_vec(std::move(codes)), share_vec(std::move(unique_bytes)),
                        share_vec(std::move(unique_offsets))};
}

std::optional<CounterPattern> utf8_counter_pattern(std::span<const char> bytes,
                                                   std::span<const std::uint64_t> offsets, std::uint64_t width) {
  if (offsets.size() < 2 || width < 1 || width > 64) return std::nullopt;
  const std::uint64_t n = offsets.size() - 1;
  const std::string_view first = row_text(bytes, offsets, 0);
  std::uint64_t digits = 0;
  while (digits < first.size() && lower_hex_digit(first[first.size() - 1 - digits]) >= 0) ++digits;
  if (digits == 0 || digits == first.size()) return std::nullopt;
  const std::uint64_t prefix_len = first.size() - digits;
  const auto start = parse_lower_hex(first.substr(prefix_len));
  if (!start) return std::nullopt;
  const CounterPattern pattern{prefix_len, digits, *start};
  if (n == 1) return pattern;
  // Rows of `width` bytes must hold digits after the prefix.
  if (width <= prefix_len) return std::nullopt;
  const std::string_view prefix = first.substr(0, prefix_len);
  for (std::uint64_t k = 1; k < n; ++k) {
    const std::string_view row = row_text(bytes, offsets, k);
    if (row.size() != width || row.substr(0, prefix_len) != prefix) return std::nullopt;
    const auto value = parse_lower_hex(row.substr(prefix_len));
    std::uint64_t expected;
    if (!value || __builtin_add_overflow(*start, k, &expected) || *value != expected) return std::nullopt;
  }
  return pattern;
}

}  // namespace qv::columnar
