#include "io/json_lines_reader.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/storage_checks.h"
#include "index/index.h"
#include "index/index_build.h"
#include "io/io_error.h"
#include "io/json_lines_reader_internal.h"
#include "io/json_reader.h"
#include "io/json_reader_internal.h"
#include "io/read_frame_helpers.h"
#include "types/scalar_parse.h"

namespace qv::io {

namespace {
namespace json_lines_reader_local {

// Lets the name map be searched with a view of the parsed name, without a copy.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace json_lines_reader_local
}  // namespace

frame::DataFrame read_jsonl_frame_limited(std::string_view text, std::uint64_t max_rows) {
  // Each line's members go straight into the column lists, so no value tree outlives its line.
  std::unordered_map<std::string, std::size_t, json_lines_reader_local::NameHash, std::equal_to<>> position;
  std::vector<std::string> names;
  std::vector<std::vector<types::Scalar>> values;
  std::uint64_t rows = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = types::trim_white_space(line);
    if (!line.empty()) {
      if (rows >= max_rows) {
        throw IoError::of(IoError::Kind::JsonFormat, fmt::format("JSONL input exceeds maximum of {} rows", max_rows));
      }
      const std::unique_ptr<JsonDocument> doc = parse_json_lenient(line);
      if (!doc->IsObject()) throw IoError::of(IoError::Kind::JsonFormat, "JSONL: each line must be a JSON object");
      for (const auto& m : json_members(*doc)) {
        const std::string_view name = json_string_view(m.name);
        auto it = position.find(name);
        if (it == position.end()) {
          it = position.emplace(std::string(name), names.size()).first;
          names.emplace_back(name);
          values.emplace_back();
        }
        std::vector<types::Scalar>& cells = values[it->second];
        if (cells.size() <= rows) cells.resize(rows + 1);
        cells[rows] = json_value_to_scalar(m.value);
      }
      ++rows;
    }
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  if (rows == 0) return assemble_empty_frame(index::index_new({}));
  frame::ColumnMap columns;
  for (std::size_t j = 0; j < names.size(); ++j) {
    values[j].resize(rows);
    columns.emplace(names[j], json_column_from_scalars(std::move(values[j])));
  }
  index::Index index = index::default_range_index(static_cast<std::int64_t>(rows));
  if (names.empty()) return assemble_empty_frame(std::move(index));
  return assemble_read_frame(std::move(index), std::move(columns), names);
}

frame::DataFrame read_jsonl_frame(std::string_view text) { return read_jsonl_frame_limited(text, kJsonlMaxRows); }

frame::DataFrame read_jsonl_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw IoError::invalid_input("file name contained an unexpected NUL byte");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw IoError::from_errno(errno);
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    if (got < sizeof buffer) {
      if (std::ferror(file.get())) throw IoError::from_errno(errno);
      break;
    }
  }
  if (!columnar::utf8_valid(text)) throw IoError::invalid_input("stream did not contain valid UTF-8");
  return read_jsonl_frame(text);
}

}  // namespace qv::io
