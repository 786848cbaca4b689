// The three passes share one quoting rule with the record splitter: a quote opens a quoted
// field only at a field's start, a doubled quote inside quotes is one literal quote, and
// the escape byte takes the byte after it (inside and outside quotes), so the passes never
// disagree with the split that follows them.
#include "io/csv_prepass.h"

#include <cstring>

#include "columnar/storage/storage_checks.h"

namespace qv::io {

namespace {
namespace csv_prepass_local {

struct Dialect {
  char delimiter;
  char quote;
  bool doublequote;
  std::optional<char> escape;
  std::optional<char> terminator;  // none: "\n" or "\r"

  bool line_end(char c) const { return terminator ? c == *terminator : (c == '\n' || c == '\r'); }
  bool is_escape(char c) const { return escape && c == *escape; }
};

Dialect dialect_of(const CsvReadOptions& o) {
  return Dialect{o.delimiter, o.quotechar, o.doublequote, o.escapechar, o.lineterminator};
}

// Copies the bytes inside a quoted field, from `i` just past the opening quote, through
// the closing quote; returns the position after it (or the end of the input).
std::size_t copy_quoted(std::string_view in, std::size_t i, const Dialect& d, std::string& out) {
  const std::size_t n = in.size();
  while (i < n) {
    const char c = in[i];
    if (d.is_escape(c)) {
      out.append(in.substr(i, 2));
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
    if (c == d.quote) {
      if (d.doublequote && i < n && in[i] == d.quote) {
        out.push_back(c);
        ++i;
        continue;
      }
      return i;
    }
  }
  return n;
}

// Copies the quoted field (when at a field's start) or the escaped byte pair at `i` and moves
// `i` past it; false when the byte at `i` starts neither, so the caller handles it.
bool copy_quoted_or_escaped(std::string_view in, std::size_t& i, bool field_start, const Dialect& d, std::string& out) {
  const char c = in[i];
  if (field_start && c == d.quote) {
    out.push_back(c);
    i = copy_quoted(in, i + 1, d, out);
    return true;
  }
  if (d.is_escape(c)) {
    out.append(in.substr(i, 2));
    i += 2;
    return true;
  }
  return false;
}

std::size_t find_line_end(std::string_view in, std::size_t from, const Dialect& d) {
  for (std::size_t j = from; j < in.size(); ++j) {
    if (d.line_end(in[j])) return j;
  }
  return std::string_view::npos;
}

std::string keep_if_utf8(std::string out, std::string_view input) {
  if (columnar::utf8_valid(out)) return out;
  return std::string(input);
}

// The byte-by-byte walk of the unterminated-quote scan; the jumping walk must agree with it.
bool scan_bytes(std::string_view in, const Dialect& d) {
  bool in_quotes = false;
  bool field_start = true;
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = in[i];
    if (in_quotes) {
      if (d.is_escape(c)) {
        if (i + 1 >= n) return true;
        i += 2;
        continue;
      }
      if (c == d.quote) {
        if (d.doublequote && i + 1 < n && in[i + 1] == d.quote) {
          i += 2;
          continue;
        }
        in_quotes = false;
      }
      ++i;
      continue;
    }
    if (field_start && c == d.quote) {
      in_quotes = true;
      field_start = false;
      ++i;
      continue;
    }
    if (d.is_escape(c)) {
      field_start = false;
      i += 2;
      continue;
    }
    field_start = c == d.delimiter || d.line_end(c);
    ++i;
  }
  return in_quotes;
}

// Position of the next quote or escape byte at or after `from`, or n.
std::size_t next_quote_or_escape(std::string_view in, std::size_t from, const Dialect& d) {
  const std::size_t n = in.size();
  if (from >= n) return n;
  if (!d.escape) {
    const void* hit = std::memchr(in.data() + from, d.quote, n - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - in.data()) : n;
  }
  const char esc = *d.escape;
  std::size_t k = from;
  while (k < n && in[k] != d.quote && in[k] != esc) ++k;
  return k;
}

// Jumps from quote to quote; only valid when the quote byte is none of the delimiter,
// "\r", "\n" and the escape byte, so a byte before a quote tells the field start alone.
bool scan_jumping(std::string_view in, const Dialect& d) {
  const std::size_t n = in.size();
  bool in_quotes = false;
  bool field_start = true;  // valid for position i only
  std::size_t i = 0;
  while (i < n) {
    const std::size_t k = next_quote_or_escape(in, i, d);
    if (k >= n) return in_quotes;
    const char c = in[k];
    if (in_quotes) {
      if (d.is_escape(c)) {
        if (k + 1 >= n) return true;
        i = k + 2;
        continue;
      }
      if (d.doublequote && k + 1 < n && in[k + 1] == d.quote) {
        i = k + 2;
        continue;
      }
      in_quotes = false;
      field_start = false;
      i = k + 1;
      continue;
    }
    const bool at_start = k == i ? field_start : (in[k - 1] == d.delimiter || d.line_end(in[k - 1]));
    if (c == d.quote && at_start) {
      in_quotes = true;
    } else if (d.is_escape(c)) {
      i = k + 2;
      field_start = false;
      continue;
    }
    field_start = false;
    i = k + 1;
  }
  return in_quotes;
}

}  // namespace csv_prepass_local
}  // namespace

std::string csv_drop_initial_spaces(std::string_view input, const CsvReadOptions& options) {
  using namespace csv_prepass_local;
  const Dialect d = dialect_of(options);
  std::string out;
  out.reserve(input.size());
  bool field_start = true;
  const std::size_t n = input.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = input[i];
    if (field_start && c == ' ') {
      ++i;
      continue;
    }
    if (copy_quoted_or_escaped(input, i, field_start, d, out)) {
      field_start = false;
      continue;
    }
    out.push_back(c);
    field_start = c == d.delimiter || d.line_end(c);
    ++i;
  }
  return keep_if_utf8(std::move(out), input);
}

std::string csv_drop_comments(std::string_view input, const CsvReadOptions& options) {
  using namespace csv_prepass_local;
  if (!options.comment) return std::string(input);
  const Dialect d = dialect_of(options);
  const char comment = *options.comment;
  std::string out;
  out.reserve(input.size());
  std::size_t line_start = 0;  // output length after the last line end copied
  bool field_start = true;
  const std::size_t n = input.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = input[i];
    if (copy_quoted_or_escaped(input, i, field_start, d, out)) {
      field_start = false;
      continue;
    }
    if (c == comment) {
      // Searching from the byte after the comment keeps the walk moving when the comment
      // byte is itself a line end.
      const std::size_t end = find_line_end(input, i + 1, d);
      if (end == std::string_view::npos) break;
      if (out.size() == line_start) {
        i = end + 1;
        if (!d.terminator && input[end] == '\r' && i < n && input[i] == '\n') ++i;
        field_start = true;
      } else {
        i = end;
      }
      continue;
    }
    out.push_back(c);
    ++i;
    if (d.line_end(c)) {
      line_start = out.size();
      field_start = true;
    } else {
      field_start = c == d.delimiter;
    }
  }
  return keep_if_utf8(std::move(out), input);
}

bool scan_unterminated_quote(std::string_view input, char delimiter, char quote, bool doublequote,
                             std::optional<char> escape) {
  using namespace csv_prepass_local;
  const Dialect d{delimiter, quote, doublequote, escape, std::nullopt};
  const bool can_jump = quote != delimiter && quote != '\r' && quote != '\n' && !(escape && *escape == quote);
  return can_jump ? scan_jumping(input, d) : scan_bytes(input, d);
}

}  // namespace qv::io
