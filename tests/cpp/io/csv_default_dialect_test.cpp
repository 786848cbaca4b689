#include <gtest/gtest.h>

#include <string>


#include "columnar/storage/column.h"
#include "frame/binary/frame_equals.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "io/csv_fast_readers.h"
#include "io/io_error.h"
#include "types/dtype.h"

#include "io_frame_text.h"

namespace qv::io {
namespace {
namespace csv_default_dialect_test_local {

using test_text::frame_text;

}  // namespace csv_default_dialect_test_local
using namespace csv_default_dialect_test_local;

TEST(CsvDefaultDialect, ReadsFrames) {
  struct Case {
    std::string text;
    std::string frame;
  };
  const std::vector<Case> cases = {
      {"a,b\n1,2\n3,4\n", "0,1 | a:int64=1,3 | b:int64=2,4"},
      // Every data record one field longer: the first field labels the row.
      {"a,b\nx,1,2\ny,3,4\n", "'x','y' | a:int64=1,3 | b:int64=2,4"},
      {"a,b\n10,1,2\n20,3,4\n", "10,20 | a:int64=1,3 | b:int64=2,4"},
      {"a,b\n1.0,1,2\n2.5,3,4\n", "'1','2.5' | a:int64=1,3 | b:int64=2,4"},
      {"a,b\ntrue,1,2\n", "'True' | a:int64=1 | b:int64=2"},
      {"a,b\nNA,1,2\nz,3,4\n", "NaN,'z' | a:int64=1,3 | b:int64=2,4"},
      {"a,a\n1,2\n", "0 | a:int64=1 | a.1:int64=2"},
      {"a,a.1,a\n1,2,3\n", "0 | a:int64=1 | a.1:int64=2 | a.2:int64=3"},
      {"a,,b\n1,2,3\n", "0 | a:int64=1 | Unnamed: 1:int64=2 | b:int64=3"},
      {"a,b\n1\n", "0 | a:int64=1 | b:float64=NaN"},
      {"a,b\n", " | a:object= | b:object="},
      {"a,b\r\nx,\"1,5\"\r\n\r\ny,\"q\"\"\"\r\n", "0,1 | a:object='x','y' | b:object='1,5','q\"'"},
      {"a,b,c\n1,x,true\n2.5,,false\n,y,NA\n",
       "0,1,2 | a:float64=1,2.5,NaN | b:object='x',NaN,'y' | c:bool=True,False,NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(frame_text(read_csv_default_dialect(c.text)), c.frame);
  }
}

TEST(CsvDefaultDialect, Failures) {
  struct Case {
    std::string text;
    IoError::Kind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", IoError::Kind::NoHeaders, "csv input has no headers"},
      {"\n\r\n\n", IoError::Kind::NoHeaders, "csv input has no headers"},
      {"a,b\nx,1,2\n5,6\n", IoError::Kind::FieldCountMismatch, "CSV error: expected 2 fields in line 2, saw 3"},
      {"a,b\n1,2\nx,1,2\n5,6\n", IoError::Kind::FieldCountMismatch, "CSV error: expected 2 fields in line 3, saw 3"},
      {"a,b\n1,\"2\n", IoError::Kind::UnterminatedQuote, "CSV error: EOF inside string, unterminated quoted field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      read_csv_default_dialect(c.text);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(io_error_text(e), c.message);
    }
  }
}

TEST(CsvDefaultDialect, SecondReadIsACacheHit) {
  // Text columns take the serial road, so a repeat that shares the column proves the hit.
  const std::string text = "k,v\nalpha,1\nbeta,x\n";
  const frame::DataFrame first = read_csv_default_dialect(text);
  const frame::DataFrame second = read_csv_default_dialect(std::string(text));
  EXPECT_TRUE(frame::frame_equals(first, second));
  EXPECT_EQ(frame_text(first), frame_text(second));
  EXPECT_EQ(frame::column_store_column(first.store, "k").storage_ptr(),
            frame::column_store_column(second.store, "k").storage_ptr());
  // The numeric shortcut's result is stored as well.
  const std::string numbers = "p,q\n1,2.5\n3,4\n";
  const frame::DataFrame n1 = read_csv_default_dialect(numbers);
  const frame::DataFrame n2 = read_csv_default_dialect(std::string(numbers));
  EXPECT_EQ(frame_text(n2), "0,1 | p:int64=1,3 | q:float64=2.5,4");
  EXPECT_EQ(frame::column_store_column(n1.store, "q").storage_ptr(),
            frame::column_store_column(n2.store, "q").storage_ptr());
}

}  // namespace
}  // namespace qv::io
