// The JSON document reader: the five orients, their refusals, lenient NaN, deep nesting,
// value conversion, column typing and index restoration.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../frame/frame_test_support.h"
#include "io_frame_text.h"
#include "io/io_error.h"
#include "io/json_reader.h"
#include "io/json_reader_internal.h"

namespace qv::io {
namespace {
namespace json_reader_test_local {

using test_text::cell_text;
using test_text::column_text;
using test_text::frame_text;
using frame::testing::error_of;
using frame::testing::frame_of;
using frame::testing::ints;
using frame::testing::level_texts;
using frame::testing::names_of;
using types::Scalar;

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


// The frame's description, or the display text of the reader's error. Every orient but
// records takes the same road through read_json_frame.
std::string read_text(std::string_view text, JsonOrient orient) {
  try {
    return frame_text(read_json_tree_frame(text, orient));
  } catch (const IoError& e) {
    return "error: " + e.message();
  }
}

struct OrientCase {
  JsonOrient orient;
  const char* text;
  const char* expected;
};

void check_cases(const std::vector<OrientCase>& cases) {
  for (const OrientCase& c : cases) {
    EXPECT_EQ(read_text(c.text, c.orient), c.expected) << c.text;
  }
}

TEST(JsonReader, ColumnsOrient) {
  using O = JsonOrient;
  check_cases({
      {O::Columns, "{}", ""},
      {O::Columns, R"({"x":{"1":5,"b":6},"y":{"b":7}})", "1,'b' | x:int64=5,6 | y:float64=NaN,7"},
      // Keys are read as optionally signed decimal integers, leading zeros allowed.
      {O::Columns, R"({"x":{"+5":1,"-0":2,"1.0":3,"":4," 7":5,"007":6}})", "5,0,'1.0','',' 7',7 | x:int64=1,2,3,4,5,6"},
      {O::Columns, R"({"x":{"9223372036854775808":1}})", "'9223372036854775808' | x:int64=1"},
      // Rows first met in a later column pad the earlier ones.
      {O::Columns, R"({"x":{"a":1},"y":{"b":2},"z":{}})", "'a','b' | x:float64=1,NaN | y:float64=NaN,2 | z:float64=NaN,NaN"},
      // 1 and 01 in different columns meet in one row; nothing is lost.
      {O::Columns, R"({"x":{"1":1},"y":{"01":2}})", "1 | x:int64=1 | y:int64=2"},
      // In one column one of the two values would be lost: refused.
      {O::Columns, R"({"x":{"1":1,"01":2}})",
       "error: json format error: columns orient row keys '1' and '01' give the same row label"},
      {O::Columns, R"({"x":{"a":0},"y":{"+1":1,"a":2,"1":3}})",
       "error: json format error: columns orient row keys '+1' and '1' give the same row label"},
      {O::Columns, R"({"x":{"a":1},"y":2})", "error: json format error: column data must be {index: val}"},
      {O::Columns, "[]", "error: json format error: expected object for columns orient"},
  });
}

TEST(JsonReader, IndexOrient) {
  using O = JsonOrient;
  check_cases({
      {O::Index, "{}", ""},
      // Row labels are not merged: 1 and 01 give two rows.
      {O::Index, R"({"1":{"a":1},"01":{"a":2}})", "1,1 | a:int64=1,2"},
      {O::Index, R"({"r1":{"a":1},"r2":{"b":2}})", "'r1','r2' | a:float64=1,NaN | b:float64=NaN,2"},
      {O::Index, R"({"r1":{},"r2":{"b":true}})", "'r1','r2' | b:float64=NaN,1"},
      {O::Index, R"({"+5":{"a":1},"-0":{"a":2},"1.0":{"a":3},"":{"a":4}})", "5,0,'1.0','' | a:int64=1,2,3,4"},
      {O::Index, R"({"r":{"a":1},"s":[1]})", "error: json format error: index orient rows must be objects"},
      {O::Index, "[]", "error: json format error: expected object for index orient"},
  });
}

TEST(JsonReader, SplitOrient) {
  using O = JsonOrient;
  check_cases({
      {O::Split, R"({"columns":["a","b"],"data":[[1,"x"],[2,null]]})", "0,1 | a:int64=1,2 | b:object='x',NaN"},
      {O::Split, R"({"columns":["a"],"index":["1.5",2.5,3],"data":[[1],[2],[3]]})", "'1.5','2.5',3 | a:int64=1,2,3"},
      {O::Split, R"({"columns":["a"],"index":[9223372036854775808,null,true,[1]],"data":[[1],[2],[3],[4]]})",
       "'9223372036854775808','null','true','[1]' | a:int64=1,2,3,4"},
      {O::Split, R"({"columns":[null,true,1.5,[1,2],{"k":1}],"data":[[1,2,3,4,5]]})",
       "0 | null:int64=1 | true:int64=2 | 1.5:int64=3 | [1,2]:int64=4 | {\"k\":1}:int64=5"},
      {O::Split, R"({"columns":[],"data":[[],[]]})", "0,1"},
      {O::Split, R"({"columns":[1,"1"],"data":[]})", "error: duplicate column name '1'"},
      {O::Split, R"({"columns":["a","b"],"data":[[1,2],[1,2,3]]})",
       "error: json format error: split orient row 1 length (3) does not match columns length (2)"},
      {O::Split, R"({"columns":["a"],"index":[10,20],"data":[[1],[2],[3]]})",
       "error: json format error: split orient index length (2) must match data row count (3)"},
      {O::Split, R"({"data":[]})", "error: json format error: split orient needs 'columns' array"},
      {O::Split, R"({"columns":{},"data":[]})", "error: json format error: split orient needs 'columns' array"},
      {O::Split, R"({"columns":["a"]})", "error: json format error: split orient needs 'data' array"},
      {O::Split, R"({"columns":["a"],"data":[],"index":{}})", "error: json format error: split orient 'index' must be an array"},
      {O::Split, R"({"columns":["a"],"data":[1]})", "error: json format error: each data row must be an array"},
      {O::Split, "[]", "error: json format error: expected object for split orient"},
      // The checks run in the listed order: the duplicate name is met before the bad data.
      {O::Split, R"({"columns":["a","a"],"data":5})", "error: duplicate column name 'a'"},
  });
}

TEST(JsonReader, ValuesOrient) {
  using O = JsonOrient;
  check_cases({
      {O::Values, "[]", ""},
      {O::Values, "[[1,2],[3]]", "0,1 | 0:int64=1,3 | 1:float64=2,NaN"},
      {O::Values, "[[],[]]", "0,1"},
      {O::Values, R"([[9223372036854775808, [1,{"a":"x"}], {"b":null}, -9223372036854775808, 1.0]])",
       "0 | 0:float64=9.223372036854776e+18 | 1:object='[1,{\"a\":\"x\"}]' | 2:object='{\"b\":null}' | "
       "3:int64=-9223372036854775808 | 4:float64=1"},
      {O::Values, "[[1],2]", "error: json format error: each values row must be an array"},
      {O::Values, "{}", "error: json format error: expected array for values orient"},
  });
}

TEST(JsonReader, RepeatedMembersKeepFirstPositionAndLastValue) {
  std::string wide = "{";
  for (int k = 0; k < 20; ++k) wide += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
  wide += "\"k3\":\"last\",\"k0\":null}";
  std::string expected = "{";
  for (int k = 0; k < 20; ++k) {
    expected += "\"k" + std::to_string(k) + "\":" + (k == 0 ? "null" : k == 3 ? "\"last\"" : std::to_string(k)) + ",";
  }
  expected.back() = '}';
  // The column values show the folded objects as compact texts.
  EXPECT_EQ(read_text("[[" + wide + R"(, {"a":1,"b":2,"a":3,"a":[4]}]])", JsonOrient::Values),
            "0 | 0:object='" + expected + "' | 1:object='{\"a\":[4],\"b\":2}'");
  EXPECT_EQ(read_text(R"({"x":{"r":1,"s":2,"r":3},"y":{"s":4},"x":{"t":5}})", JsonOrient::Columns),
            "'t','s' | x:float64=5,NaN | y:float64=NaN,4");
}

TEST(JsonReader, BareNanReadsAsNull) {
  EXPECT_EQ(read_text(R"({"r":{"a":NaN,"b":"NaN"}, "s":{"a":1.5,"b":"x"}})", JsonOrient::Index),
            "'r','s' | a:float64=NaN,1.5 | b:object='NaN','x'");
  EXPECT_EQ(read_text("[[NaN, 1]]", JsonOrient::Values), "0 | 0:float64=NaN | 1:int64=1");
  // With a letter beside it the token is not a bare NaN: the parser's error stands.
  EXPECT_EQ(read_text(R"({"r":{"a":NaNx}})", JsonOrient::Index).substr(0, 7), "error: ");
  EXPECT_EQ(read_text(R"({"r":{"a":NaNx}})", JsonOrient::Index),
            read_text(R"({"r":{"a":NaNx}})", JsonOrient::Columns));

  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"NaN", "null"},
      {"[NaN]", "[null]"},
      {"[ NaN , NaN ]", "[ null , null ]"},
      {"{\"a\":NaN}", "{\"a\":null}"},
      {"{\"a\":\tNaN\n}", "{\"a\":\tnull\n}"},
      {"[\xC2\xA0NaN\xE3\x80\x80]", "[\xC2\xA0null\xE3\x80\x80]"},  // Unicode white space
      {"[\"NaN\"]", "[\"NaN\"]"},
      {"[\"x\\\"NaN\"]", "[\"x\\\"NaN\"]"},
      {"[\"\\\\\",NaN]", "[\"\\\\\",null]"},
      {"[NaNx]", "[NaNx]"},
      {"[xNaN]", "[xNaN]"},
      {"[-NaN]", "[-NaN]"},
      {"[1 NaN]", "[1 NaN]"},
      {"[NaN NaN]", "[NaN NaN]"},
      {"{NaN:1}", "{NaN:1}"},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_bare_nan(c.text), c.expected) << c.text;
}

TEST(JsonReader, ParseErrorsCarryLineAndColumn) {
  EXPECT_EQ(read_text("{\"x\":\n  {\"1\": tru}}", JsonOrient::Columns), "error: Invalid value at line 2 column 12");
  EXPECT_EQ(read_text("[[1]] x", JsonOrient::Values),
            "error: The document root must not be followed by other values at line 1 column 7");
  EXPECT_EQ(read_text("", JsonOrient::Values), "error: The document is empty at line 1 column 1");
  EXPECT_EQ(read_text("[[\"\xC3\"]]", JsonOrient::Values).substr(0, 30), "error: Invalid encoding in str");
  try {
    read_json_frame("[", JsonOrient::Values);
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Json);
  }
}

