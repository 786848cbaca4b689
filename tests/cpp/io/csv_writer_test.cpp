#include <gtest/gtest.h>

#include "io/csv_writer.h"
#include "io/io_error.h"

namespace qv::io {
namespace {

TEST(CsvRecordWriter, QuotesLikePythonsCsvModule) {
  CsvWriteOptions o;
  struct Case {
    std::vector<std::string> fields;
    std::uint8_t quoting;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"a", "b"}, 0, "a,b\n"},
      {{"a,b", "c\nd", "e\"f"}, 0, "\"a,b\",\"c\nd\",\"e\"\"f\"\n"},
      {{""}, 0, "\"\"\n"},
      {{"", ""}, 0, ",\n"},
      {{"a", "1"}, 1, "\"a\",\"1\"\n"},
      {{"a"}, 2, "\"a\"\n"},
  };
  for (const auto& c : cases) {
    o.quoting = c.quoting;
    EXPECT_EQ(csv_record_writer(c.fields, o), c.expected);
  }
}

TEST(CsvRecordWriter, EscapesWithoutQuotingOrRefuses) {
  CsvWriteOptions o;
  o.quoting = 3;
  EXPECT_THROW(csv_record_writer({"a,b"}, o), IoError);
  o.has_escape_char = true;
  o.escape_char = '\\';
  EXPECT_EQ(csv_record_writer({"a,b", "x\\y"}, o), "a\\,b,x\\\\y\n");
  o.quoting = 0;
  o.doublequote = false;
  // An escaped quote does not quote the field.
  EXPECT_EQ(csv_record_writer({"q\""}, o), "q\\\"\n");
}

TEST(WriteFileBytes, ReportsTheSystemError) {
  try {
    write_file_bytes("/nonexistent-dir/x.csv", "data", false);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Io);
    EXPECT_EQ(e.os_errno(), 2);
    EXPECT_EQ(e.message(), "No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace qv::io
