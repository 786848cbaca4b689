// Rewrites of the input text for separators longer than one byte, kept blank rows and skipped rows.
#include "python/readers/csv_read_plan.h"

#include <fmt/format.h>

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/readers/csv_rows.h"

namespace qv::py {

namespace {
namespace csv_text_rewrites_local {

constexpr std::string_view kRegexSepHint =
    "(separators > 1 char and different from '\\s+' are interpreted as regex)";

// One UTF-8 character at `pos`: its code point and length. A byte that starts no valid
// sequence stands for itself, so malformed input is copied rather than refused.
struct Utf8Char {
  std::uint32_t cp;
  std::size_t len;
};

Utf8Char next_char(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return {b0, 1};
  }
  if (pos + len > s.size()) return {b0, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return {b0, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

// Unicode White_Space, without the line feed (which ends a line instead).
bool is_space_not_lf(std::uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

char substitute_delimiter(std::string_view text) {
  bool seen[4] = {false, false, false, false};  // 0x1C .. 0x1F
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x1C && b <= 0x1F) seen[b - 0x1C] = true;
  }
  for (int b = 0x1F; b >= 0x1C; --b) {
    if (!seen[b - 0x1C]) return static_cast<char>(b);
  }
  throw not_supported_error("read_csv(sep=<pattern>) over text holding the bytes 0x1c-0x1f");
}

// One pass, no Python: runs of white space become the substitute byte; runs at either end
// of a line leave nothing, and quoted parts are copied as they are.
std::string rewrite_whitespace_runs(std::string_view text, char quote, char sub) {
  std::string out;
  out.reserve(text.size());
  bool line_start = true;
  bool pending = false;
  bool quoted = false;
  const auto quote_cp = static_cast<unsigned char>(quote);
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char ch = next_char(text, pos);
    const std::string_view piece = text.substr(pos, ch.len);
    pos += ch.len;
    if (quoted) {
      out.append(piece);
      if (ch.len == 1 && ch.cp == quote_cp) quoted = false;
      continue;
    }
    if (ch.cp == '\n') {
      out.push_back('\n');
      line_start = true;
      pending = false;
      continue;
    }
    if (is_space_not_lf(ch.cp)) {
      if (!line_start) pending = true;
      continue;
    }
    if (pending) out.push_back(sub);
    out.append(piece);
    line_start = false;
    pending = false;
    if (ch.len == 1 && ch.cp == quote_cp) quoted = true;
  }
  return out;
}

std::string_view trim_space(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size()) {
    const Utf8Char ch = next_char(line, start);
    if (!is_space_not_lf(ch.cp)) break;
    start += ch.len;
  }
  // Walk forward remembering the end of the last character that is not white space.
  std::size_t end = start;
  for (std::size_t pos = start; pos < line.size();) {
    const Utf8Char ch = next_char(line, pos);
    pos += ch.len;
    if (!is_space_not_lf(ch.cp)) end = pos;
  }
  return line.substr(start, end - start);
}

void check_regex_engine(nb::handle engine) {
  if (engine.is_valid() && !engine.is_none()) {
    const std::string_view name = arg_str(engine, "engine");
    if (name == "python" || name == "python-fwf") return;
    raise_value_error(fmt::format("the '{}' engine does not support regex separators {}", name, kRegexSepHint));
  }
  const std::string text = fmt::format(
      "Falling back to the 'python' engine because the 'c' engine does not support regex separators {}; "
      "you can avoid this warning by specifying engine='python'.",
      kRegexSepHint);
  warn_with(exception_class(ExcClass::ParserWarning), text);
}

std::string rewrite_regex_lines(std::string_view text, std::string_view sep, char sub, nb::handle engine) {
  check_regex_engine(engine);
  nb::object re = nb::module_::import_("re");
  nb::object pattern = re.attr("compile")(new_str(std::string(sep)));
  nb::object split = pattern.attr("split");
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    const std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    const std::string_view trimmed = trim_space(line);
    nb::object pieces = split(new_str(std::string(trimmed)));
    const std::vector<std::string> fields = arg_str_list(pieces, "");
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out.push_back(sub);
      out.append(fields[i]);
    }
    if (lf == std::string_view::npos) break;
    out.push_back('\n');
    start = lf + 1;
  }
  return out;
}

