#include <gtest/gtest.h>

#include <cmath>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "io/csv_read_options.h"
#include "io/io_error.h"
#include "types/dtype.h"
#include "types/index_label.h"

#include "io_frame_text.h"

namespace qv::io {
namespace {
namespace csv_read_driver_test_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

std::vector<std::string> names_of(const frame::DataFrame& f) {
  std::vector<std::string> out;
  for (const std::string_view n : frame::frame_column_names(f)) out.emplace_back(n);
  return out;
}

using test_text::scalar_text;

DTypeKind dtype_of(const frame::DataFrame& f, std::string_view column) {
  const columnar::Column* c = frame::frame_column(f, column);
  EXPECT_NE(c, nullptr) << column;
  return c ? c->dtype().kind() : DTypeKind::Null;
}

testing::AssertionResult label_is(const types::IndexLabel& got, const types::IndexLabel& expected) {
  if (types::label_eq(got, expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << types::label_to_string(got) << " is not " << types::label_to_string(expected);
}

// A general-road read: nrows set far above any test's row count.
CsvReadOptions general() {
  CsvReadOptions o;
  o.nrows = 1000;
  return o;
}

std::string error_text(std::string_view input, const CsvReadOptions& o) {
  try {
    read_csv_frame(input, o);
  } catch (const IoError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(CsvReadDriver, EmptyInputHasNoHeaders) {
  CsvReadOptions no_header;
  no_header.header = false;
  for (const CsvReadOptions& o : {general(), no_header}) {
    EXPECT_EQ(error_text("", o), "csv input has no headers");
    EXPECT_EQ(error_text("\n\n", o), "csv input has no headers");
  }
  CsvReadOptions skip_all = general();
  skip_all.header_row = 3;
  EXPECT_EQ(error_text("a\nb\n", skip_all), "csv input has no headers");

  CsvReadOptions ten = general();
  ten.nrows = 10;
  const frame::DataFrame f = read_csv_frame("a,b\n", ten);
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(frame::frame_row_count(f), 0u);
}

TEST(CsvReadDriver, HeaderFalseNamesColumnsByPosition) {
  CsvReadOptions o;
  o.header = false;
  const frame::DataFrame f = read_csv_frame("1,2\n3,4\n", o);
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(frame::frame_row_count(f), 2u);
  EXPECT_EQ(scalar_text(f, "0", 1), "int:3");
  EXPECT_EQ(scalar_text(f, "1", 0), "int:2");

  o.nrows = 1;
  EXPECT_EQ(frame::frame_row_count(read_csv_frame("1,2\n3,4\n", o)), 1u);
  o.nrows = 0;
  const frame::DataFrame none = read_csv_frame("1,2\n3,4\n", o);
  EXPECT_EQ(names_of(none), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(frame::frame_row_count(none), 0u);
}

TEST(CsvReadDriver, BadLinesByMode) {
  const std::string text = "a,b\n1,2,3\n4,5\n6\n";
  CsvReadOptions o = general();
  EXPECT_EQ(error_text(text, o), "CSV error: expected 2 fields in line 2, saw 3");

  // The line counts every record of the input, skipped ones included.
  CsvReadOptions skipped = general();
  skipped.header_row = 1;
  EXPECT_EQ(error_text("junk\na,b\n1,2\n1,2,3\n", skipped), "CSV error: expected 2 fields in line 4, saw 3");
  CsvReadOptions headerless = general();
  headerless.header = false;
  EXPECT_EQ(error_text("1,2\n1,2,3\n", headerless), "CSV error: expected 2 fields in line 2, saw 3");

  o.on_bad_lines = BadLineMode::Warn;
  testing::internal::CaptureStderr();
  const frame::DataFrame warned = read_csv_frame(text, o);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Skipping bad CSV line: expected 2 fields, found 3\n");
  EXPECT_EQ(frame::frame_row_count(warned), 2u);
  EXPECT_EQ(scalar_text(warned, "a", 0), "int:4");
  // A short record gets missing values for the fields it lacks.
  EXPECT_EQ(scalar_text(warned, "b", 1), "NaN");

  o.on_bad_lines = BadLineMode::Skip;
  testing::internal::CaptureStderr();
  const frame::DataFrame skipped_rows = read_csv_frame(text, o);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(frame::frame_row_count(skipped_rows), 2u);
}

TEST(CsvReadDriver, ExtraLeadingFieldIsABadLineOffTheDefaultRoad) {
  EXPECT_EQ(error_text("a,b\n1,2,3\n4,5,6\n", general()), "CSV error: expected 2 fields in line 2, saw 3");
}

TEST(CsvReadDriver, SkipfooterCountsRowsRead) {
  const std::string text = "a\n1\n2\n3\n4\n5\n";
  CsvReadOptions o;
  o.skipfooter = 2;
  const frame::DataFrame three = read_csv_frame(text, o);
  ASSERT_EQ(frame::frame_row_count(three), 3u);
  EXPECT_EQ(scalar_text(three, "a", 2), "int:3");
  o.nrows = 4;
  const frame::DataFrame two = read_csv_frame(text, o);
  ASSERT_EQ(frame::frame_row_count(two), 2u);
  EXPECT_EQ(scalar_text(two, "a", 1), "int:2");
  o.nrows.reset();
  o.skipfooter = 10;
  const frame::DataFrame none = read_csv_frame(text, o);
  EXPECT_EQ(frame::frame_row_count(none), 0u);
  EXPECT_EQ(names_of(none), (std::vector<std::string>{"a"}));
}

TEST(CsvReadDriver, HeaderRowSkipsRecords) {
  const std::string text = "x\ny\na,b\n1,2\n";
  CsvReadOptions o;
  o.header_row = 2;
  const frame::DataFrame f = read_csv_frame(text, o);
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scalar_text(f, "b", 0), "int:2");
  o.header = false;
  const frame::DataFrame g = read_csv_frame(text, o);
  EXPECT_EQ(frame::frame_row_count(g), 2u);
  EXPECT_EQ(scalar_text(g, "0", 0), "text:'a'");
  EXPECT_EQ(scalar_text(g, "1", 1), "text:'2'");
}

TEST(CsvReadDriver, Usecols) {
  const std::string text = "a,b,c\n1,x,3\n";
  CsvReadOptions o;
  o.usecols = std::vector<std::string>{"c", "a", "c"};
  const frame::DataFrame f = read_csv_frame(text, o);
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(scalar_text(f, "c", 0), "int:3");
  o.usecols = std::vector<std::string>{"a", "zz"};
  EXPECT_EQ(error_text(text, o), "usecols contains missing columns: [\"zz\"]");
}

TEST(CsvReadDriver, IndexColumnLabels) {
  CsvReadOptions o;
  o.index_col = "k";
  const frame::DataFrame f = read_csv_frame("k,v\n1.0,a\n2.5,b\n,c\n", o);
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"v"}));
  const index::IndexLabels& labels = f.index.labels();
  ASSERT_EQ(labels.len(), 3u);
  EXPECT_TRUE(label_is(labels.label_at(0), types::IndexLabel::utf8("1")));
  EXPECT_TRUE(label_is(labels.label_at(1), types::IndexLabel::utf8("2.5")));
  EXPECT_TRUE(types::label_is_missing(labels.label_at(2)));
  ASSERT_TRUE(f.index.name());
  EXPECT_EQ(f.index.name()->text, "k");

  const frame::DataFrame b = read_csv_frame("k,v\ntrue,1\nFalse,2\n", o);
  EXPECT_TRUE(label_is(b.index.labels().label_at(0), types::IndexLabel::utf8("True")));
  EXPECT_TRUE(label_is(b.index.labels().label_at(1), types::IndexLabel::utf8("False")));

  const frame::DataFrame ints = read_csv_frame("k,v\n7,1\n", o);
  EXPECT_TRUE(label_is(ints.index.labels().label_at(0), types::IndexLabel::int64(7)));

  // A column whose header field was empty gives an unnamed index.
  o.index_col = "Unnamed: 0";
  const frame::DataFrame unnamed = read_csv_frame(",v\nr1,1\nr2,2\n", o);
  EXPECT_EQ(names_of(unnamed), (std::vector<std::string>{"v"}));
  EXPECT_FALSE(unnamed.index.name());
  EXPECT_TRUE(label_is(unnamed.index.labels().label_at(1), types::IndexLabel::utf8("r2")));

  o.index_col = "q";
  EXPECT_EQ(error_text("k,v\n1,2\n", o), "csv index column 'q' not found in headers");
}

TEST(CsvReadDriver, ColumnTypesOfTheGeneralRoad) {
  CsvReadOptions o = general();
  const frame::DataFrame f = read_csv_frame("i,f,t,b,e,m\n1,1.5,007,TRUE,,1\n2,2,x,false,,\n", o);
  EXPECT_EQ(dtype_of(f, "i"), DTypeKind::Int64);
  EXPECT_EQ(dtype_of(f, "f"), DTypeKind::Float64);
  EXPECT_EQ(dtype_of(f, "t"), DTypeKind::Utf8);
  EXPECT_EQ(scalar_text(f, "t", 0), "text:'007'");  // the raw text of a field that read as a number
  EXPECT_EQ(dtype_of(f, "b"), DTypeKind::Bool);
  EXPECT_EQ(dtype_of(f, "e"), DTypeKind::Float64);
  EXPECT_EQ(scalar_text(f, "e", 0), "NaN");
  EXPECT_EQ(dtype_of(f, "m"), DTypeKind::Float64);
  EXPECT_EQ(scalar_text(f, "m", 0), "float:1");
}

TEST(CsvReadDriver, TextSetsReachTheFields) {
  CsvReadOptions o = general();
  o.thousands = ',';
  o.true_values = {"yes"};
  o.false_values = {"no"};
  o.na_values = {"-"};
  o.na_values_by_column = std::map<std::string, std::vector<std::string>>{{"b", {"?"}}};
  const frame::DataFrame f = read_csv_frame("a,b,c\n\"1,234\",?,yes\n-,?x,no\n", o);
  EXPECT_EQ(scalar_text(f, "a", 0), "float:1234");
  EXPECT_EQ(scalar_text(f, "a", 1), "NaN");
  EXPECT_EQ(scalar_text(f, "b", 0), "NaN");
  EXPECT_EQ(scalar_text(f, "b", 1), "text:'?x'");
  EXPECT_EQ(scalar_text(f, "c", 0), "bool:True");
  EXPECT_EQ(scalar_text(f, "c", 1), "bool:False");
}

TEST(CsvReadDriver, DtypeRequests) {
  CsvReadOptions o;
  o.dtype = std::map<std::string, types::DType>{{"t", DTypeKind::Utf8}, {"n", DTypeKind::Int64Nullable}};
  const frame::DataFrame f = read_csv_frame("t,n\n007,1\n1.50,\n", o);
  EXPECT_EQ(scalar_text(f, "t", 0), "text:'007'");
  EXPECT_EQ(scalar_text(f, "t", 1), "text:'1.50'");
  EXPECT_EQ(dtype_of(f, "n"), DTypeKind::Int64Nullable);
  EXPECT_EQ(scalar_text(f, "n", 0), "int:1");
  EXPECT_EQ(scalar_text(f, "n", 1), "None");

  o.dtype = std::map<std::string, types::DType>{{"t", DTypeKind::Int64}};
  try {
    read_csv_frame("t\nx\n", o);
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Column);
  }

  // With a date field set, a text request casts the value read: 007 became 7.
  o.dtype = std::map<std::string, types::DType>{{"t", DTypeKind::Utf8}};
  o.parse_dates = std::vector<std::string>{"d"};
  const frame::DataFrame g = read_csv_frame("t,d\n007,2020-01-01\n", o);
  EXPECT_EQ(scalar_text(g, "t", 0), "text:'7'");
}

constexpr std::int64_t kDayNs = 86'400'000'000'000;

TEST(CsvReadDriver, ParseDates) {
  CsvReadOptions o;
  o.parse_dates = std::vector<std::string>{"d"};
  const frame::DataFrame f = read_csv_frame("d,v\n2020-01-31,1\n,2\n2020-02-29,3\n", o);
  EXPECT_EQ(dtype_of(f, "d"), DTypeKind::Datetime64);
  EXPECT_EQ(scalar_text(f, "d", 0), "dt:" + std::to_string(18292 * kDayNs));
  EXPECT_EQ(scalar_text(f, "d", 1), "NaT");
  EXPECT_EQ(scalar_text(f, "d", 2), "dt:" + std::to_string(18321 * kDayNs));

  // Past the fixed parser: the general conversion reads the "T" form.
  const frame::DataFrame t = read_csv_frame("d\n2020-01-01T00:00:01\n", o);
  EXPECT_EQ(scalar_text(t, "d", 0), "dt:1577836801000000000");

  // A date that does not exist fails the conversion.
  try {
    read_csv_frame("d\n2021-02-29\n", o);
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Frame);
  }

