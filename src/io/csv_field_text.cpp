#include "io/csv_field_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "io/csv_writer.h"
#include "io/io_error.h"
#include "types/float_text.h"
#include "types/index_label.h"

namespace qv::io {

namespace {
namespace csv_field_text_local {

constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  std::int64_t m = a % b;
  return m < 0 ? m + b : m;
}

void append_exponent(std::string& out, int e) {
  out += 'e';
  out += e < 0 ? '-' : '+';
  int a = e < 0 ? -e : e;
  if (a < 10) out += '0';
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, a);
  out.append(buf, r.ptr);
}

}  // namespace csv_field_text_local
}  // namespace

namespace cftl = csv_field_text_local;

void float_repr_into(std::string& out, double x) { types::format_float_into(out, x); }

std::string float_repr_text(double x) {
  std::string s;
  float_repr_into(s, x);
  return s;
}

void float32_repr_into(std::string& out, double x) {
  const float v = static_cast<float>(x);
  if (!std::isfinite(v)) return float_repr_into(out, x);
  if (v == 0.0f) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  // Shortest float32 digits in scientific form: d[.ddd]e±XX.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits += c;
  int exp = 0;
  std::string_view es = sci.substr(epos + 1);
  if (es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  const int n = static_cast<int>(digits.size());
  const float av = std::fabs(v);
  if (av < 1'000'000.0f && static_cast<double>(av) >= 1e-4) {
    if (exp >= 0) {
      if (exp + 1 < n) {
        out.append(digits, 0, static_cast<std::size_t>(exp + 1));
        out += '.';
        out.append(digits, static_cast<std::size_t>(exp + 1));
      } else {
        out += digits;
        out.append(static_cast<std::size_t>(exp + 1 - n), '0');
        out += ".0";
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits, 1);
  }
  cftl::append_exponent(out, exp);
}

std::string float32_repr_text(double x) {
  std::string s;
  float32_repr_into(s, x);
  return s;
}

std::string apply_decimal_mark(std::string text, char decimal) {
  if (decimal == '.') return text;
  for (char& c : text)
    if (c == '.') c = decimal;
  return text;
}

DatetimeTextPlan datetime_text_plan(std::span<const std::int64_t> ns) {
  DatetimeTextPlan plan;
  for (std::int64_t v : ns) {
    if (v == cftl::kNaT) continue;
    const std::int64_t sub = cftl::floor_mod(v, cftl::kNsPerSecond);
    const std::int64_t secs = (v - sub) / cftl::kNsPerSecond;
    if (sub != 0 || cftl::floor_mod(secs, cftl::kSecondsPerDay) != 0) plan.date_only = false;
    if (sub != 0) {
      std::uint8_t d = sub % 1000 != 0 ? 9 : sub % 1'000'000 != 0 ? 6 : 3;
      if (d > plan.fraction_digits) plan.fraction_digits = d;
    }
  }
  return plan;
}

void datetime_text_into(std::string& out, std::int64_t ns, const DatetimeTextPlan& plan) {
  const std::string full = types::format_datetime_ns(ns);
  if (plan.date_only) {
    out.append(full, 0, 10);
    return;
  }
  out.append(full, 0, 19);
  if (plan.fraction_digits == 0) return;
  std::int64_t frac = cftl::floor_mod(ns, cftl::kNsPerSecond);
  for (int i = plan.fraction_digits; i < 9; ++i) frac /= 10;
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, frac);
  out += '.';
  out.append(static_cast<std::size_t>(plan.fraction_digits - (r.ptr - buf)), '0');
  out.append(buf, r.ptr);
}

std::string datetime_text(std::int64_t ns, const DatetimeTextPlan& plan) {
  std::string s;
  datetime_text_into(s, ns, plan);
  return s;
}

void append_csv_field(std::string& out, std::string_view text, char sep, bool single_field) {
  if (text.empty()) {
    if (single_field) out += "\"\"";
    return;
  }
  bool quote = false;
  for (char c : text) {
    if (c == sep || c == '\n' || c == '\r' || c == '"') {
      quote = true;
      break;
    }
  }
  if (!quote) {
    out.append(text);
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

bool reads_as_number(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::string_view rest = t.substr(i);
  auto ieq = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
      if ((a[k] | 0x20) != b[k]) return false;
    return true;
  };
  if (ieq(rest, "inf") || ieq(rest, "infinity") || ieq(rest, "nan")) return true;
  std::size_t digits = 0;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t ed = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++ed;
    if (ed == 0) return false;
  }
  return i == t.size();
}

void append_python_csv_field(std::string& out, std::string_view text, const CsvWriteOptions& o) {
  auto special = [&](char c) {
    return c == o.separator || (c == o.quote_char && o.quoting != 3) || (o.has_escape_char && c == o.escape_char) ||
           c == '\n' || c == '\r' || o.line_terminator.find(c) != std::string::npos;
  };
  bool quoted = o.quoting == 1 || (o.quoting == 2 && !reads_as_number(text));
  std::string body;
  body.reserve(text.size());
  for (char c : text) {
    if (!special(c)) {
      body += c;
      continue;
    }
    bool escape = false;
    if (o.quoting == 3) {
      escape = true;
    } else if (c == o.quote_char) {
      if (o.doublequote) {
        body += c;
        quoted = true;
      } else {
        escape = true;
      }
    } else if (o.has_escape_char && c == o.escape_char) {
      escape = true;
    } else {
      quoted = true;
    }
    if (escape) {
      if (!o.has_escape_char) throw IoError::csv("need to escape, but no escapechar set");
      body += o.escape_char;
    }
    body += c;
  }
  if (quoted) out += o.quote_char;
  out += body;
  if (quoted) out += o.quote_char;
}

std::string write_python_csv_record(const std::vector<std::string>& fields, const CsvWriteOptions& o) {
  std::string out;
  if (fields.size() == 1 && fields[0].empty()) {
    if (o.quoting == 3) throw IoError::csv("single empty field record must be quoted");
    out += o.quote_char;
    out += o.quote_char;
    out += o.line_terminator;
    return out;
  }
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f) out += o.separator;
    append_python_csv_field(out, fields[f], o);
  }
  out += o.line_terminator;
  return out;
}

}  // namespace qv::io
