#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/binary/frame_equals.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "io/csv_fast_readers.h"
#include "io/io_error.h"
#include "types/dtype.h"

namespace qv::io {
namespace {
namespace csv_default_dialect_test_local {

std::string label_text(const types::IndexLabel& l) {
  switch (l.kind()) {
    case types::IndexLabelKind::Int64: return std::to_string(l.as_int64());
    case types::IndexLabelKind::Utf8: return "'" + l.as_utf8() + "'";
    case types::IndexLabelKind::Null: return "_";
    default: return "?";
  }
}

std::string cell_text(const std::optional<types::Scalar>& v) {
  if (!v || v->is_missing()) return "_";
  if (v->is(types::ScalarTag::Bool)) return v->as_bool() ? "T" : "F";
  if (v->is(types::ScalarTag::Int64)) return std::to_string(v->as_int64());
  if (v->is(types::ScalarTag::Float64)) return fmt::format("{}", v->as_f64());
  if (v->is(types::ScalarTag::Utf8)) return "'" + v->as_utf8() + "'";
  return "?";
}

// "index [labels] | name:dtype[values] ..." (a range index shows as its length).
std::string describe(const frame::DataFrame& df) {
  std::string out;
  const auto labels = index::index_values_slice(df.index);
  bool range = true;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    range = range && labels[i].is(types::IndexLabelKind::Int64) && labels[i].as_int64() == static_cast<std::int64_t>(i);
  }
  if (range) {
    out = fmt::format("range({})", labels.size());
  } else {
    out = "[";
    for (std::size_t i = 0; i < labels.size(); ++i) out += (i ? "," : "") + label_text(labels[i]);
    out += "]";
  }
  for (const auto name : frame::frame_column_names(df)) {
    const columnar::Column& col = frame::column_store_column(df.store, name);
    out += fmt::format(" | {}:{}[", name, types::dtype_name(col.dtype()));
    for (std::uint64_t row = 0; row < columnar::column_len(col); ++row) {
      out += (row ? "," : "") + cell_text(columnar::column_scalar_at(col, row));
    }
    out += "]";
  }
  return out;
}

}  // namespace csv_default_dialect_test_local
using namespace csv_default_dialect_test_local;

TEST(CsvDefaultDialect, ReadsFrames) {
  struct Case {
    std::string text;
    std::string frame;
  };
  const std::vector<Case> cases = {
      {"a,b\n1,2\n3,4\n", "range(2) | a:int64[1,3] | b:int64[2,4]"},
      // Every data record one field longer: the first field labels the row.
      {"a,b\nx,1,2\ny,3,4\n", "['x','y'] | a:int64[1,3] | b:int64[2,4]"},
      {"a,b\n10,1,2\n20,3,4\n", "[10,20] | a:int64[1,3] | b:int64[2,4]"},
      {"a,b\n1.0,1,2\n2.5,3,4\n", "['1','2.5'] | a:int64[1,3] | b:int64[2,4]"},
      {"a,b\ntrue,1,2\n", "['True'] | a:int64[1] | b:int64[2]"},
      {"a,b\nNA,1,2\nz,3,4\n", "[_,'z'] | a:int64[1,3] | b:int64[2,4]"},
      {"a,a\n1,2\n", "range(1) | a:int64[1] | a.1:int64[2]"},
      {"a,a.1,a\n1,2,3\n", "range(1) | a:int64[1] | a.1:int64[2] | a.2:int64[3]"},
      {"a,,b\n1,2,3\n", "range(1) | a:int64[1] | Unnamed: 1:int64[2] | b:int64[3]"},
      {"a,b\n1\n", "range(1) | a:int64[1] | b:float64[_]"},
      {"a,b\n", "range(0) | a:object[] | b:object[]"},
      {"a,b\r\nx,\"1,5\"\r\n\r\ny,\"q\"\"\"\r\n", "range(2) | a:object['x','y'] | b:object['1,5','q\"']"},
      {"a,b,c\n1,x,true\n2.5,,false\n,y,NA\n",
       "range(3) | a:float64[1,2.5,_] | b:object['x',_,'y'] | c:bool[T,F,_]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(read_csv_default_dialect(c.text)), c.frame);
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
  EXPECT_EQ(describe(first), describe(second));
  EXPECT_EQ(frame::column_store_column(first.store, "k").storage_ptr(),
            frame::column_store_column(second.store, "k").storage_ptr());
  // The numeric shortcut's result is stored as well.
  const std::string numbers = "p,q\n1,2.5\n3,4\n";
  const frame::DataFrame n1 = read_csv_default_dialect(numbers);
  const frame::DataFrame n2 = read_csv_default_dialect(std::string(numbers));
  EXPECT_EQ(describe(n2), "range(2) | p:int64[1,3] | q:float64[2.5,4]");
  EXPECT_EQ(frame::column_store_column(n1.store, "q").storage_ptr(),
            frame::column_store_column(n2.store, "q").storage_ptr());
}

}  // namespace
}  // namespace qv::io