TEST(JsonReader, NestingDepthIsBounded) {
  // Far past the limit: refused before any tree is built, with no crash.
  const std::string deep(100000, '[');
  EXPECT_EQ(read_text(deep, JsonOrient::Values), "error: JSON nesting deeper than 10000 levels at line 1 column 10001");
  EXPECT_EQ(read_text(deep + std::string(100000, ']'), JsonOrient::Values),
            "error: JSON nesting deeper than 10000 levels at line 1 column 10001");
  std::string objects;
  for (int i = 0; i < 20000; ++i) objects += "{\"a\":";
  EXPECT_EQ(read_text(objects, JsonOrient::Columns).substr(0, 43), "error: JSON nesting deeper than 10000 level");
  // Brackets inside strings do not count.
  EXPECT_EQ(read_text("[[\"" + deep + "\"]]", JsonOrient::Values).substr(0, 16), "0 | 0:object='[[");
  // At the limit the document reads, and the nested cell is written back whole.
  const std::string inner = std::string(9998, '[') + std::string(9998, ']');
  const frame::DataFrame f = read_json_frame("[[" + inner + "]]", JsonOrient::Values);
  EXPECT_EQ(columnar::column_scalar_at(*frame::frame_column(f, "0"), 0)->as_utf8(), inner);
}

