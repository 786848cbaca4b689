#include "frame/datetime/datetime_text.h"

#include <limits>

#include <fmt/format.h>

#include "frame/model/frame_error.h"
#include "types/calendar.h"
#include "types/number_basics.h"
#include "types/scalar.h"

namespace qv::frame {

namespace {
namespace datetime_text_local {

using types::is_ascii_digit;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignore_case(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(word[i])) return false;
  }
  return true;
}

// Between `least` and `most` digits, as many as there are; none without `least`.
std::optional<std::int64_t> take_digits(std::string_view& s, std::size_t least, std::size_t most) {
  std::size_t n = 0;
  std::int64_t v = 0;
  while (n < most && n < s.size() && is_ascii_digit(s[n])) v = v * 10 + (s[n++] - '0');
  if (n < least) return std::nullopt;
  s.remove_prefix(n);
  return v;
}

// Digits after the point, read to nanoseconds (digits past the ninth are dropped).
std::optional<std::int64_t> take_fraction(std::string_view& s, std::size_t most) {
  std::size_t n = 0;
  std::int64_t v = 0;
  while (n < s.size() && n < most && is_ascii_digit(s[n])) {
    if (n < 9) v = v * 10 + (s[n] - '0');
    ++n;
  }
  if (n == 0) return std::nullopt;
  for (std::size_t k = n; k < 9; ++k) v *= 10;
  s.remove_prefix(n);
  return v;
}

// A month's full name or its three-letter abbreviation, any case.
std::optional<std::int64_t> take_month_name(std::string_view& s, bool full) {
  for (std::size_t m = 0; m < 12; ++m) {
    const std::string_view name = types::kMonthNames[m];
    const std::string_view word = full ? name : name.substr(0, 3);
    if (starts_with_ignore_case(s, word)) {
      s.remove_prefix(word.size());
      return static_cast<std::int64_t>(m + 1);
    }
  }
  return std::nullopt;
}

bool take_weekday_name(std::string_view& s, bool full) {
  for (const std::string_view name : types::kWeekdayNames) {
    const std::string_view word = full ? name : name.substr(0, 3);
    if (starts_with_ignore_case(s, word)) {
      s.remove_prefix(word.size());
      return true;
    }
  }
  return false;
}

struct Fields {
  std::int64_t year = 1900;
  std::int64_t month = 1;
  std::int64_t day = 1;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  std::int64_t fraction_ns = 0;
};

// The instant of checked fields; none for an impossible date or one outside the range.
std::optional<std::int64_t> fields_to_ns(const Fields& f) {
  if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1) return std::nullopt;
  const std::optional<std::uint32_t> length = types::days_in_month(f.year, static_cast<std::uint32_t>(f.month));
  if (!length || f.day > static_cast<std::int64_t>(*length)) return std::nullopt;
  if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  const std::int64_t days =
      types::days_from_civil(f.year, static_cast<std::uint32_t>(f.month), static_cast<std::uint32_t>(f.day));
  const __int128 exact =
      (static_cast<__int128>(days) * 86400 + f.hour * 3600 + f.minute * 60 + f.second) * types::kNanosPerSecond +
      f.fraction_ns;
  // kNaT itself is no instant.
  if (exact <= std::numeric_limits<std::int64_t>::min() || exact > std::numeric_limits<std::int64_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(exact);
}

// "H:MM[:SS[.fraction]]" after a slash date.
bool read_clock(std::string_view s, Fields& f) {
  const std::optional<std::int64_t> hour = take_digits(s, 1, 2);
  if (!hour || s.empty() || s[0] != ':') return false;
  s.remove_prefix(1);
  const std::optional<std::int64_t> minute = take_digits(s, 2, 2);
  if (!minute) return false;
  f.hour = *hour;
  f.minute = *minute;
  if (s.empty()) return true;
  if (s[0] != ':') return false;
  s.remove_prefix(1);
  const std::optional<std::int64_t> second = take_digits(s, 2, 2);
  if (!second) return false;
  f.second = *second;
  if (s.empty()) return true;
  if (s[0] != '.') return false;
  s.remove_prefix(1);
  const std::optional<std::int64_t> fraction = take_fraction(s, std::numeric_limits<std::size_t>::max());
  if (!fraction || !s.empty()) return false;
  f.fraction_ns = *fraction;
  return true;
}

// "M/D/YYYY" (or "D/M/YYYY" day first), "/", "-" or "." between the fields, optionally
// followed by a blank or "T" and a clock time.
std::optional<std::int64_t> read_slash_form(std::string_view s, bool dayfirst) {
  const std::optional<std::int64_t> first = take_digits(s, 1, 2);
  if (!first || s.empty()) return std::nullopt;
  const char sep = s[0];
  if (sep != '/' && sep != '-' && sep != '.') return std::nullopt;
  s.remove_prefix(1);
  const std::optional<std::int64_t> second = take_digits(s, 1, 2);
  if (!second || s.empty() || s[0] != sep) return std::nullopt;
  s.remove_prefix(1);
  const std::optional<std::int64_t> year = take_digits(s, 4, 4);
  if (!year) return std::nullopt;
  Fields f;
  f.year = *year;
  f.month = dayfirst ? *second : *first;
  f.day = dayfirst ? *first : *second;
  if (!s.empty()) {
    if (s[0] != ' ' && s[0] != 'T') return std::nullopt;
    if (!read_clock(s.substr(1), f)) return std::nullopt;
  }
  return fields_to_ns(f);
}

constexpr std::string_view kDirectives = "YmdHIMSfybBpaA%";

}  // namespace datetime_text_local
}  // namespace