  o.parse_dates = std::vector<std::string>{"zz", "d"};
  EXPECT_EQ(error_text("d\n2020-01-01\n", o), "parse_dates contains missing columns: [\"zz\"]");
}

TEST(CsvReadDriver, DateTimeGroup) {
  CsvReadOptions o;
  o.parse_date_groups = std::vector<std::vector<std::string>>{{"date", "time"}};
  const frame::DataFrame f = read_csv_frame("id,date,time\n1,2020-01-01,10:30:00\n2,2020-01-02,\n", o);
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"id", "date_time"}));
  EXPECT_EQ(dtype_of(f, "date_time"), DTypeKind::Datetime64);
  EXPECT_EQ(scalar_text(f, "date_time", 0), "dt:" + std::to_string(18262 * kDayNs + 37800LL * 1'000'000'000));
  EXPECT_EQ(scalar_text(f, "date_time", 1), "NaT");

  o.parse_date_groups = std::vector<std::vector<std::string>>{{"x"}};
  EXPECT_EQ(error_text("a\n1\n", o), "parse_dates contains missing columns: [\"x\"]");

  // A joined column named like a column that stays would hide one of the two.
  o.parse_date_groups = std::vector<std::vector<std::string>>{{"date", "time"}};
  EXPECT_EQ(error_text("date,time,date_time\n2020-01-01,10:30:00,x\n", o), "duplicate column name 'date_time'");
  o.parse_date_groups.reset();
  o.parse_date_named_groups =
      std::vector<std::pair<std::string, std::vector<std::string>>>{{"id", {"date", "time"}}};
  EXPECT_EQ(error_text("id,date,time\n1,2020-01-01,10:30:00\n", o), "duplicate column name 'id'");
}

TEST(CsvReadDriver, FastPathEligibility) {
  CsvReadOptions o;
  EXPECT_TRUE(csv_fast_path_eligible(o, true));
  EXPECT_FALSE(csv_fast_path_eligible(o, false));
  o.skipinitialspace = true;
  EXPECT_TRUE(csv_fast_path_eligible(o, true));
  o.na_filter = false;
  EXPECT_TRUE(csv_fast_path_eligible(o, false));
  CsvReadOptions empty_list;
  empty_list.usecols = std::vector<std::string>{};
  EXPECT_FALSE(csv_fast_path_eligible(empty_list, true));
  CsvReadOptions warn;
  warn.on_bad_lines = BadLineMode::Warn;
  EXPECT_FALSE(csv_fast_path_eligible(warn, true));
}

TEST(CsvReadDriver, DefaultOptionsTakeTheDefaultDialectRoad) {
  // One field more than the header on every data record: the first field labels the rows.
  const std::string text = "a,b\n1,2,3\n4,5,6\n";
  const frame::DataFrame f = read_csv_frame(text, CsvReadOptions{});
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scalar_text(f, "a", 1), "int:5");
  EXPECT_TRUE(label_is(f.index.labels().label_at(1), types::IndexLabel::int64(4)));

  // Comments are dropped first; the rewritten text then takes the same road.
  CsvReadOptions commented;
  commented.comment = '#';
  const frame::DataFrame g = read_csv_frame("# note\na,b# names\n1,2,3\n4,5,6\n", commented);
  EXPECT_EQ(names_of(g), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scalar_text(g, "b", 0), "int:3");
}