TEST(JsonReader, IndexLevelsAndIndexNames) {
  const std::string doc =
      R"({"columns":["__index_level_0","__index_level_1","v"],"index_names":["a",null],"data":[[1,"x",3]]})";
  const frame::DataFrame f = read_json_frame(doc, JsonOrient::Split);
  EXPECT_EQ(names_of(f), std::vector<std::string>{"v"});
  ASSERT_NE(f.row_multiindex, std::nullopt);
  ASSERT_EQ(f.row_multiindex->names.size(), 2u);
  ASSERT_TRUE(f.row_multiindex->names[0].has_value());
  EXPECT_EQ(f.row_multiindex->names[0]->text, "a");
  EXPECT_FALSE(f.row_multiindex->names[1].has_value());
  EXPECT_EQ(level_texts(*f.row_multiindex, 1), std::vector<std::string>{"x"});
  // Names of another form, or a count that does not match the levels, leave the levels
  // named after their columns.
  for (const char* names : {R"("index_names":[1,2],)", R"("index_names":["a"],)", R"("index_names":"a",)"}) {
    const std::string other = std::string(R"({"columns":["__index_level_0","__index_level_1","v"],)") + names +
                              R"("data":[[1,"x",3]]})";
    const frame::DataFrame g = read_json_frame(other, JsonOrient::Split);
    ASSERT_NE(g.row_multiindex, std::nullopt);
    ASSERT_TRUE(g.row_multiindex->names[1].has_value()) << names;
    EXPECT_EQ(g.row_multiindex->names[1]->text, "__index_level_1") << names;
  }
  const frame::DataFrame plain =
      read_json_frame(R"({"columns":["v"],"index_names":["a",null],"data":[[3]]})", JsonOrient::Split);
  EXPECT_EQ(plain.row_multiindex, std::nullopt);
  // Other orients restore the levels too.
  EXPECT_EQ(read_json_frame(R"([[1,2,3]])", JsonOrient::Values).row_multiindex, std::nullopt);
  const frame::DataFrame c =
      read_json_frame(R"({"__index_level_0":{"0":1},"__index_level_1":{"0":2},"v":{"0":3}})", JsonOrient::Columns);
  EXPECT_EQ(names_of(c), std::vector<std::string>{"v"});
  EXPECT_NE(c.row_multiindex, std::nullopt);
}

