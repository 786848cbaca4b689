// The JSON document reader: the five orients, their refusals, lenient NaN, deep nesting,
// value conversion, column typing and index restoration.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../frame/frame_test_support.h"
#include "io/io_error.h"
#include "io/json_reader.h"

namespace qv::io {
namespace {

using frame::testing::cell_text;
using frame::testing::error_of;
using frame::testing::frame_of;
using frame::testing::index_texts;
using frame::testing::ints;
using frame::testing::joined;
using frame::testing::level_texts;
using frame::testing::names_of;
using types::Scalar;

std::string column_text(const columnar::Column& c) {
  std::vector<std::string> cells;
  for (const Scalar& v : columnar::column_values(c)) cells.push_back(cell_text(v));
  return std::string(types::dtype_name(c.dtype())) + "=" + joined(cells);
}

// "index | name:dtype=v,v | ..." for comparing whole frames in one line.
std::string describe(const frame::DataFrame& f) {
  std::string out = joined(index_texts(f.index));
  for (const std::string& name : names_of(f)) out += " | " + name + ":" + column_text(*frame::frame_column(f, name));
  return out;
}

TEST(JsonReaderHelpers, NumberTextScalar) {
  struct Case {
    const char* text;
    const char* expected;  // "none", or tag:value
  };
  const std::vector<Case> cases{
      {"0", "i:0"},
      {"-0", "i:0"},
      {"9223372036854775807", "i:9223372036854775807"},
      {"-9223372036854775808", "i:-9223372036854775808"},
      {"9223372036854775808", "f:9.223372036854776e+18"},
      {"-9223372036854775809", "f:-9.223372036854776e+18"},
      {"1.5", "f:1.5"},
      {"-0.0", "f:-0"},
      {"1e2", "f:100"},
      {"2E-3", "f:0.002"},
      {"1e-400", "f:0"},
      {"1e400", "none"},
      {"", "none"},
      {"-", "none"},
      {"01", "none"},
      {"+1", "none"},
      {"1.", "none"},
      {".5", "none"},
      {"1e", "none"},
      {"NaN", "none"},
      {" 1", "none"},
      {"1 ", "none"},
  };
  for (const Case& c : cases) {
    std::optional<Scalar> s = json_number_text_scalar(c.text);
    std::string got = "none";
    if (s && s->is(types::ScalarTag::Int64)) got = "i:" + std::to_string(s->as_int64());
    if (s && s->is(types::ScalarTag::Float64)) got = "f:" + fmt::format("{}", s->as_f64());
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST(JsonReaderHelpers, ColumnTyping) {
  auto col = [](std::vector<Scalar> v) { return column_text(json_column_from_scalars(std::move(v))); };
  EXPECT_EQ(col({Scalar::int64(1), Scalar::null()}), "float64=1,NaN");
  EXPECT_EQ(col({Scalar::boolean(true), Scalar::boolean(false), Scalar::null()}), "float64=1,0,NaN");
  EXPECT_EQ(col({Scalar::null(), Scalar::null()}), "float64=NaN,NaN");
  EXPECT_EQ(col({Scalar::int64(1), Scalar::float64(2.5), Scalar::boolean(true)}), "float64=1,2.5,1");
  EXPECT_EQ(col({Scalar::int64(1), Scalar::int64(2)}), "int64=1,2");
  EXPECT_EQ(col({Scalar::boolean(true), Scalar::boolean(false)}), "bool=True,False");
  EXPECT_EQ(column_text(json_column_from_scalars({Scalar::utf8("x"), Scalar::null()})).substr(0, 6), "object");
  EXPECT_EQ(columnar::column_len(json_column_from_scalars({})), 0u);
}

TEST(JsonReaderHelpers, RestoreIndexLevels) {
  auto f = restore_index_levels(
      frame_of({{"__index_level_0", ints({1, 2})}, {"__index_level_1", ints({3, 4})}, {"v", ints({5, 6})}}));
  EXPECT_EQ(names_of(f), std::vector<std::string>{"v"});
  ASSERT_NE(f.row_multiindex, std::nullopt);
  EXPECT_EQ(level_texts(*f.row_multiindex, 0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(level_texts(*f.row_multiindex, 1), (std::vector<std::string>{"3", "4"}));
  // A lone level 0, a level 1 without a level 0, and levels out of order stay columns.
  for (auto names : std::vector<std::vector<std::string>>{{"__index_level_0", "v"},
                                                          {"__index_level_1", "__index_level_2"},
                                                          {"v", "__index_level_0", "__index_level_1"},
                                                          {"__index_level_0", "__index_level_2"}}) {
    auto g = restore_index_levels(frame_of({{names[0], ints({1})}, {names[1], ints({2})}}));
    EXPECT_EQ(names_of(g).size(), 2u);
    EXPECT_EQ(g.row_multiindex, std::nullopt);
  }
}

}  // namespace
}  // namespace qv::io
