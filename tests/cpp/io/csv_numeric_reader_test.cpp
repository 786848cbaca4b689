#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "columnar/storage/column.h"
#include "columnar/storage/test_hooks.h"
#include "frame/binary/frame_equals.h"
#include "frame/model/column_labels.h"
#include "io/csv_fast_readers.h"
#include "io/csv_numeric_reader_internal.h"
#include "io/io_error.h"

#include "io_frame_text.h"

namespace qv::io {
namespace {
namespace csv_numeric_reader_test_local {

using test_text::column_text;
using test_text::expect_same_frame;

struct WorkerCount {
  explicit WorkerCount(std::uint64_t n) { columnar::test_hooks::set_worker_count(n); }
  ~WorkerCount() {
    columnar::test_hooks::set_worker_count(0);
    set_csv_parallel_min_bytes_for_tests(0);
  }
};

TEST(CsvNumericReader, ReadsOrDeclinesByTheBytes) {
  struct Case {
    const char* input;
    std::vector<std::string> names;
    std::vector<std::string> expected;  // empty: declines
  };
  const std::vector<Case> cases = {
      {"a,b\n1,2.5\n3,4\n", {"a", "b"}, {"int64=1,3", "float64=2.5,4"}},
      {"a\n1\n\n2\n", {"a"}, {}},                       // blank line
      {"a\r\n1\r\n2\r\n", {"a"}, {}},                   // "\r" in the header line
      {"a\n1\r\n2\n", {"a"}, {"int64=1,2"}},           // the "\r" of a "\r\n" trimmed
      {"a\n1\r2\n", {"a"}, {}},                         // lone carriage return
      {"a\n1\nNA\n", {"a"}, {}},                        // missing value
      {"a\ntrue\n", {"a"}, {}},                         // boolean
      {"a\nx\n", {"a"}, {}},                            // text
      {"a\n\"1\"\n", {"a"}, {}},                        // quote
      {"\"a\"\n1\n", {"a"}, {}},                        // quote in the header
      {"a\n 7 \n", {"a"}, {"int64=7"}},
      {"a\n\v7\n", {"a"}, {}},                          // vertical tab is not white space
      {"a\n9223372036854775808\n", {"a"}, {}},          // integer overflow
      {"a\n-9223372036854775808\n", {"a"}, {"int64=-9223372036854775808"}},
      {"a\n1e3\n", {"a"}, {"float64=1000"}},
      {"a\n1\n2.5\n", {"a"}, {"float64=1,2.5"}},
      {"a\n2.5\n1\n", {"a"}, {"float64=2.5,1"}},
      {"a\n9007199254740993\n", {"a"}, {"int64=9007199254740993"}},  // above 2^53: exact
      {"a\n12345678901234567890\n", {"a"}, {}},
      {"a\n5.\n.5\n-0.25\n+3\n", {"a"}, {"float64=5,0.5,-0.25,3"}},
      {"a\n1.0\ninf\n", {"a"}, {"float64=1,inf"}},
      {"a\n1.0\n inf\n", {"a"}, {}},                    // an infinity after trimming
      {"a\nnan\n", {"a"}, {}},
      {"a,b\n1,2,3\n", {"a", "b"}, {}},                 // too many fields
      {"a,b\n1\n", {"a", "b"}, {}},                     // too few
      {"a,b\n1,", {"a", "b"}, {}},                      // trailing "," at the end
      {"a,b\n1,2\n3,", {"a", "b"}, {}},
      {"a,b\n1,2", {"a", "b"}, {"int64=1", "int64=2"}},  // no final line end
      {"a", {"a"}, {}},                                 // no line end at all
      {"a\n", {"a"}, {}},                               // no data
      {"a\n1\n", {}, {}},                               // no columns
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto df = read_csv_numeric(c.input, c.names);
    if (c.expected.empty()) {
      EXPECT_FALSE(df.has_value());
      continue;
    }
    ASSERT_TRUE(df.has_value());
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(column_text(*df, c.names[i]), c.expected[i]);
  }
}

TEST(CsvNumericReader, FastFormRoundsLikeTheFullReader) {
  // Up to 17 digits with a point and a digit value up to 2^53: one division by a power of
  // ten, correctly rounded.
  std::mt19937_64 rng(7);
  std::string input = "a\n";
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    std::string t = (rng() % 2) ? "-" : "";
    for (int d = 0; d < digits; ++d) t.push_back(static_cast<char>('0' + rng() % 10));
    t.insert(t.size() - static_cast<std::size_t>(rng() % digits), ".");
    if (t.back() == '.') t.push_back('0');
    std::uint64_t value = 0;
    int count = 0;
    for (const char c : t) {
      if (c >= '0' && c <= '9') value = value * 10 + static_cast<std::uint64_t>(c - '0'), ++count;
    }
    if (count > 17 || value > (std::uint64_t{1} << 53)) continue;  // past the fast form
    texts.push_back(t);
    input += t + "\n";
  }
  const auto df = read_csv_numeric(input, {"a"});
  ASSERT_TRUE(df.has_value());
  const auto* col = frame::frame_column(*df, "a");
  ASSERT_EQ(columnar::column_len(*col), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const double expected = std::strtod(texts[i].c_str(), nullptr);
    const double got = columnar::column_scalar_at(*col, i)->as_f64();
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << texts[i];
  }
}

TEST(CsvNumericReader, PushNumericFieldRules) {
  struct Case {
    const char* field;
    bool float_list;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"", false, false},       {"NA", false, false},    {"-1.#QNAN", false, false}, {" NA", false, false},
      {"TRUE", false, false},   {"False", false, false}, {" true", false, false},    {"   ", false, false},
      {" 7 ", false, true},     {"+5", false, true},     {"1e5", false, true},       {"1e", false, false},
      {"1e400", false, false},  {"inf", false, false},   {"inf", true, true},        {" inf", true, false},
      {"NAN", true, false},     {"1.5\r", false, true},  {"\xc2\xa0" "1", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    NumericAccumulator acc;
    if (c.float_list) acc.push_float(0.5);
    EXPECT_EQ(push_numeric_field(acc, c.field), c.taken);
  }
  EXPECT_EQ(parse_i64_strict("-42"), -42);
  EXPECT_FALSE(parse_i64_strict("-"));
  EXPECT_FALSE(parse_i64_strict("4\xd9\xa2"));
}

TEST(CsvNumericReader, AccumulatorTurnsToFloatsOnce) {
  NumericAccumulator acc = NumericAccumulator::with_capacity(4);
  acc.push_int(9007199254740993);  // 2^53 + 1: nearest double of its text
  acc.push_int(-2);
  acc.push_float(0.5);
  acc.push_int(3);
  ASSERT_TRUE(acc.is_float);
  EXPECT_TRUE(acc.ints.empty());
  EXPECT_EQ(acc.floats, (std::vector<double>{9007199254740992.0, -2.0, 0.5, 3.0}));
}

TEST(CsvNumericReader, MergeRefusesAFloatChunkUnderAnIntegerMerge) {
  std::vector<NumericChunk> chunks(2);
  chunks[0].columns.push_back(NumericAccumulator());
  chunks[0].columns[0].push_int(1);
  chunks[1].columns.push_back(NumericAccumulator());
  chunks[1].columns[0].push_float(2.5);
  EXPECT_FALSE(merge_numeric_column(chunks, 0, false, 2).has_value());
  const auto merged = merge_numeric_column(chunks, 0, true, 2);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->floats, (std::vector<double>{1.0, 2.5}));
}

TEST(CsvNumericReader, RecordsReaderTakesQuotesAndCarriageReturns) {
  const std::vector<std::string> a{"a"};
  auto df = read_csv_numeric_records("a\r\n1\r\n2\r\n", a);
  ASSERT_TRUE(df.has_value());
  EXPECT_EQ(column_text(*df, "a"), "int64=1,2");
  df = read_csv_numeric_records("a\n\"1.5\"\n2\n", a);
  ASSERT_TRUE(df.has_value());
  EXPECT_EQ(column_text(*df, "a"), "float64=1.5,2");
  EXPECT_FALSE(read_csv_numeric_records("a,b\n1\n", {"a", "b"}));  // short record: an empty field
  EXPECT_FALSE(read_csv_numeric_records("a\n", a));
  EXPECT_FALSE(read_csv_numeric_records("a\nx\n", a));
  try {
    read_csv_numeric_records("a,b\n1,2\n1,2,3\n", {"a", "b"});
    FAIL() << "expected FieldCountMismatch";
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "CSV error: expected 2 fields in line 3, saw 3");
  }
}

