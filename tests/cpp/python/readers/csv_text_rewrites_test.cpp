// The text rewrites of read_csv that run without Python: white-space separators and kept
// blank rows.
#include <string>

#include <gtest/gtest.h>

#include "python/readers/csv_read_plan.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace csv_text_rewrites_test_local {

std::string ws(const std::string& text) {
  auto [out, sub] = rewrite_pattern_separator(text, "\\s+", '"', nb::handle());
  return out + "|" + std::to_string(static_cast<int>(sub));
}

}  // namespace csv_text_rewrites_test_local
}  // namespace

using namespace csv_text_rewrites_test_local;

TEST(CsvTextRewrites, WhitespaceRunsBecomeOneByte) {
  EXPECT_EQ(ws("  a   b\tc  \n1 2 3"), "a\x1f" "b\x1f" "c\n1\x1f" "2\x1f" "3|31");
  EXPECT_EQ(ws("a \r\nb\r\n"), "a\nb\n|31");
  // U+00A0 and U+3000 are white space too; the line feed is not dropped.
  EXPECT_EQ(ws("a\xc2\xa0" "b\xe3\x80\x80" "c\n"), "a\x1f" "b\x1f" "c\n|31");
}

TEST(CsvTextRewrites, WhitespaceRunsKeepQuotedParts) {
  EXPECT_EQ(ws("\"x y\" 2\n"), "\"x y\"\x1f" "2\n|31");
  // A quote inside a field starts a quoted part as well.
  EXPECT_EQ(ws("ab\"c d\" e\n"), "ab\"c d\"\x1f" "e\n|31");
  // A quoted part keeps its line feed.
  EXPECT_EQ(ws("\"a\n b\" c"), "\"a\n b\"\x1f" "c|31");
}

TEST(CsvTextRewrites, SubstituteByteAvoidsTheText) {
  EXPECT_EQ(ws("a\x1f b"), "a\x1f\x1e" "b|30");
  EXPECT_EQ(ws("\x1f\x1e\x1d x"), "\x1f\x1e\x1d\x1c" "x|28");
  EXPECT_NE(error_of([] { ws("\x1c\x1d\x1e\x1f x"); }).find("NotImplementedError"), std::string::npos);
}

TEST(CsvTextRewrites, KeptBlankRows) {
  EXPECT_EQ(keep_blank_rows("a,b,c\n1,2,3\n\n4,5,6\n", ',', '"'), "a,b,c\n1,2,3\n\"\",,\n4,5,6\n");
  // Blank lines before the first row stay as they are; blanks and tabs are kept, quoted.
  EXPECT_EQ(keep_blank_rows("\n \na,b\n \t\r\n", ',', '"'), "\n \na,b\n\" \t\",\r\n");
  // One column: no delimiter.
  EXPECT_EQ(keep_blank_rows("a\n1\n\n", ',', '"'), "a\n1\n\"\"\n");
  // The first row's fields are counted across a quoted line break; a quoted blank line is no blank row.
  EXPECT_EQ(keep_blank_rows("\"a\n\",b;c\n\n", ',', '"'), "\"a\n\",b;c\n\"\",\n");
  EXPECT_EQ(keep_blank_rows("a;b\n\n", ';', '\''), "a;b\n'';\n");
  EXPECT_EQ(keep_blank_rows("a,b\n1,\"\n\n\"\n", ',', '"'), "a,b\n1,\"\n\n\"\n");
}

}  // namespace qv::py::test
