// Source reading and row cutting as the readers call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/readers/csv_rows.h"
#include "python/readers/read_sources.h"
#include "python_test_support.h"

namespace qv::py::test {
namespace {
namespace read_sources_test_local {

std::vector<std::string> rows_of(std::string_view text, char sep = ',', char quote = '"') {
  std::vector<std::string> out;
  for (std::string_view r : split_csv_rows(text, sep, quote)) out.emplace_back(r);
  return out;
}

}  // namespace read_sources_test_local

namespace rstl = read_sources_test_local;
using Rows = std::vector<std::string>;

TEST(SplitCsvRows, RowsKeepTheirLineEndsAndQuotedLineFeeds) {
  struct Case {
    std::string text;
    Rows rows;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a,b\n1,2\n3,4", {"a,b\n", "1,2\n", "3,4"}},
      {"a\r\n\n1\r\n", {"a\r\n", "\n", "1\r\n"}},
      {"a,\"x\ny\",c\n2\n", {"a,\"x\ny\",c\n", "2\n"}},
      {"\"a\"\"\nb\"\n2\n", {"\"a\"\"\nb\"\n", "2\n"}},
      // A quote inside a field does not open one; after a closing quote bytes are plain.
      {"a\"b\nc\n", {"a\"b\n", "c\n"}},
      {"\"a\"b\"\nc\n", {"\"a\"b\"\n", "c\n"}},
      // An open quote at the end keeps the rest as one row.
      {"1\n\"open\nmore\n", {"1\n", "\"open\nmore\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rstl::rows_of(c.text), c.rows) << c.text;
  EXPECT_EQ(rstl::rows_of("a;'x\ny'\n1\n", ';', '\''), (Rows{"a;'x\ny'\n", "1\n"}));
  EXPECT_EQ(rstl::rows_of("a,'x\ny'\n", ';', '\''), (Rows{"a,'x\n", "y'\n"}));
}

TEST(ReadSources, Utf8FaultTexts) {
  EXPECT_EQ(utf8_fault_text("plain ascii and \xc3\xa9"), std::nullopt);
  EXPECT_EQ(utf8_fault_text("\xff"), "invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(utf8_fault_text("\xc3\x28"), "invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(utf8_fault_text("abcdefghij\xf0\x9f\x98\x28"), "invalid utf-8 sequence of 3 bytes from index 10");
  EXPECT_EQ(utf8_fault_text("ab\xe2\x82"), "incomplete utf-8 byte sequence from index 2");
  EXPECT_EQ(utf8_fault_text("\xed\xa0\x80"), "invalid utf-8 sequence of 1 bytes from index 0");  // a surrogate
}

TEST(ReadSources, CompressionFromExtension) {
  EXPECT_EQ(compression_from_extension("A.TAR.GZ"), "tar");
  EXPECT_EQ(compression_from_extension("x.Gz"), "gzip");
  EXPECT_EQ(compression_from_extension(".gz"), "gzip");
  EXPECT_EQ(compression_from_extension("d.tgz"), "tar");
  EXPECT_EQ(compression_from_extension("d.ZST"), "zstd");
  EXPECT_EQ(compression_from_extension("x.csv"), std::nullopt);
}

TEST(ReadSources, TextDropsOneMark) {
  EXPECT_EQ(read_source_text(eval("b'\\xef\\xbb\\xbf\\xef\\xbb\\xbfa'"), std::nullopt, "infer"), "\xef\xbb\xbf" "a");
  EXPECT_EQ(error_of([] { read_source_text(eval("b'\\xef\\xbb'"), std::nullopt, "infer"); }),
            "ValueError: input is not valid UTF-8: incomplete utf-8 byte sequence from index 0");
  EXPECT_EQ(read_source_text(eval("b'\\xe9'"), "latin-1", "infer"), "\xc3\xa9");
  EXPECT_EQ(read_source_text(eval("b'\\xef\\xbb\\xbfa'"), "UTF_8", "infer"), "a");
  EXPECT_EQ(error_of([] { read_source_text(eval("b'\\xc3\\x28'"), std::nullopt, "infer"); }),
            "ValueError: input is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(ReadSources, FilesAndCompression) {
  EXPECT_EQ(error_of([] { read_source_bytes(nb::str("/nonexistent-dir/data.json"), "infer"); }),
            "FileNotFoundError: No such file or directory (os error 2): '/nonexistent-dir/data.json'");
  EXPECT_EQ(error_of([] { read_source_bytes(eval("__import__('pathlib').Path('/')"), "infer"); }),
            "OSError: Is a directory (os error 21): '/'");
  nb::object gz = eval("__import__('gzip').compress(b'a,b\\n1,2\\n')");
  EXPECT_EQ(read_source_bytes(gz, "infer"), std::string(nb::bytes(gz).c_str(), nb::bytes(gz).size()));
  EXPECT_EQ(read_source_bytes(gz, "gzip"), "a,b\n1,2\n");
  EXPECT_EQ(error_of([] { read_source_bytes(eval("b'x'"), "Gzip"); }),
            "NotImplementedError: compression='Gzip' is not supported by quorvin yet");
}

}  // namespace
}  // namespace qv::py::test
