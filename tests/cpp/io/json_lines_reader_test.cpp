// JSON lines: line framing, blank lines and line ends, the object check, the row limit and
// the file entry.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

#include "../frame/frame_test_support.h"
#include "io_frame_text.h"
#include "io/io_error.h"
#include "io/json_lines_reader.h"
#include "io/json_lines_reader_internal.h"
#include "io/json_reader.h"

namespace qv::io {
namespace {
namespace json_lines_reader_test_local {

using test_text::cell_text;
using test_text::column_text;
using test_text::frame_text;
using frame::testing::names_of;

std::string read_text(std::string_view text, std::uint64_t max_rows = kJsonlMaxRows) {
  try {
    return frame_text(read_jsonl_frame_limited(text, max_rows));
  } catch (const IoError& e) {
    return "error: " + e.message();
  }
}

TEST(JsonLinesReader, LineFraming) {
  const std::string plain = "0,1 | a:float64=1,NaN | b:float64=NaN,2";
  for (const char* text : {"{\"a\":1}\n{\"b\":2}", "{\"a\":1}\n{\"b\":2}\n", "{\"a\":1}\r\n{\"b\":2}\r\n",
                           "\n  \n{\"a\":1}\n\t\n\xC2\xA0\n{\"b\":2}\n\n", "  {\"a\":1}  \r\n {\"b\":2}"}) {
    EXPECT_EQ(read_text(text), plain) << text;
  }
  EXPECT_EQ(frame_text(read_jsonl_frame("{\"a\":1}\n{\"b\":2}")), plain);
  for (const char* text : {"", "\n", " \r\n\t\n"}) EXPECT_EQ(read_text(text), "") << text;
  EXPECT_EQ(read_text("{}\n{}"), "0,1");
  EXPECT_EQ(read_text("{\"a\":NaN,\"s\":\"NaN\"}\n{\"a\":2,\"s\":\"x\"}"), "0,1 | a:float64=NaN,2 | s:object='NaN','x'");
  EXPECT_EQ(read_text("{\"a\":1,\"a\":2,\"b\":[1, {\"c\":null}]}"), "0 | a:int64=2 | b:object='[1,{\"c\":null}]'");
  // Index level columns stay columns here.
  EXPECT_EQ(read_text("{\"__index_level_0\":1,\"__index_level_1\":2}"),
            "0 | __index_level_0:int64=1 | __index_level_1:int64=2");
}

TEST(JsonLinesReader, Refusals) {
  for (const char* text : {"{\"a\":1}\n[1]", "5", "\"x\"", "null", "{\"a\":1}\n[1]\n{bad"}) {
    EXPECT_EQ(read_text(text), "error: json format error: JSONL: each line must be a JSON object") << text;
  }
  // Positions count within the failing line.
  EXPECT_EQ(read_text("{\"a\":1}\n{\"a\":tru}\n[1]"), "error: Invalid value at line 1 column 9");
  EXPECT_EQ(read_text("{\"a\":1}\n  {\"a\":1,}"), "error: Missing a name for object member at line 1 column 8");
  EXPECT_EQ(read_text(std::string(20000, '[')).substr(0, 40), "error: JSON nesting deeper than 10000 le");
}

TEST(JsonLinesReader, RowLimit) {
  EXPECT_EQ(kJsonlMaxRows, 100'000'000u);
  EXPECT_EQ(read_text("{}\n\n{}\n \n", 2), "0,1");
  EXPECT_EQ(read_text("{}\n{}\n{}", 2), "error: json format error: JSONL input exceeds maximum of 2 rows");
  // The limit is met before the extra line is parsed.
  EXPECT_EQ(read_text("{}\n{}\n{bad", 2), "error: json format error: JSONL input exceeds maximum of 2 rows");
}

TEST(JsonLinesReader, File) {
  char path[] = "/tmp/qv_jsonl_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string body = "{\"a\":1}\n{\"a\":2}\n";
  ASSERT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
  close(fd);
  EXPECT_EQ(frame_text(read_jsonl_file(path)), "0,1 | a:int64=1,2");
  std::FILE* f = std::fopen(path, "wb");
  std::fputs("{\"a\":\"\xff\"}\n", f);
  std::fclose(f);
  // The IoError a read raises, if any.
  const auto io_error = [](const char* file) -> std::optional<IoError> {
    try {
      read_jsonl_file(file);
    } catch (const IoError& e) {
      return e;
    }
    return std::nullopt;
  };
  const std::optional<IoError> not_utf8 = io_error(path);
  std::remove(path);
  const std::optional<IoError> missing = io_error(path);
  const std::optional<IoError> directory = io_error("/tmp");
  for (const auto* e : {&not_utf8, &missing, &directory}) {
    ASSERT_TRUE(e->has_value());
    EXPECT_EQ((*e)->kind(), IoError::Kind::Io);
  }
  EXPECT_EQ(missing->os_errno(), ENOENT);
}

}  // namespace json_lines_reader_test_local
}  // namespace
}  // namespace qv::io
