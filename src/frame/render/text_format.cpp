#include "frame/render/text_format.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace text_format_local {

constexpr std::int64_t kNanosPerDay = 86'400'000'000'000;

// Digits, a point, digits, after blanks around and one leading sign are set aside.
bool is_plain_decimal(std::string_view t) {
  std::size_t b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  std::size_t e = t.find_last_not_of(' ');
  t = t.substr(b, e - b + 1);
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  const std::size_t point = t.find('.');
  if (point == std::string_view::npos || point == 0) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == point) continue;
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

// |x| in fixed or exponent notation at `precision`, appended to `out`. The digits go through
// one reused scratch buffer so each text keeps only its own length.
void append_abs(std::string& out, double x, std::uint64_t precision, std::chars_format form) {
  thread_local std::string scratch;
  const std::size_t need = 330 + precision;
  if (scratch.size() < need) scratch.resize(need);
  auto res = std::to_chars(scratch.data(), scratch.data() + scratch.size(), std::fabs(x), form,
                           static_cast<int>(precision));
  out.append(scratch.data(), static_cast<std::size_t>(res.ptr - scratch.data()));
}

std::string signed_text(double x, std::uint64_t precision, std::chars_format form) {
  if (std::isnan(x)) return "NaN";
  std::string out(1, std::signbit(x) ? '-' : ' ');
  if (std::isinf(x)) {
    out += "inf";
    return out;
  }
  append_abs(out, x, precision, form);
  return out;
}

}  // namespace text_format_local
}  // namespace

void check_format_width(std::uint64_t width) {
  if (width > kMaxFormatWidth) throw qv::Error(ErrorCategory::ValueError, "Formatting argument out of range");
}

std::uint64_t char_count(std::string_view text) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  // Eight bytes at a time for long texts: count the bytes that are not continuation bytes.
  if (text.size() >= 32) {
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      const std::uint64_t cont = (w & 0x8080808080808080ULL) & ((~w & 0x4040404040404040ULL) << 1);
      n += 8 - static_cast<std::uint64_t>(__builtin_popcountll(cont));
    }
  }
  for (; i < text.size(); ++i) n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return n;
}

std::string cut_to_colwidth(std::string text, std::optional<std::uint64_t> max_colwidth) {
  if (!max_colwidth || *max_colwidth <= 3 || char_count(text) <= *max_colwidth) return text;
  std::uint64_t keep = *max_colwidth - 3;
  std::size_t i = 0;
  while (i < text.size() && keep > 0) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    --keep;
  }
  text.resize(i);
  text += "...";
  return text;
}

void trim_common_zeros(std::vector<std::string>& texts) {
  using text_format_local::is_plain_decimal;
  std::vector<std::size_t> plain;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (is_plain_decimal(texts[i])) plain.push_back(i);
  if (plain.empty()) return;
  // Trailing blanks never occur in number texts, so the last character is the digit.
  for (;;) {
    bool all_zero = true;
    for (std::size_t i : plain) {
      const std::string& t = texts[i];
      if (t.empty() || t.back() != '0') {
        all_zero = false;
        break;
      }
    }
    if (!all_zero) break;
    bool still_plain = true;
    for (std::size_t i : plain) {
      texts[i].pop_back();
      if (texts[i].empty()) still_plain = false;
    }
    if (!still_plain) break;
  }
  for (std::size_t i : plain)
    if (!texts[i].empty() && texts[i].back() == '.') texts[i].push_back('0');
}

std::vector<std::string> format_float_texts_at(std::span<const OptF64> values, std::uint64_t precision) {
  using namespace text_format_local;
  check_format_width(precision);
  std::vector<std::string> texts;
  texts.reserve(values.size());
  bool any_large = false;
  bool any_tiny = false;
  const double tiny = precision >= (1ULL << 31) ? 1e-6 : std::pow(10.0, -static_cast<double>(precision));
  for (const OptF64& v : values) {
    if (!v.present) {
      texts.emplace_back("NaN");
      continue;
    }
    const double a = std::fabs(v.value);
    if (a > 1000000.0) any_large = true;  // infinities included
    if (a > 0.0 && a < tiny) any_tiny = true;
    texts.push_back(signed_text(v.value, precision, std::chars_format::fixed));
  }
  trim_common_zeros(texts);
  bool scientific = any_tiny;
  if (!scientific && any_large) {
    std::uint64_t longest = 0;
    for (const std::string& t : texts) longest = std::max<std::uint64_t>(longest, t.size());
    scientific = longest > precision + 6;
  }
  if (!scientific) return texts;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const OptF64& v = values[i];
    if (!v.present || !std::isfinite(v.value)) continue;
    texts[i] = signed_text(v.value, precision, std::chars_format::scientific);
  }
  trim_common_zeros(texts);
  return texts;
}

std::string timedelta_text(std::int64_t ns, bool always_time) {
  using text_format_local::kNanosPerDay;
  std::int64_t days = ns / kNanosPerDay;
  std::int64_t rest = ns % kNanosPerDay;
  if (rest < 0) {
    rest += kNanosPerDay;
    --days;
  }
  if (!always_time && rest == 0) return fmt::format("{} days", days);
  const std::int64_t secs = rest / 1'000'000'000;
  const std::int64_t sub = rest % 1'000'000'000;
  std::string out = fmt::format("{} days{}{:02}:{:02}:{:02}", days, days < 0 ? " +" : " ", secs / 3600,
                                secs / 60 % 60, secs % 60);
  if (sub != 0) {
    if (sub % 1000 == 0)
      fmt::format_to(std::back_inserter(out), ".{:06}", sub / 1000);
    else
      fmt::format_to(std::back_inserter(out), ".{:09}", sub);
  }
  return out;
}

std::vector<std::string> datetime_text_resolution(std::span<const std::optional<std::int64_t>> values,
                                                  bool six_digit_milliseconds) {
  using text_format_local::kNanosPerDay;
  bool date_only = true;
  int digits = 0;
  for (const auto& v : values) {
    if (!v) continue;
    const std::int64_t ns = *v;
    if (ns % kNanosPerDay != 0) date_only = false;
    if (ns % 1000 != 0)
      digits = 9;
    else if (ns % 1'000'000 != 0)
      digits = std::max(digits, 6);
    else if (ns % 1'000'000'000 != 0)
      digits = std::max(digits, six_digit_milliseconds ? 6 : 3);
  }
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const auto& v : values) {
    if (!v) {
      out.emplace_back("NaT");
      continue;
    }
    std::string text = types::format_datetime_ns(*v);
    text.resize(std::min<std::size_t>(text.size(), date_only ? 10 : 19));
    if (!date_only && digits > 0) {
      std::int64_t sub = *v % 1'000'000'000;
      if (sub < 0) sub += 1'000'000'000;
      const std::string nine = fmt::format("{:09}", sub);
      text += '.';
      text.append(nine, 0, static_cast<std::size_t>(digits));
    }
    out.push_back(std::move(text));
  }
  return out;
}

std::string nullable_float_text(double x) {
  std::string t;
  if (std::isnan(x)) {
    t = "nan";
  } else if (std::isinf(x)) {
    t = x > 0 ? "inf" : "-inf";
  } else {
    t = fmt::format("{:.6f}", x);
    t.erase(t.find_last_not_of('0') + 1);
    if (!t.empty() && t.back() == '.') t.push_back('0');
  }
  if (t.empty() || t[0] != '-') t.insert(t.begin(), ' ');
  return t;
}

}  // namespace qv::frame
