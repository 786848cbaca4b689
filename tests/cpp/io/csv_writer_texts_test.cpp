// Field texts and record layout of the CSV writer: float and datetime texts, the three
// quoting rule sets, option checks and the parallel split.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../frame/frame_test_support.h"
#include "frame/model/row_ops.h"
#include "io/csv_field_text.h"
#include "io/csv_writer.h"
#include "io/io_error.h"

namespace qv::io {
namespace {

using frame::testing::frame_of;
using frame::testing::ints;
using frame::testing::text_buffer;

constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kDay = 86'400'000'000'000;

std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const IoError& e) {
    return e.message();
  }
  return "<no error>";
}

TEST(CsvFieldTexts, FloatsInPythonReprForm) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {{1e-05, "1e-05"},   {1e16, "1e+16"},   {1e15, "1000000000000000.0"}, {0.0001, "0.0001"},
                        {-0.0, "-0.0"},     {3.0, "3.0"},      {1.5e20, "1.5e+20"},          {0.1, "0.1"},
                        {-2.5e-7, "-2.5e-07"}, {INFINITY, "inf"}, {-INFINITY, "-inf"}};
  for (const auto& c : cases) EXPECT_EQ(float_repr_text(c.x), c.text) << c.x;
}

TEST(CsvFieldTexts, SinglePrecisionFloatsUseTheirOwnShortestDigits) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {{16777216.0, "1.6777216e+07"},
                        {0.5, "0.5"},
                        {100.0, "100.0"},
                        {3e-05, "3e-05"},
                        {static_cast<double>(0.1f), "0.1"},  // not 0.10000000149011612
                        {static_cast<double>(123456.7f), "123456.7"},
                        {1e6, "1e+06"},
                        {999999.0, "999999.0"},
                        // 0.0001f widens to just below 1e-4.
                        {0.0001, "1e-04"},
                        {-0.0, "-0.0"},
                        {-1.25, "-1.25"},
                        {1e39, "1e+39"}};  // out of single-precision range: the double's text
  for (const auto& c : cases) EXPECT_EQ(float32_repr_text(c.x), c.text) << c.x;
  EXPECT_EQ(apply_decimal_mark("1.5e+20", ','), "1,5e+20");
}