DatetimeFormat::DatetimeFormat(std::string_view format) : text_(format) {
  std::string literal;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      literal += format[i];
      continue;
    }
    const char d = i + 1 < format.size() ? format[i + 1] : '\0';
    if (d == '\0' || datetime_text_local::kDirectives.find(d) == std::string_view::npos) {
      const std::string directive = d == '\0' ? std::string("%") : std::string{'%', d};
      throw FrameError::compatibility_rejected(
          fmt::format("'{}' is a bad directive in format '{}'", directive, format));
    }
    ++i;
    if (d == '%') {
      literal += '%';
      continue;
    }
    if (!literal.empty()) pieces_.push_back(Piece{0, std::move(literal)});
    literal.clear();
    pieces_.push_back(Piece{d, {}});
  }
  if (!literal.empty()) pieces_.push_back(Piece{0, std::move(literal)});
}

std::optional<std::int64_t> DatetimeFormat::read(std::string_view s) const {
  using namespace datetime_text_local;
  Fields f;
  std::optional<std::int64_t> hour12;
  std::optional<bool> pm;
  for (const Piece& piece : pieces_) {
    if (piece.directive == 0) {
      // A blank in the format stands for one or more blanks in the text.
      for (std::size_t i = 0; i < piece.literal.size(); ++i) {
        const char c = piece.literal[i];
        if (is_blank(c)) {
          if (s.empty() || !is_blank(s[0])) return std::nullopt;
          while (!s.empty() && is_blank(s[0])) s.remove_prefix(1);
          while (i + 1 < piece.literal.size() && is_blank(piece.literal[i + 1])) ++i;
          continue;
        }
        if (s.empty() || s[0] != c) return std::nullopt;
        s.remove_prefix(1);
      }
      continue;
    }
    std::optional<std::int64_t> v;
    switch (piece.directive) {
      case 'Y':
        if (!(v = take_digits(s, 4, 4))) return std::nullopt;
        f.year = *v;
        break;
      case 'y':
        if (!(v = take_digits(s, 2, 2))) return std::nullopt;
        f.year = *v < 69 ? 2000 + *v : 1900 + *v;
        break;
      case 'm':
        if (!(v = take_digits(s, 1, 2))) return std::nullopt;
        f.month = *v;
        break;
      case 'd':
        if (!(v = take_digits(s, 1, 2))) return std::nullopt;
        f.day = *v;
        break;
      case 'H':
        if (!(v = take_digits(s, 1, 2))) return std::nullopt;
        f.hour = *v;
        break;
      case 'I':
        if (!(v = take_digits(s, 1, 2)) || *v < 1 || *v > 12) return std::nullopt;
        hour12 = *v;
        break;
      case 'M':
        if (!(v = take_digits(s, 1, 2))) return std::nullopt;
        f.minute = *v;
        break;
      case 'S':
        if (!(v = take_digits(s, 1, 2))) return std::nullopt;
        f.second = *v;
        break;
      case 'f':
        if (!(v = take_fraction(s, 9))) return std::nullopt;
        f.fraction_ns = *v;
        break;
      case 'b':
      case 'B':
        if (!(v = take_month_name(s, piece.directive == 'B'))) return std::nullopt;
        f.month = *v;
        break;
      case 'p':
        if (starts_with_ignore_case(s, "AM")) pm = false;
        else if (starts_with_ignore_case(s, "PM")) pm = true;
        else return std::nullopt;
        s.remove_prefix(2);
        break;
      case 'a':
      case 'A':
        if (!take_weekday_name(s, piece.directive == 'A')) return std::nullopt;
        break;
      default: return std::nullopt;
    }
  }
  if (!s.empty()) return std::nullopt;  // unconverted text remains
  if (hour12) f.hour = (*hour12 % 12) + (pm.value_or(false) ? 12 : 0);
  return fields_to_ns(f);
}

std::optional<types::ZonedInstant> read_datetime_text(std::string_view text, const DatetimeTextRule& rule) {
  const std::string_view t = types::trim_white_space(text);
  if (t.empty()) return types::ZonedInstant{types::kNaT, std::nullopt};
  if (rule.format != nullptr) {
    if (t.size() == 3 && types::equals_ignore_ascii_case(t, "nat")) return types::ZonedInstant{types::kNaT, std::nullopt};
    std::optional<std::int64_t> ns = rule.format->read(t);
    // A format with blanks at its ends matches them in the text as given.
    if (!ns && t.size() != text.size()) ns = rule.format->read(text);
    if (!ns) return std::nullopt;
    return types::ZonedInstant{*ns, std::nullopt};
  }
  if (std::optional<types::ZonedInstant> iso = types::parse_datetime_zone_text(t)) {
    if (iso->zone && *iso->zone == "Z") iso->zone = "UTC";
    return iso;
  }
  if (const std::optional<std::int64_t> ns = datetime_text_local::read_slash_form(t, rule.dayfirst)) {
    return types::ZonedInstant{*ns, std::nullopt};
  }
  return std::nullopt;
}

}  // namespace qv::frame
