// JSON Lines of a table: value texts, the general path for other storage, and the
// parallel split.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../frame/frame_test_support.h"
#include "frame/render/json_render.h"
#include "io/json_lines_writer.h"

namespace qv::io {
namespace {

using frame::testing::frame_of;
using frame::testing::ints;
using frame::testing::objects;
using frame::testing::text_buffer;

constexpr std::int64_t kMissingStamp = std::numeric_limits<std::int64_t>::min();

TEST(JsonLinesWriter, OneObjectPerRow) {
  EXPECT_EQ(write_json_frame(frame_of({{"a", ints({1, 2})}, {"b", text_buffer({"x", "y"})}}), 10),
            "{\"a\":1,\"b\":\"x\"}\n{\"a\":2,\"b\":\"y\"}");
  EXPECT_EQ(write_json_frame(frame_of({{"a", ints({})}}), 10), "");
}

TEST(JsonLinesWriter, ValueTexts) {
  const std::vector<double> floats{NAN, 1.5, INFINITY, 1e-12, 123456.789012345678, 1e20, 3.0};
  const std::vector<std::string> expected_floats{"null", "1.5", "null", "1e-12", "123456.7890123457", "1e+20", "3.0"};
  // Milliseconds are truncated toward zero: 1.5 ms gives 1, -1.5 ms gives -1.
  const std::vector<std::int64_t> stamps{1'500'000, -1'500'000, kMissingStamp, 0, 0, 0, 0};
  const std::vector<std::string> expected_stamps{"1", "-1", "null", "0", "0", "0", "0"};
  const std::vector<std::string> texts{"a\tb", "é", "q\"\\", std::string("\x01\b\f\n\r", 5), "", "k", "k"};
  const std::vector<std::string> expected_texts{"\"a\\tb\"", "\"é\"", "\"q\\\"\\\\\"", "\"\\u0001\\b\\f\\n\\r\"",
                                                "\"\"", "\"k\"", "\"k\""};
  auto f = frame_of({{"f", columnar::column_from_f64_vec(floats)},
                     {"t", columnar::column_from_datetime_vec(stamps)},
                     {"s\n", text_buffer(texts)},
                     {"b", columnar::column_from_bool_vec({1, 0, 1, 0, 1, 0, 1})}});
  std::string expected;
  for (std::size_t r = 0; r < floats.size(); ++r) {
    if (r) expected += '\n';
    expected += "{\"f\":" + expected_floats[r] + ",\"t\":" + expected_stamps[r] + ",\"s\\n\":" + expected_texts[r] +
                ",\"b\":" + (r % 2 == 0 ? "true" : "false") + "}";
  }
  EXPECT_EQ(write_json_frame(f, 10), expected);
  EXPECT_EQ(write_json_frame(frame_of({{"f", columnar::column_from_f64_vec({0.123456})}}), 3), "{\"f\":0.123}");
}

// Object columns take the general path and keep the same layout.
TEST(JsonLinesWriter, GeneralPathHasTheSameLayout) {
  auto typed = frame_of({{"a", ints({1, 2})}, {"f", columnar::column_from_f64_vec({1.25, NAN})}});
  auto general = frame_of({{"a", objects({types::Scalar::int64(1), types::Scalar::int64(2)})},
                           {"f", columnar::column_from_f64_vec({1.25, NAN})}});
  EXPECT_EQ(write_json_frame(typed, 10), "{\"a\":1,\"f\":1.25}\n{\"a\":2,\"f\":null}");
  EXPECT_EQ(write_json_frame(general, 10), write_json_frame(typed, 10));
}

TEST(JsonLinesWriter, LargeFramesWriteTheSameTextAsRowByRow) {
  for (std::int64_t rows : {49'999, 50'000, 100'003}) {
    std::vector<std::int64_t> i(rows);
    std::vector<double> f(rows);
    std::vector<std::string> s(rows);
    std::string expected;
    for (std::int64_t r = 0; r < rows; ++r) {
      i[r] = r - 5;
      f[r] = r % 3 == 0 ? NAN : r + 0.5;
      s[r] = r % 4 == 0 ? "\"" : "v";
      if (r) expected += '\n';
      expected += "{\"i\":" + std::to_string(i[r]) + ",\"f\":" + (r % 3 == 0 ? "null" : std::to_string(r) + ".5") +
                  ",\"s\":" + (r % 4 == 0 ? "\"\\\"\"" : "\"v\"") + "}";
    }
    auto frame = frame_of(
        {{"i", ints(std::move(i))}, {"f", columnar::column_from_f64_vec(std::move(f))}, {"s", text_buffer(s)}});
    EXPECT_EQ(write_json_frame(frame, 10), expected) << rows;
  }
}

}  // namespace
}  // namespace qv::io