TEST(JsonReader, ValueConversions) {
  auto doc = parse_json_lenient(R"([null,true,false,0,-1,9223372036854775807,9223372036854775808,-9223372036854775809,
                                    2.5,1e2,"s",[],{"a":[1,"b\n"]},"é\u0000x"])");
  ASSERT_TRUE(doc->IsArray());
  std::vector<std::string> scalars, names, labels;
  for (const JsonValue& v : doc->GetArray()) {
    const Scalar s = json_value_to_scalar(v);
    scalars.push_back(std::to_string(static_cast<int>(s.tag())) + ":" + cell_text(s));
    names.push_back(json_value_to_name(v));
    const types::IndexLabel l = json_value_to_index_label(v);
    labels.push_back(std::to_string(static_cast<int>(l.kind())) + ":" + types::label_to_string(l));
  }
  const std::string nul("é\0x", 4);
  EXPECT_EQ(scalars, (std::vector<std::string>{"0:NaN", "1:True", "1:False", "2:0", "2:-1", "2:9223372036854775807",
                                               "3:9.223372036854776e+18", "3:-9.223372036854776e+18", "3:2.5", "3:100",
                                               "4:'s'", "4:'[]'", "4:'{\"a\":[1,\"b\\n\"]}'", "4:'" + nul + "'"}));
  EXPECT_EQ(names, (std::vector<std::string>{"null", "true", "false", "0", "-1", "9223372036854775807",
                                             "9223372036854775808", "-9223372036854776000.0", "2.5", "100.0", "s", "[]",
                                             "{\"a\":[1,\"b\\n\"]}", nul}));
  EXPECT_EQ(labels, (std::vector<std::string>{"1:null", "1:true", "1:false", "0:0", "0:-1", "0:9223372036854775807",
                                              "1:9223372036854775808", "1:-9223372036854776000.0", "1:2.5", "1:100.0",
                                              "1:s", "1:[]", "1:{\"a\":[1,\"b\\n\"]}", "1:" + nul}));
  auto names_doc = parse_json_lenient(R"([["a",null],["a",1],"a",[]])");
  const auto& arr = (*names_doc)[0];
  EXPECT_EQ(parse_index_names(arr), (std::optional<std::vector<std::optional<std::string>>>{{"a", std::nullopt}}));
  EXPECT_EQ(parse_index_names((*names_doc)[1]), std::nullopt);
  EXPECT_EQ(parse_index_names((*names_doc)[2]), std::nullopt);
  EXPECT_EQ(parse_index_names((*names_doc)[3])->size(), 0u);
}

// The records orient through the value tree (read_json_frame tries the record scanners first).
TEST(JsonReader, RecordsOrient) {
  using O = JsonOrient;
  check_cases({
      {O::Records, "[]", ""},
      {O::Records, R"([{"a":1},{"b":2}])", "0,1 | a:float64=1,NaN | b:float64=NaN,2"},
      {O::Records, R"([{"a":1,"a":2}])", "0 | a:int64=2"},
      {O::Records, R"([{"a":[1,2]},{"a":{"x":NaN}}])", "0,1 | a:object='[1,2]','{\"x\":null}'"},
      {O::Records, R"([{"__index_level_0":1,"__index_level_1":2,"v":3}])", "'1|2' multi | v:int64=3"},
      {O::Records, R"({"a":1})", "error: json format error: expected array for records orient"},
      {O::Records, R"([{"a":1},2])", "error: json format error: each record must be an object"},
  });
}

TEST(JsonReader, TableOrientIsRefused) {
  EXPECT_EQ(read_text("{}", JsonOrient::Table), "error: json format error: the table orient is not read by the engine reader");
}

}  // namespace json_reader_test_local
}  // namespace
}  // namespace qv::io
