// Text to Float64 and Int64 over a contiguous text buffer.
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "columnar/cast/cast_paths.h"
#include "columnar/storage/storage_checks.h"
#include "types/scalar_parse.h"

namespace qv::columnar::cast_paths {

namespace {

std::optional<std::int64_t> read_i64_row(std::string_view s) {
  if (auto v = types::parse_decimal_int64(s)) return v;
  // Not a plain integer: an integral float in range still counts ("1e3", "2.0").
  const auto x = types::read_standard_float(s);
  if (!x || !std::isfinite(*x) || !(*x >= -kTwoPow63 && *x < kTwoPow63) || std::trunc(*x) != *x)
    return std::nullopt;
  return static_cast<std::int64_t>(*x);
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The buffer is valid UTF-8 and every offset is ordered, inside it and on a character
// boundary; otherwise the fast path is not taken.
bool rows_readable(const Utf8View& view) {
  const std::string_view bytes(view.bytes.data(), view.bytes.size());
  if (!utf8_valid(bytes)) return false;
  if (view.offsets.empty()) return true;
  std::uint64_t prev = view.offsets[0];
  for (const std::uint64_t o : view.offsets) {
    if (o < prev || o > bytes.size()) return false;
    if (o < bytes.size() && is_continuation(bytes[o])) return false;
    prev = o;
  }
  return true;
}

template <class T, class ReadRow>
std::optional<std::vector<T>> read_rows(const Utf8View& view, const ReadRow& read_row) {
  if (!rows_readable(view)) return std::nullopt;
  const std::uint64_t n = view.rows();
  std::vector<T> out;
  out.reserve(n);
  const char* base = view.bytes.data();
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t start = view.offsets[i];
    const auto value = read_row(std::string_view(base + start, view.offsets[i + 1] - start));
    if (!value) return std::nullopt;
    out.push_back(*value);
  }
  return out;
}

}  // namespace

std::optional<std::vector<double>> f64_from_utf8(const Utf8View& view) {
  return read_rows<double>(view, [](std::string_view s) -> std::optional<double> {
    const auto x = types::read_standard_float(s);
    if (!x || std::isnan(*x)) return std::nullopt;
    return x;
  });
}

std::optional<std::vector<std::int64_t>> i64_from_utf8(const Utf8View& view) {
  return read_rows<std::int64_t>(view, read_i64_row);
}

}  // namespace qv::columnar::cast_paths
