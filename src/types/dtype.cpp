#include "types/dtype.h"

#include <fmt/format.h>

#include <iterator>

#include "types/scalar.h"

namespace qv::types {

namespace {
const char* const kDTypeNames[] = {
    "object", "bool",     "boolean",         "int64",           "Int64",  "float64",  "Float64",
    "object", "category", "timedelta64[ns]", "datetime64[ns]", "period", "interval", "Sparse"};
const char* const kDTypeVariants[] = {
    "Null",     "Bool",        "BoolNullable", "Int64",       "Int64Nullable",
    "Float64",  "Float64Nullable", "Utf8",     "Categorical", "Timedelta64",
    "Datetime64", "Period",    "Interval",     "Sparse"};

// Decodes one UTF-8 sequence at s[i]; an invalid byte yields U+FFFD and length 1.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = (b0 & 0xe0) == 0xc0 ? 2 : (b0 & 0xf0) == 0xe0 ? 3 : (b0 & 0xf8) == 0xf0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xfffd;
  }
  char32_t cp = b0 & (0x7f >> len);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) {
      ++i;
      return 0xfffd;
    }
    cp = (cp << 6) | (b & 0x3f);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
    ++i;
    return 0xfffd;
  }
  i += len;
  return cp;
}

// Controls, invisible format characters, line and paragraph separators and
// non-characters: the ones a reader of a message could not see or tell apart.
bool non_printable(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) || c == 0xfeff ||
         (c >= 0xfff9 && c <= 0xfffb) || (c & 0xfffe) == 0xfffe;
}

}  // namespace

std::string debug_quoted_text(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    const bool invalid = c == 0xfffd && text.substr(start, 3) != "\xef\xbf\xbd";
    if (invalid || non_printable(c))
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    else
      out.append(text.substr(start, i - start));
  }
  out += '"';
  return out;
}

std::string_view dtype_name(const DType& dtype) { return kDTypeNames[static_cast<int>(dtype.kind())]; }

std::string dtype_debug(const DType& dtype) {
  std::string s = kDTypeVariants[static_cast<int>(dtype.kind())];
  if (dtype.is(DTypeKind::Datetime64)) {
    s += " { tz: ";
    if (dtype.tz()) {
      s += "Some(";
      s += debug_quoted_text(*dtype.tz());
      s += ')';
    } else {
      s += "None";
    }
    s += " }";
  }
  return s;
}

DType scalar_natural_dtype(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null: return DTypeKind::Null;
    case ScalarTag::Bool: return DTypeKind::Bool;
    case ScalarTag::Int64: return DTypeKind::Int64;
    case ScalarTag::Float64: return DTypeKind::Float64;
    case ScalarTag::Utf8: return DTypeKind::Utf8;
    case ScalarTag::Timedelta64: return DTypeKind::Timedelta64;
    case ScalarTag::Datetime64: return DType::datetime64();
    case ScalarTag::Period: return DTypeKind::Period;
    case ScalarTag::Interval: return DTypeKind::Interval;
    case ScalarTag::Object: return DTypeKind::Utf8;
  }
  return DTypeKind::Null;
}

}  // namespace qv::types
