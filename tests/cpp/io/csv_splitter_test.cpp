#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/csv_prepass.h"
#include "io/csv_splitter.h"
#include "io/io_error.h"
#include "types/error.h"

namespace qv::io {
namespace {

using Records = std::vector<std::vector<std::string>>;

Records split_all(std::string_view input, CsvDialect dialect) {
  CsvRecordSplitter splitter(input, dialect);
  CsvRecord record;
  Records out;
  while (splitter.next(record)) {
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < record.size(); ++i) fields.emplace_back(record.field(i));
    out.push_back(std::move(fields));
  }
  return out;
}

CsvDialect with_escape(char e) {
  CsvDialect d;
  d.escape = e;
  return d;
}
CsvDialect with_terminator(char t) {
  CsvDialect d;
  d.terminator = t;
  return d;
}
CsvDialect no_doublequote() {
  CsvDialect d;
  d.doublequote = false;
  return d;
}
CsvDialect semicolon_apostrophe() {
  CsvDialect d;
  d.delimiter = ';';
  d.quote = '\'';
  return d;
}

struct SplitCase {
  const char* name;
  std::string input;
  CsvDialect dialect;
  Records expected;
};

TEST(CsvSplitter, DialectTable) {
  const std::vector<SplitCase> cases = {
      {"plain", "a,b\n1,2\n", {}, {{"a", "b"}, {"1", "2"}}},
      {"no final newline", "a,b\n1,2", {}, {{"a", "b"}, {"1", "2"}}},
      {"quoted delimiter and newline", "\"x,y\",\"l1\nl2\"\n", {}, {{"x,y", "l1\nl2"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",z\n", {}, {{"say \"hi\"", "z"}}},
      {"empty quoted field", "\"\",a\n\"\"\n", {}, {{"", "a"}, {""}}},
      {"quote mid field is a byte", "ab\"c,d\n", {}, {{"ab\"c", "d"}}},
      {"bytes after closing quote", "\"ab\"cd,e\n", {}, {{"abcd", "e"}}},
      {"crlf", "a,b\r\n1,2\r\n", {}, {{"a", "b"}, {"1", "2"}}},
      {"lone cr", "a,b\r1,2\r", {}, {{"a", "b"}, {"1", "2"}}},
      {"blank lines give no record", "\n\na\r\n\r\n\rb\n\n", {}, {{"a"}, {"b"}}},
      {"ragged records", "a,b,c\n1\n1,2,3,4\n", {}, {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},
      {"trailing delimiter", "a,\n,\n", {}, {{"a", ""}, {"", ""}}},
      {"custom terminator", "a,b;1,2\n3;;", with_terminator(';'), {{"a", "b"}, {"1", "2\n3"}}},
      {"custom terminator keeps cr", "a\rb|c|", with_terminator('|'), {{"a\rb"}, {"c"}}},
      {"escape in quotes", "\"a\\\"b\",c\n", with_escape('\\'), {{"a\"b", "c"}}},
      {"escape outside quotes", "a\\,b,c\n", with_escape('\\'), {{"a,b", "c"}}},
      {"escaped newline", "a\\\nb\n", with_escape('\\'), {{"a\nb"}}},
      {"trailing escape kept", "a\\", with_escape('\\'), {{"a\\"}}},
      {"no doublequote", "\"a\"\"b\",c\n", no_doublequote(), {{"a\"b\"", "c"}}},
      {"other delimiter and quote", "'a;b';c\n'it''s'\n", semicolon_apostrophe(), {{"a;b", "c"}, {"it's"}}},
      {"spaces kept", " a , b \n", {}, {{" a ", " b "}}},
      {"empty input", "", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_all(c.input, c.dialect), c.expected) << c.name;
  }
}

TEST(CsvSplitter, UnterminatedQuoteIsRecordError) {
  for (std::string input : {"a,b\n\"open,1\n", "\"x\"\"", "\"a\\"}) {
    CsvRecordSplitter splitter(input, with_escape('\\'));
    CsvRecord record;
    try {
      while (splitter.next(record)) {
      }
      FAIL() << input;
    } catch (const IoError& e) {
      EXPECT_EQ(e.kind(), IoError::Kind::CsvRecord);
      EXPECT_NE(e.message().find("inside a quoted field"), std::string::npos) << e.message();
    }
  }
  CsvRecordSplitter splitter("a\n\"b", {});
  CsvRecord record;
  ASSERT_TRUE(splitter.next(record));
  try {
    splitter.next(record);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.message(), "CSV error: record 2 (line: 2, byte: 2): input ends inside a quoted field");
  }
}

TEST(CsvSplitter, RecordReuseAndPositions) {
  CsvRecordSplitter splitter("a,bb,ccc\nd\n", {});
  CsvRecord record;
  ASSERT_TRUE(splitter.next(record));
  EXPECT_EQ(record.size(), 3u);
  EXPECT_EQ(splitter.position(), 9u);
  EXPECT_EQ(record.field_or_empty(5), "");
  ASSERT_TRUE(splitter.next(record));
  EXPECT_EQ(record.size(), 1u);
  EXPECT_EQ(record.field(0), "d");
  EXPECT_THROW(record.field(1), qv::Panic);
  EXPECT_FALSE(splitter.next(record));
  EXPECT_FALSE(splitter.next(record));
}

// The unterminated-quote scan and the splitter follow one quoting rule: on any input the
// splitter fails exactly when the scan says the input ends in quotes.
TEST(CsvSplitter, AgreesWithUnterminatedQuoteScan) {
  std::mt19937 rng(7);
  const std::string alphabet = "ab,\"\n\r\\ ";
  for (int trial = 0; trial < 20000; ++trial) {
    std::string input(rng() % 12, ' ');
    for (char& c : input) c = alphabet[rng() % alphabet.size()];
    CsvDialect d;
    if (trial % 2) d.escape = '\\';
    d.doublequote = trial % 3 != 0;
    const bool open = scan_unterminated_quote(input, d.delimiter, d.quote, d.doublequote, d.escape);
    bool failed = false;
    try {
      split_all(input, d);
    } catch (const IoError&) {
      failed = true;
    }
    ASSERT_EQ(open, failed) << "input [" << input << "] escape " << d.escape.has_value() << " dq " << d.doublequote;
  }
}

}  // namespace
}  // namespace qv::io