// Numeric text of `rows` rows; the columns switch from integers to floats at `float_from`.
std::string numeric_text(std::uint64_t rows, std::uint64_t float_from, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s = "a,b,c\n";
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::int64_t i = static_cast<std::int64_t>(rng() % 2000000) - 1000000;
    s += std::to_string(i) + ",";
    s += r >= float_from ? std::to_string(i) + "." + std::to_string(rng() % 1000) : std::to_string(i * 3);
    s += "," + std::to_string(rng() % 100000000000000000ULL) + "\n";
  }
  return s;
}

TEST(CsvNumericReader, ParallelScanMatchesSerial) {
  const std::vector<std::string> names{"a", "b", "c"};
  struct Input {
    std::string text;
    const char* what;
  };
  const std::vector<Input> inputs = {
      {numeric_text(70000, 1u << 30, 1), "integers, about 2 MB"},
      {numeric_text(70000, 50000, 2), "an integer range then a float range"},
      {numeric_text(70000, 0, 3), "floats"},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.what);
    ASSERT_GT(in.text.size(), 2000000u);
    std::optional<frame::DataFrame> serial, parallel;
    {
      WorkerCount one(1);
      serial = read_csv_numeric(in.text, names);
    }
    {
      WorkerCount four(4);
      const auto before = columnar::test_hooks::thread_starts();
      parallel = read_csv_numeric(in.text, names);
      EXPECT_GE(columnar::test_hooks::thread_starts() - before, 4u);
    }
    ASSERT_TRUE(serial && parallel);
    expect_same_frame(*serial, *parallel, names);
  }
  // A float in a later range only: the whole column is Float64.
  WorkerCount four(4);
  const auto df = read_csv_numeric(inputs[1].text, names);
  ASSERT_TRUE(df.has_value());
  EXPECT_EQ(frame::frame_column(*df, "b")->dtype().kind(), types::DTypeKind::Float64);
  EXPECT_EQ(frame::frame_column(*df, "a")->dtype().kind(), types::DTypeKind::Int64);
}

TEST(CsvNumericReader, LoweredThresholdSmallRandomInputs) {
  const std::vector<std::string> names{"a", "b", "c"};
  for (std::uint64_t seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    const std::uint64_t rows = 1 + rng() % 40;
    std::string text = numeric_text(rows, rng() % (rows + 1), seed);
    if (rng() % 4 == 0) text.pop_back();  // no final line end
    if (rng() % 5 == 0) text.insert(text.size() / 2, "x");  // a text somewhere: both decline
    std::optional<frame::DataFrame> serial, parallel;
    {
      WorkerCount one(1);
      serial = read_csv_numeric(text, names);
    }
    {
      WorkerCount eight(8);
      set_csv_parallel_min_bytes_for_tests(1);
      parallel = read_csv_numeric(text, names);
    }
    ASSERT_EQ(serial.has_value(), parallel.has_value());
    if (serial) expect_same_frame(*serial, *parallel, names);
  }
}

}  // namespace csv_numeric_reader_test_local
}  // namespace
}  // namespace qv::io
