// The fast record paths against the general reader on the same text: accepted shapes give
// the same frame, everything else declines so the general reader decides.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../frame/frame_test_support.h"
#include "io_frame_text.h"
#include "columnar/parallel/worker_pool.h"
#include "io/io_error.h"
#include "io/json_reader.h"
#include "io/json_reader_internal.h"
#include "io/json_record_scanners.h"

namespace qv::io {
namespace {
namespace json_record_scanners_test_local {

using test_text::cell_text;
using test_text::column_text;
using test_text::frame_text;
using frame::testing::names_of;
using types::Scalar;

// The general path's frame: the value tree, without the scanners.
std::string general(const std::string& text) { return frame_text(read_json_tree_frame(text, JsonOrient::Records)); }

// Records cycled to `count` in one array.
std::string repeat_records(const std::vector<std::string>& records, std::uint64_t count, const std::string& sep = ",") {
  std::string out = "[";
  for (std::uint64_t r = 0; r < count; ++r) {
    if (r > 0) out += sep;
    out += records[r % records.size()];
  }
  return out + "]";
}

// Thresholds low enough that a few hundred records run on workers.
class JsonRecordScannersLowered : public ::testing::Test {
 protected:
  void SetUp() override { set_json_parallel_min_records_for_tests(60); }
  void TearDown() override { set_json_parallel_min_records_for_tests(0); }
  static bool parallel_possible() { return columnar::worker_pool_size() >= 2; }
};

using Path = std::function<std::optional<frame::DataFrame>(std::string_view)>;

struct Doc {
  const char* name;
  std::vector<std::string> records;
  bool scanners_accept;  // serial and parallel record scans
  bool numeric_accepts;  // numeric scan (over the repeated array)
};

const std::vector<Doc>& documents() {
  static const std::vector<Doc> docs{
      {"numbers", {R"({"a":1,"b":2.5})", R"({"a":-3,"b":1e2})", R"({"a":0,"b":-0.0})"}, true, true},
      {"big int becomes float", {R"({"a":9223372036854775808})", R"({"a":1})"}, true, true},
      {"int64 edges", {R"({"a":9223372036854775807})", R"({"a":-9223372036854775808})"}, true, true},
      {"ints then a float", {R"({"a":1})", R"({"a":2})", R"({"a":2.5})"}, true, true},
      {"spaced", {" {\r\n \"a\" :\t1 , \"b\" : 2 } "}, true, false},
      {"strings", {R"({"s":"x y","t":"é"})", R"({"s":"","t":"z"})"}, true, false},
      {"bools and nulls", {R"({"a":null,"b":true})", R"({"a":1,"b":false})"}, true, false},
      {"all null", {R"({"a":null})"}, true, false},
      {"missing members", {R"({"a":1})", R"({"b":"q"})"}, true, false},
      {"other order", {R"({"a":1,"b":2})", R"({"b":3,"a":4})"}, true, false},
      {"empty record", {R"({})", R"({"a":1})"}, true, false},
      {"repeated member", {R"({"a":1,"b":2,"a":3})"}, true, false},
      {"index levels", {R"({"__index_level_0":1,"__index_level_1":"x","v":2.5})"}, true, false},
      {"escape in string", {R"({"s":"a\"b"})"}, false, false},
      {"unicode escape", {R"({"s":"\u00e9"})"}, false, false},
      {"escape in name", {R"({"\u0061":1})"}, false, false},
      {"nested array", {R"({"a":[1,2]})"}, false, false},
      {"nested object", {R"({"a":{"x":1}})"}, false, false},
      {"float beyond range", {R"({"a":1e400})"}, false, false},
      {"leading plus", {R"({"a":+1})"}, false, false},
      {"leading zero", {R"({"a":01})"}, false, false},
  };
  return docs;
}

TEST(JsonRecordScanners, SerialMatchesGeneralPath) {
  for (const Doc& doc : documents()) {
    SCOPED_TRACE(doc.name);
    const std::string text = repeat_records(doc.records, doc.records.size());
    const auto fast = read_records_serial(text);
    ASSERT_EQ(fast.has_value(), doc.scanners_accept);
    if (fast) EXPECT_EQ(frame_text(*fast), general(text));
  }
}

TEST_F(JsonRecordScannersLowered, ParallelPathsMatchGeneralPath) {
  if (!parallel_possible()) GTEST_SKIP() << "one worker";
  for (const Doc& doc : documents()) {
    SCOPED_TRACE(doc.name);
    const std::string text = repeat_records(doc.records, 300);
    const std::string expected = doc.scanners_accept ? general(text) : "";
    const auto numeric = read_records_numeric_parallel(text);
    ASSERT_EQ(numeric.has_value(), doc.numeric_accepts);
    if (numeric) EXPECT_EQ(frame_text(*numeric), expected);
    const auto parallel = read_records_parallel(text);
    ASSERT_EQ(parallel.has_value(), doc.scanners_accept);
    if (parallel) EXPECT_EQ(frame_text(*parallel), expected);
    const auto serial = read_records_serial(text);
    ASSERT_EQ(serial.has_value(), doc.scanners_accept);
    if (serial) EXPECT_EQ(frame_text(*serial), expected);
  }
}

TEST(JsonRecordScanners, RepeatedMemberKeepsFirstPositionAndLastValue) {
  const std::string text = R"([{"a":1,"b":2,"a":3}])";
  EXPECT_EQ(frame_text(*read_records_serial(text)), "0 | a:int64=3 | b:int64=2");
}

// Malformed JSON the scanners could read must reach the parser, whatever the size.
TEST_F(JsonRecordScannersLowered, MalformedRecordsDecline) {
  struct Case {
    const char* name;
    std::string bad_record;
  };
  const std::vector<Case> cases{
      {"missing comma between members", R"({"a":1 "b":2})"},
      {"comma before closing brace", R"({"a":1,"b":2,})"},
      {"raw tab in string", "{\"a\":1,\"b\":\"x\ty\"}"},
      {"raw line feed in name", "{\"a\":1,\"b\n\":2}"},
      {"raw control byte in string", std::string("{\"a\":1,\"b\":\"x") + '\x01' + "\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string small = "[" + c.bad_record + "]";
    EXPECT_FALSE(read_records_serial(small).has_value());
    EXPECT_THROW(read_json_frame(small, JsonOrient::Records), IoError);
    // The bad record in the middle of a large array of good ones.
    std::vector<std::string> records(300, R"({"a":1,"b":2})");
    records[150] = c.bad_record;
    const std::string large = repeat_records(records, records.size());
    EXPECT_FALSE(read_records_numeric_parallel(large).has_value());
    EXPECT_FALSE(read_records_parallel(large).has_value());
    EXPECT_FALSE(read_records_serial(large).has_value());
    EXPECT_THROW(read_json_frame(large, JsonOrient::Records), IoError);
  }
}

TEST_F(JsonRecordScannersLowered, TrailingCommaAndEmptyArraysDecline) {
  const std::vector<std::string> records(300, R"({"a":1})");
  std::string trailing = repeat_records(records, records.size());
  trailing.insert(trailing.size() - 1, ",");
  const std::string doubled = "[" + std::string(R"({"a":1},,)") + repeat_records(records, records.size()).substr(1);
  for (const std::string& text : {trailing, doubled, std::string("[]"), std::string(" [ ] ")}) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_FALSE(read_records_numeric_parallel(text).has_value());
    EXPECT_FALSE(read_records_parallel(text).has_value());
    EXPECT_FALSE(read_records_serial(text).has_value());
  }
  EXPECT_THROW(read_json_frame(trailing, JsonOrient::Records), IoError);
  EXPECT_EQ(frame_text(read_json_frame(" [ ] ", JsonOrient::Records)), "");
}

TEST(JsonRecordScanners, ChunkSizes) {
  using Sizes = std::vector<std::uint64_t>;
  EXPECT_EQ(json_record_chunk_sizes(50'000, 8), (Sizes{16'667, 16'667, 16'666}));
  EXPECT_EQ(json_record_chunk_sizes(1'000'000, 8), Sizes(8, 125'000));
  EXPECT_EQ(json_record_chunk_sizes(1'000'000, 64), Sizes(16, 62'500));
  EXPECT_EQ(json_record_chunk_sizes(49'999, 8), Sizes{});
  EXPECT_EQ(json_record_chunk_sizes(50'000, 1), Sizes{});  // serial mode
  EXPECT_EQ(json_record_chunk_sizes(50'000, 2), (Sizes{25'000, 25'000}));
}

// 49,999 records stay serial, 50,000 go to the workers; the frames agree.
TEST(JsonRecordScanners, ParallelFromFiftyThousandRecords) {
  if (columnar::worker_pool_size() < 2) GTEST_SKIP() << "one worker";
  auto records = [](std::uint64_t n, bool numeric) {
    std::string out = "[";
    for (std::uint64_t r = 0; r < n; ++r) {
      if (r > 0) out += ",";
      out += "{\"a\":" + std::to_string(r) + ",\"b\":" + std::to_string(r % 7) + ".5";
      if (!numeric) out += ",\"s\":\"t" + std::to_string(r % 3) + "\",\"f\":" + (r % 2 ? "true" : "null");
      out += "}";
    }
    return out + "]";
  };
  for (const bool numeric : {true, false}) {
    SCOPED_TRACE(numeric ? "numeric" : "mixed");
    const std::string below = records(49'999, numeric);
    EXPECT_FALSE(read_records_numeric_parallel(below).has_value());
    EXPECT_FALSE(read_records_parallel(below).has_value());
    ASSERT_TRUE(read_records_serial(below).has_value());

    const std::string at = records(50'000, numeric);
    const auto serial = read_records_serial(at);
    ASSERT_TRUE(serial.has_value());
    const auto parallel = read_records_parallel(at);
    ASSERT_TRUE(parallel.has_value());
    EXPECT_EQ(frame_text(*parallel), frame_text(*serial));
    const auto fast_numeric = read_records_numeric_parallel(at);
    ASSERT_EQ(fast_numeric.has_value(), numeric);
    if (fast_numeric) EXPECT_EQ(frame_text(*fast_numeric), frame_text(*serial));
  }
}

// The numeric path takes only records that repeat the first record's members in order.
TEST_F(JsonRecordScannersLowered, NumericPathMemberOrderRule) {
  if (!parallel_possible()) GTEST_SKIP() << "one worker";
  struct Case {
    const char* name;
    std::string odd_record;
    bool numeric_accepts;
  };
  const std::vector<Case> cases{
      {"same order", R"({"a":7,"b":8})", true},
      {"float in a late chunk", R"({"a":7.25,"b":8})", true},
      {"int beyond int64 in a late chunk", R"({"a":18446744073709551615,"b":8})", true},
      {"other order", R"({"b":8,"a":7})", false},
      {"extra member", R"({"a":7,"b":8,"c":9})", false},
      {"missing member", R"({"a":7})", false},
      {"null value", R"({"a":null,"b":8})", false},
      {"repeated member", R"({"a":7,"a":8})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> records(300, R"({"a":1,"b":2})");
    records[290] = c.odd_record;
    const std::string text = repeat_records(records, records.size());
    const std::string expected = general(text);
    const auto numeric = read_records_numeric_parallel(text);
    ASSERT_EQ(numeric.has_value(), c.numeric_accepts);
    if (numeric) EXPECT_EQ(frame_text(*numeric), expected);
    const auto serial = read_records_serial(text);
    ASSERT_TRUE(serial.has_value());
    EXPECT_EQ(frame_text(*serial), expected);
  }
  // A first record that repeats a name would give two columns of one name: declined.
  std::vector<std::string> records(300, R"({"a":1,"a":2})");
  const std::string text = repeat_records(records, records.size());
  EXPECT_FALSE(read_records_numeric_parallel(text).has_value());
  EXPECT_EQ(frame_text(*read_records_parallel(text)), general(text));
}

TEST_F(JsonRecordScannersLowered, ParallelDeclinesWhenFirstChunkHasNoNames) {
  if (!parallel_possible()) GTEST_SKIP() << "one worker";
  std::vector<std::string> records(300, "{}");
  records[299] = R"({"a":1})";
  const std::string text = repeat_records(records, records.size());
  EXPECT_FALSE(read_records_parallel(text).has_value());
  const auto serial = read_records_serial(text);
  ASSERT_TRUE(serial.has_value());
  EXPECT_EQ(frame_text(*serial), general(text));
}

TEST(JsonRecordScanners, ChunkScansReadTheirRangeOnly) {
  const std::string text = R"([{"a":1,"b":"x"},{"b":"y","c":true},{"a":2}])";
  const std::uint64_t second = text.find("},{") + 2;
  const std::uint64_t third = text.rfind("},{") + 1;
  const auto chunk = scan_records_chunk(text, second, third);
  ASSERT_TRUE(chunk.has_value());
  EXPECT_EQ(chunk->rows, 1u);
  EXPECT_EQ(chunk->names, (std::vector<std::string>{"b", "c"}));
  // A range that starts inside a string or runs past the text declines.
  EXPECT_FALSE(scan_records_chunk(text, second + 2, third).has_value());
  EXPECT_FALSE(scan_records_chunk(text, 1, text.size() + 5).has_value());
  EXPECT_FALSE(scan_numeric_records_chunk(text, 1, text.size() - 1).has_value());

  const std::string nums = R"([{"x":1,"y":2},{"x":3.5,"y":4}])";
  const auto numeric = scan_numeric_records_chunk(nums, 1, nums.size() - 1);
  ASSERT_TRUE(numeric.has_value());
  EXPECT_EQ(numeric->rows, 2u);
  ASSERT_EQ(numeric->columns.size(), 2u);
  EXPECT_TRUE(numeric->columns[0].is_float);
  EXPECT_EQ(numeric->columns[0].floats, (std::vector<double>{1.0, 3.5}));
  EXPECT_FALSE(numeric->columns[1].is_float);
  EXPECT_EQ(numeric->columns[1].ints, (std::vector<std::int64_t>{2, 4}));
}

}  // namespace json_record_scanners_test_local
}  // namespace
}  // namespace qv::io