// The row numbers of a skiprows collection, all converted before any row is looked at.
std::unordered_set<std::uint64_t> skipped_row_numbers(nb::handle skiprows) {
  std::unordered_set<std::uint64_t> rows;
  nb::object iter = nb::steal(PyObject_GetIter(skiprows.ptr()));
  if (!iter.is_valid()) throw nb::python_error();
  while (true) {
    nb::object item = nb::steal(PyIter_Next(iter.ptr()));
    if (!item.is_valid()) {
      if (PyErr_Occurred()) throw nb::python_error();
      break;
    }
    nb::object index = nb::steal(PyNumber_Index(item.ptr()));
    if (!index.is_valid()) throw nb::python_error();
    const unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw nb::python_error();
    rows.insert(v);
  }
  return rows;
}

}  // namespace csv_text_rewrites_local
}  // namespace

std::pair<std::string, char> rewrite_pattern_separator(std::string_view text, std::string_view sep, char quote,
                                                       nb::handle engine) {
  using namespace csv_text_rewrites_local;
  const char sub = substitute_delimiter(text);
  if (sep == "\\s+") return {rewrite_whitespace_runs(text, quote, sub), sub};
  return {rewrite_regex_lines(text, sep, sub, engine), sub};
}

std::string keep_blank_rows(std::string_view text, char delimiter, char quote) {
  std::string out;
  out.reserve(text.size());
  bool quoted = false;                   // the previous line ended inside a quoted field
  std::optional<std::uint64_t> width;    // fields of the first complete row
  std::uint64_t fields = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view line = text.substr(start, end - start);
    start = end;
    std::string_view content = line;
    while (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    while (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    const std::string_view ending = line.substr(content.size());

    if (!quoted) {
      const std::size_t first = content.find_first_not_of(" \t");
      if (first == std::string_view::npos) {
        if (!width) {
          // Before the first row the engine skips blank lines itself.
          out.append(line);
        } else {
          out.push_back(quote);
          out.append(content);
          out.push_back(quote);
          out.append(*width - 1, delimiter);
          out.append(ending);
        }
        continue;
      }
      fields = 1;
    }
    out.append(line);
    for (char c : content) {
      if (c == quote) {
        quoted = !quoted;
      } else if (c == delimiter && !quoted) {
        ++fields;
      }
    }
    if (!quoted && !width) width = fields;
  }
  return out;
}

std::string filter_skipped_rows(std::string_view text, nb::handle skiprows, char delimiter, char quote,
                                std::optional<char> escape) {
  using namespace csv_text_rewrites_local;
  const bool by_call = PyCallable_Check(skiprows.ptr()) != 0;
  std::unordered_set<std::uint64_t> numbers;
  if (!by_call) numbers = skipped_row_numbers(skiprows);
  const std::vector<std::string_view> rows = split_csv_rows(text, delimiter, quote, '\n', escape);
  std::string out;
  out.reserve(text.size());
  for (std::uint64_t i = 0; i < rows.size(); ++i) {
    bool drop = false;
    if (by_call) {
      nb::object verdict = nb::steal(PyObject_CallOneArg(skiprows.ptr(), nb::int_(i).ptr()));
      if (!verdict.is_valid()) throw nb::python_error();
      const int truth = PyObject_IsTrue(verdict.ptr());
      if (truth < 0) throw nb::python_error();
      drop = truth == 1;
    } else {
      drop = numbers.count(i) != 0;
    }
    if (!drop) out.append(rows[i]);
  }
  return out;
}

}  // namespace qv::py