TEST(CsvFieldTexts, DatetimeColumnsShareOneTextForm) {
  const std::int64_t jan2 = 19724 * kDay;  // 2024-01-02
  struct Case {
    std::vector<std::int64_t> values;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {{jan2, jan2 + kDay, kNaT}, {"2024-01-02", "2024-01-03", ""}},
      {{jan2, jan2 + kDay, jan2 + kDay + 43'200'500'000'000},
       {"2024-01-02 00:00:00.000", "2024-01-03 00:00:00.000", "2024-01-03 12:00:00.500"}},
      {{jan2 + 1'000, jan2 + 1'000'000}, {"2024-01-02 00:00:00.000001", "2024-01-02 00:00:00.001000"}},
      {{jan2 + 7, jan2 + 3'600'000'000'000}, {"2024-01-02 00:00:00.000000007", "2024-01-02 01:00:00.000000000"}},
      {{jan2 + 1'000'000'000}, {"2024-01-02 00:00:01"}},
      // Before 1970 the fraction is taken with floor division.
      {{-1'500'000}, {"1969-12-31 23:59:59.998500"}},
  };
  for (const auto& c : cases) {
    const DatetimeTextPlan plan = datetime_text_plan(c.values);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      if (c.values[i] == kNaT) continue;
      EXPECT_EQ(datetime_text(c.values[i], plan), c.texts[i]);
    }
  }
  const std::vector<std::int64_t> only_nat{kNaT};
  EXPECT_TRUE(datetime_text_plan(only_nat).date_only);
}

TEST(CsvFieldTexts, NumbersForNonNumericQuoting) {
  for (const char* t : {"1.5", "-3", "inf", "1e5", "+.5", "NaN", "Infinity", "2E-3"}) EXPECT_TRUE(reads_as_number(t)) << t;
  for (const char* t : {"", "abc", "1e", ".", "-", "1.5.2", "0x10", " 1", "True"}) EXPECT_FALSE(reads_as_number(t)) << t;
}

TEST(PythonCsvRecord, FollowsTheCsvModuleRules) {
  struct Case {
    std::vector<std::string> fields;
    int quoting;
    char escape;  // 0: none
    bool doublequote;
    std::string terminator;
    std::string expected;  // "!" + text: the error text
  };
  const std::vector<Case> cases = {
      {{"a,b", "x"}, 3, '\\', true, "\n", "a\\,b,x\n"},
      {{"a,b"}, 3, 0, true, "\n", "!need to escape, but no escapechar set"},
      {{""}, 3, 0, true, "\n", "!single empty field record must be quoted"},
      {{""}, 0, '\\', true, "\n", "\"\"\n"},
      {{}, 3, '\\', true, "\n", "\n"},
      {{"", ""}, 3, '\\', true, "\n", ",\n"},
      {{"say \"hi\""}, 0, '\\', false, "\n", "say \\\"hi\\\"\n"},
      {{"say \"hi\""}, 0, 0, false, "\n", "!need to escape, but no escapechar set"},
      {{"q\"", "a\\b"}, 0, '\\', true, "\n", "\"q\"\"\",a\\\\b\n"},
      {{"1.5", "-3", "inf", "1e5", "abc", ""}, 2, '\\', true, "\n", "1.5,-3,inf,1e5,\"abc\",\"\"\n"},
      {{"1", "x"}, 1, '\\', true, "\n", "\"1\",\"x\"\n"},
      // Any character of the terminator is special; the terminator itself may be any text.
      {{"a;b", "c"}, 0, '\\', true, ";;", "\"a;b\",c;;"},
      {{"a;b"}, 3, '\\', true, ";;", "a\\;b;;"},
      {{"x\ny"}, 0, '\\', true, "\n", "\"x\ny\"\n"},
      {{"é", "\t"}, 0, '\\', true, "\n", "é,\t\n"},
  };
  for (const auto& c : cases) {
    CsvWriteOptions o;
    o.quoting = static_cast<std::uint8_t>(c.quoting);
    o.has_escape_char = c.escape != 0;
    o.escape_char = c.escape;
    o.doublequote = c.doublequote;
    o.line_terminator = c.terminator;
    if (c.expected.starts_with("!")) {
      EXPECT_EQ(error_text([&] { write_python_csv_record(c.fields, o); }), c.expected.substr(1));
    } else {
      EXPECT_EQ(write_python_csv_record(c.fields, o), c.expected);
    }
  }
  CsvWriteOptions o;
  o.quoting = 3;
  try {
    write_python_csv_record({""}, o);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::CsvModuleError);
  }
}

TEST(CsvFieldTexts, DefaultDialectField) {
  struct Case {
    const char* text;
    bool single;
    const char* expected;
  };
  const Case cases[] = {{"", true, "\"\""}, {"", false, ""},          {"a,b", false, "\"a,b\""},
                        {"q\"", false, "\"q\"\"\""}, {"x\ry", false, "\"x\ry\""}, {"é\t", false, "é\t"}};
  for (const auto& c : cases) {
    std::string out;
    append_csv_field(out, c.text, ',', c.single);
    EXPECT_EQ(out, c.expected);
  }
}

frame::DataFrame mixed_frame() {
  return frame_of({{"f", columnar::column_from_f64_vec({1.5, NAN, 1e-05})},
                   {"i", ints({1, -2, 3})},
                   {"b", columnar::column_from_bool_vec({1, 0, 1})},
                   {"s", text_buffer({"x", "a,b", "say \"hi\""})}});
}

TEST(CsvFrameWriter, OptionsChooseTheTexts) {
  struct Case {
    std::function<void(CsvWriteOptions&)> set;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {[](CsvWriteOptions&) {},
       ",f,i,b,s\n0,1.5,1,True,x\n1,,-2,False,\"a,b\"\n2,1e-05,3,True,\"say \"\"hi\"\"\"\n"},
      {[](CsvWriteOptions& o) {
         o.decimal = ',';
         o.separator = ';';
       },
       ";f;i;b;s\n0;1,5;1;True;x\n1;;-2;False;a,b\n2;1e-05;3;True;\"say \"\"hi\"\"\"\n"},
      {[](CsvWriteOptions& o) { o.decimal = ','; },
       ",f,i,b,s\n0,\"1,5\",1,True,x\n1,,-2,False,\"a,b\"\n2,1e-05,3,True,\"say \"\"hi\"\"\"\n"},
      {[](CsvWriteOptions& o) { o.line_terminator = ";"; },
       ",f,i,b,s;0,1.5,1,True,x;1,,-2,False,\"a,b\";2,1e-05,3,True,\"say \"\"hi\"\"\";"},
      {[](CsvWriteOptions& o) {
         o.na_rep = "n,a";
         o.index = false;
         o.header = false;
       },
       "1.5,1,True,x\n\"n,a\",-2,False,\"a,b\"\n1e-05,3,True,\"say \"\"hi\"\"\"\n"},
      {[](CsvWriteOptions& o) {
         o.quoting = 2;
         o.index = false;
       },
       "\"f\",\"i\",\"b\",\"s\"\n1.5,1,\"True\",\"x\"\n\"\",-2,\"False\",\"a,b\"\n1e-05,3,\"True\",\"say \"\"hi\"\"\"\n"},
      {[](CsvWriteOptions& o) {
         o.line_terminator = ";;";
         o.quoting = 3;
         o.has_escape_char = true;
         o.escape_char = '\\';
         o.index = false;
         o.header = false;
       },
       "1.5,1,True,x;;,-2,False,a\\,b;;1e-05,3,True,say \"hi\";;"},
  };
  for (const auto& c : cases) {
    CsvWriteOptions o;
    c.set(o);
    EXPECT_EQ(write_csv_frame(mixed_frame(), o), c.expected);
  }
  CsvWriteOptions dot;
  dot.separator = '.';
  EXPECT_EQ(write_csv_frame(frame_of({{"a", columnar::column_from_f64_vec({1.5})}}), dot), ".a\n0.\"1.5\"\n");
}

TEST(CsvFrameWriter, RefusesBadOptions) {
  CsvWriteOptions o;
  o.line_terminator = ";;";
  try {
    write_csv_frame(mixed_frame(), o);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Io);
    EXPECT_EQ(e.message(), "lineterminator must be one character or \\r\\n, got \";;\"");
  }
  o.line_terminator = "\t\"\\";
  EXPECT_EQ(error_text([&] { write_csv_frame(mixed_frame(), o); }),
            "lineterminator must be one character or \\r\\n, got \"\\t\\\"\\\\\"");
  o.line_terminator = "\r\n";
  EXPECT_EQ(write_csv_frame(frame_of({{"a", ints({1})}}), o), ",a\r\n0,1\r\n");
  CsvWriteOptions aliases;
  aliases.header_aliases = std::vector<std::string>{"x", "y"};
  EXPECT_EQ(error_text([&] { write_csv_frame(mixed_frame(), aliases); }), "Writing 4 cols but got 2 aliases");
  CsvWriteOptions none;
  none.quoting = 3;
  none.index = false;
  EXPECT_EQ(error_text([&] { write_csv_frame(frame_of({{"a", text_buffer({"x", ""})}}), none); }),
            "single empty field record must be quoted");
  EXPECT_EQ(error_text([&] { write_csv_frame(frame_of({{"a", text_buffer({"a,b"})}}), none); }),
            "need to escape, but no escapechar set");
}

TEST(CsvFrameWriter, DatetimeColumnsAndIndexUsePlans) {
  const std::int64_t jan2 = 19724 * kDay;
  auto f = frame_of({{"d", columnar::column_from_datetime_vec({jan2, kNaT})},
                     {"t", columnar::column_from_datetime_vec({jan2 + 1'500'000, jan2})}});
  CsvWriteOptions o;
  o.na_rep = "NA";
  EXPECT_EQ(write_csv_frame(f, o), ",d,t\n0,2024-01-02,2024-01-02 00:00:00.001500\n1,NA,2024-01-02 00:00:00.000000\n");
  auto g = frame::frame_set_row_index(f, index::index_from_datetime_ns({jan2, jan2 + kDay}));
  o.header = false;
  EXPECT_EQ(write_csv_frame(g, o),
            "2024-01-02,2024-01-02,2024-01-02 00:00:00.001500\n2024-01-03,NA,2024-01-02 00:00:00.000000\n");
}

// Rows from 50,000 up are split over workers; the text must not depend on the split.
TEST(CsvFrameWriter, LargeFramesWriteTheSameTextAsRowByRow) {
  for (std::int64_t rows : {49'999, 50'000, 120'001}) {
    std::vector<double> f(rows);
    std::vector<std::int64_t> i(rows), d(rows);
    std::vector<std::string> s(rows);
    std::string expected = ",f,i,s,d\n";
    for (std::int64_t r = 0; r < rows; ++r) {
      f[r] = r % 7 == 0 ? NAN : r * 0.25;
      i[r] = r * 3 - 7;
      s[r] = r % 5 == 0 ? "a,\"b\"" : "t" + std::to_string(r);
      d[r] = r * 1'000'000'000LL;
      expected += std::to_string(r) + "," + (r % 7 == 0 ? "" : float_repr_text(f[r])) + "," + std::to_string(i[r]) +
                  "," + (r % 5 == 0 ? "\"a,\"\"b\"\"\"" : s[r]) + "," + datetime_text(d[r], DatetimeTextPlan{false, 0}) +
                  "\n";
    }
    auto frame = frame_of({{"f", columnar::column_from_f64_vec(std::move(f))},
                           {"i", ints(std::move(i))},
                           {"s", text_buffer(s)},
                           {"d", columnar::column_from_datetime_vec(std::move(d))}});
    EXPECT_EQ(write_csv_frame(frame, CsvWriteOptions{}), expected) << rows;
  }
}

// Whole quarters in arithmetic progression are written without formatting each float;
// the texts must still be the floats' own.
TEST(CsvFrameWriter, QuarterProgressionsKeepTheFloatTexts) {
  auto texts_of = [](const std::vector<double>& v, char decimal, char sep) {
    std::string out = "x\n";
    for (double x : v) {
      std::string t = apply_decimal_mark(float_repr_text(x), decimal);
      out += t.find(sep) != std::string::npos ? "\"" + t + "\"" : t;
      out += '\n';
    }
    return out;
  };
  std::vector<double> long_run(120'001);
  for (std::size_t i = 0; i < long_run.size(); ++i) long_run[i] = 3.5 + 0.75 * static_cast<double>(i);
  const std::vector<std::vector<double>> cases = {
      long_run, {2.25}, {1.0, 1.0, 1.0}, {0.0, 0.25, 0.5, 0.75, 1.0}, {-0.0, 0.25},
      {0.0, 0.25, 0.75},                   // not a progression
      {2251799813685248.0, 2251799813685248.25}, {1e15, 1e15 + 0.5}, {4.0, 2.0},
  };
  for (const auto& v : cases) {
    for (auto [decimal, sep] : {std::pair{'.', ','}, std::pair{',', ','}, std::pair{'.', '.'}}) {
      CsvWriteOptions o;
      o.index = false;
      o.decimal = decimal;
      o.separator = sep;
      EXPECT_EQ(write_csv_frame(frame_of({{"x", columnar::column_from_f64_vec(v)}}), o), texts_of(v, decimal, sep))
          << v.size() << " " << v[0];
    }
  }
}

TEST(IoErrorTexts, KindsCarryTheirTexts) {
  EXPECT_EQ(IoError::no_headers().message(), "csv input has no headers");
  EXPECT_EQ(IoError::field_count_mismatch(2, 2, 3).message(), "CSV error: expected 2 fields in line 2, saw 3");
  EXPECT_EQ(IoError::unterminated_quote().message(), "CSV error: EOF inside string, unterminated quoted field");
  EXPECT_EQ(IoError::index_column_not_found("k").message(), "csv index column 'k' not found in headers");
  EXPECT_EQ(IoError::duplicate_column_name("a").message(), "duplicate column name 'a'");
  EXPECT_EQ(IoError::usecols_missing({"zz", "y"}).message(), "usecols contains missing columns: [\"zz\", \"y\"]");
  EXPECT_EQ(IoError::parse_dates_missing({"d"}).message(), "parse_dates contains missing columns: [\"d\"]");
  EXPECT_EQ(io_error_text(IoError::of(IoError::Kind::JsonFormat, "bad")), "json format error: bad");
  EXPECT_EQ(io_error_text(IoError::of(IoError::Kind::DeferredReader, "x")), "deferred reader: x");
  EXPECT_EQ(io_error_text(IoError::of(IoError::Kind::Clipboard, "x")), "clipboard error: x");
  EXPECT_EQ(io_error_text(IoError::csv("need to escape, but no escapechar set")), "need to escape, but no escapechar set");
  EXPECT_EQ(IoError::usecols_missing({"zz"}).kind(), IoError::Kind::UsecolsMissing);
}

}  // namespace
}  // namespace qv::io