TEST(CsvReadDriver, NoNaFilterRoad) {
  CsvReadOptions o;
  o.na_filter = false;
  const std::string numbers = "x,y\n1,2.5\n3,4\n";
  const frame::DataFrame first = read_csv_frame(numbers, o);
  const frame::DataFrame again = read_csv_frame(numbers, o);
  EXPECT_EQ(scalar_text(first, "y", 0), "float:2.5");
  EXPECT_EQ(scalar_text(again, "x", 1), "int:3");
  EXPECT_EQ(names_of(again), names_of(first));

  // A text column declines the numeric reader; NA stays text without detection.
  const frame::DataFrame text = read_csv_frame("x,y\nNA,1\n,2\n", o);
  EXPECT_EQ(scalar_text(text, "x", 0), "text:'NA'");
  EXPECT_EQ(scalar_text(text, "x", 1), "text:''");
  EXPECT_EQ(scalar_text(text, "y", 1), "int:2");
}

TEST(CsvReadDriver, UnterminatedQuoteOnTheGeneralRoad) {
  EXPECT_EQ(error_text("a,b\n1,\"2\n", general()), "CSV error: EOF inside string, unterminated quoted field");
}

TEST(CsvReadDriver, DialectOptions) {
  CsvReadOptions o = general();
  o.delimiter = ';';
  o.decimal = ',';
  o.lineterminator = '|';
  const frame::DataFrame f = read_csv_frame("a;b|1,5;x|", o);
  EXPECT_EQ(scalar_text(f, "a", 0), "float:1.5");
  EXPECT_EQ(scalar_text(f, "b", 0), "text:'x'");
}

}  // namespace csv_read_driver_test_local
}  // namespace
}  // namespace qv::io
