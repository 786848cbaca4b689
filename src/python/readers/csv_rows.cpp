// Cutting CSV text into rows.
#include "python/readers/csv_rows.h"

#include <cstring>

namespace qv::py {

namespace {
namespace csv_rows_local {

// The byte-by-byte form for a read with an escape byte.
std::vector<std::string_view> split_escaped_rows(std::string_view text, char sep, char quote, char terminator,
                                                 char escape) {
  std::vector<std::string_view> rows;
  const char* const end = text.data() + text.size();
  const char* row = text.data();
  const char* p = row;
  bool in_quote = false;
  bool field_start = true;
  while (p < end) {
    const char c = *p;
    if (c == escape) {
      p = p + 1 < end ? p + 2 : end;
      field_start = false;
      continue;
    }
    if (in_quote) {
      if (c == quote) {
        if (p + 1 < end && p[1] == quote) {
          p += 2;
          continue;
        }
        in_quote = false;
      }
      ++p;
      continue;
    }
    ++p;
    if (c == terminator) {
      rows.emplace_back(row, static_cast<std::size_t>(p - row));
      row = p;
      field_start = true;
    } else if (c == quote && field_start) {
      in_quote = true;
      field_start = false;
    } else {
      field_start = c == sep;
    }
  }
  if (row < end) rows.emplace_back(row, static_cast<std::size_t>(end - row));
  return rows;
}

}  // namespace csv_rows_local
}  // namespace

std::vector<std::string_view> split_csv_rows(std::string_view text, char sep, char quote, char terminator,
                                             std::optional<char> escape) {
  if (escape && *escape != quote) return csv_rows_local::split_escaped_rows(text, sep, quote, terminator, *escape);
  std::vector<std::string_view> rows;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* row = begin;
  // The next quote byte at or after `row` (end when none): one pass over quote-free text
  // instead of a search per row.
  const char* next_quote = begin;
  while (row < end) {
    if (next_quote < row) next_quote = row;
    if (next_quote < end && *next_quote != quote) {
      const void* found = std::memchr(next_quote, quote, static_cast<std::size_t>(end - next_quote));
      next_quote = found ? static_cast<const char*>(found) : end;
    }
    const std::size_t left = static_cast<std::size_t>(end - row);
    const char* nl = static_cast<const char*>(std::memchr(row, terminator, left));
    const char* line_end = nl ? nl : end;
    const char* q = next_quote < line_end ? next_quote : nullptr;
    if (q == nullptr) {
      // Most rows hold no quote byte: the line feed ends them.
      const char* next = nl ? nl + 1 : end;
      rows.emplace_back(row, static_cast<std::size_t>(next - row));
      row = next;
      continue;
    }
    // Bytes before the first quote byte hold no line feed and no quote.
    bool field_start = q == row || q[-1] == sep;
    bool in_quote = false;
    const char* p = q;
    const char* next = end;
    while (p < end) {
      const char c = *p;
      if (in_quote) {
        if (c == quote) {
          if (p + 1 < end && p[1] == quote) {
            p += 2;
            continue;
          }
          in_quote = false;
          field_start = false;
        }
        ++p;
        continue;
      }
      if (c == terminator) {
        next = p + 1;
        break;
      }
      if (c == quote && field_start) {
        in_quote = true;
        field_start = false;
      } else {
        field_start = c == sep;
      }
      ++p;
    }
    rows.emplace_back(row, static_cast<std::size_t>(next - row));
    row = next;
  }
  return rows;
}

}  // namespace qv::py
