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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Standard float reading, correctly rounded: an optional sign, then digits with an
// optional point (a digit on at least one side) and an optional exponent, or inf,
// infinity, nan in any case. Nothing else, no white space. Magnitudes that overflow or
// underflow answer none: the value-by-value cast reads those rows itself.
std::optional<double> read_f64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (types::equals_ignore_ascii_case(s, "inf") || types::equals_ignore_ascii_case(s, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (types::equals_ignore_ascii_case(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // from_chars takes forms of its own ("nan(…)", "infin"), so the grammar is ours.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exp_begin = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == exp_begin) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  double value = 0.0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<std::int64_t> read_i64_row(std::string_view s) {
  if (auto v = types::parse_decimal_int64(s)) return v;
  // Not a plain integer: an integral float in range still counts ("1e3", "2.0").
  const auto x = read_f64(s);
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
    const auto x = read_f64(s);
    if (!x || std::isnan(*x)) return std::nullopt;
    return x;
  });
}

std::optional<std::vector<std::int64_t>> i64_from_utf8(const Utf8View& view) {
  return read_rows<std::int64_t>(view, read_i64_row);
}

}  // namespace qv::columnar::cast_paths
