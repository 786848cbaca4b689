#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "columnar/storage/column.h"
#include "io/csv_field_parse.h"
#include "types/dtype.h"
#include "types/scalar_display.h"
#include "types/types_error.h"

#include "io_frame_text.h"

namespace qv::io {
namespace {
namespace csv_field_parse_test_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

using test_text::scalar_text;

struct FieldSettings {
  bool na_filter = true;
  bool keep_default_na = true;
  CsvTextSet na;
  CsvTextSet trues;
  CsvTextSet falses;
  char decimal = '.';
  std::optional<char> thousands;
};

std::string field(std::string_view raw, const FieldSettings& s = {}) {
  return scalar_text(parse_csv_field(raw, s.na_filter, s.keep_default_na, s.na, s.trues, s.falses, s.decimal,
                                     s.thousands));
}

// One field read under the given settings and the scalar it must give.
struct FieldCase {
  const FieldSettings& settings;
  const char* raw;
  const char* expected;
};

TEST(CsvFieldParse, DefaultRulesTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "NaN"},
      {"NA", "NaN"},
      {"n/a", "NaN"},
      {"-1.#QNAN", "NaN"},
      {" NA", "text:' NA'"},
      {"+5", "int:5"},
      {"5 ", "int:5"},
      {"007", "int:7"},
      {"-9223372036854775808", "int:-9223372036854775808"},
      {"-", "text:'-'"},
      {"1e5", "float:100000"},
      {"1e", "text:'1e'"},
      {"1e400", "text:'1e400'"},
      {"1e000000000000000001", "text:'1e000000000000000001'"},
      {"inf", "float:inf"},
      {"-Infinity", "float:-inf"},
      {" inf", "text:' inf'"},
      {"1.5", "float:1.5"},
      {" 2.5\t", "float:2.5"},
      {"TRUE", "bool:True"},
      {"False", "bool:False"},
      {" true", "text:' true'"},
      {"yes", "text:'yes'"},
      {"1,234", "text:'1,234'"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(field(raw), expected) << "field '" << raw << "'";
  // Past the int64 range a field is read as a float.
  EXPECT_EQ(field("9223372036854775808").rfind("float:9.22337203685477", 0), 0u);
}

TEST(CsvFieldParse, MissingValueSettings) {
  const auto na_rules = [](bool na_filter, bool keep_default_na, CsvTextSet na) {
    FieldSettings s;
    s.na_filter = na_filter;
    s.keep_default_na = keep_default_na;
    s.na = std::move(na);
    return s;
  };
  const FieldSettings only_x = na_rules(true, false, {"x"});
  const FieldSettings extra = na_rules(true, true, {"missing"});
  const FieldSettings off = na_rules(false, true, {"x"});
  const std::vector<FieldCase> cases = {
      {only_x, "x", "NaN"},
      {only_x, "", "text:''"},
      {only_x, "NA", "text:'NA'"},
      {extra, "missing", "NaN"},
      {extra, "NA", "NaN"},
      {off, "NA", "text:'NA'"},
      {off, "", "text:''"},
      {off, "x", "text:'x'"},
      // NaN is never a float value of a field: with detection off it stays text.
      {off, "nan", "text:'nan'"},
      {off, "-NaN", "text:'-NaN'"},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(field(c.raw, c.settings), c.expected) << c.raw;
}

TEST(CsvFieldParse, ThousandsAndDecimal) {
  const auto marks = [](char decimal, std::optional<char> thousands) {
    FieldSettings s;
    s.decimal = decimal;
    s.thousands = thousands;
    return s;
  };
  const FieldSettings comma_thousands = marks('.', ',');
  const FieldSettings european = marks(',', '.');
  const FieldSettings comma_only = marks(',', std::nullopt);
  const FieldSettings both_comma = marks(',', ',');
  const std::vector<FieldCase> cases = {
      {comma_thousands, "1,234", "int:1234"},
      {comma_thousands, "1,234.5", "float:1234.5"},
      {comma_thousands, " 1,000,000 ", "int:1000000"},
      {comma_thousands, "a,b", "text:'a,b'"},
      {european, "1.234,5", "float:1234.5"},
      {european, "3,25", "float:3.25"},
      {comma_only, "3,25", "float:3.25"},
      {comma_only, "3.25", "float:3.25"},
      {both_comma, "1,234", "int:1234"},
      {both_comma, ",5", "float:0.5"},
      // A removed separator does not reset the digit test: both go.
      {both_comma, "1,,2", "int:12"},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(field(c.raw, c.settings), c.expected) << c.raw;
}

TEST(CsvFieldParse, BooleanSetsComeAfterNumbers) {
  FieldSettings s;
  s.trues = {"yes", "1"};
  s.falses = {"no"};
  EXPECT_EQ(field("yes", s), "bool:True");
  EXPECT_EQ(field("no", s), "bool:False");
  EXPECT_EQ(field("1", s), "int:1");
  EXPECT_EQ(field("YES", s), "text:'YES'");
}

CsvColumnCells cells_of(std::vector<Scalar> values) {
  CsvColumnCells c;
  for (const Scalar& v : values) c.raw.push_back(v.is(ScalarTag::Utf8) ? v.as_utf8() : types::scalar_fmt(v));
  c.values = std::move(values);
  return c;
}

TEST(CsvFieldParse, PromotesIntegerColumnsWithMissingOrFloats) {
  std::vector<CsvColumnCells> cols;
  cols.push_back(cells_of({Scalar::int64(1), Scalar::null(types::NullKind::NaN), Scalar::int64(3)}));
  cols.push_back(cells_of({Scalar::int64(1), Scalar::float64(2.5)}));
  cols.push_back(cells_of({Scalar::int64(1), Scalar::int64(2)}));
  cols.push_back(cells_of({Scalar::int64(1), Scalar::null(types::NullKind::NaN), Scalar::utf8("x")}));
  promote_int_columns(cols);
  EXPECT_TRUE(cols[0].values[0].is(ScalarTag::Float64));
  EXPECT_EQ(cols[0].values[2].as_f64(), 3.0);
  EXPECT_TRUE(cols[1].values[0].is(ScalarTag::Float64));
  EXPECT_TRUE(cols[2].values[0].is(ScalarTag::Int64));
  EXPECT_TRUE(cols[3].values[0].is(ScalarTag::Int64));
}

TEST(CsvFieldParse, ColumnNaSetJoinsTheGlobalSet) {
  CsvReadOptions o;
  const CsvTextSet global = {"g"};
  EXPECT_FALSE(column_na_set(o, "a", global).has_value());
  o.na_values_by_column = std::map<std::string, std::vector<std::string>>{{"a", {"x", "y"}}};
  const auto set = column_na_set(o, "a", global);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->size(), 3u);
  EXPECT_TRUE(set->contains("g"));
  EXPECT_FALSE(column_na_set(o, "b", global).has_value());
}

TEST(CsvFieldParse, DtypeRequestHelpers) {
  CsvReadOptions o;
  EXPECT_FALSE(nullable_dtype_for(o, "a"));
  o.dtype = std::map<std::string, types::DType>{{"a", DTypeKind::Int64Nullable}, {"b", DTypeKind::Int64}};
  EXPECT_EQ(nullable_dtype_for(o, "a"), types::DType(DTypeKind::Int64Nullable));
  EXPECT_FALSE(nullable_dtype_for(o, "b"));

  const std::vector<Scalar> values = {Scalar::int64(7), Scalar::null(types::NullKind::NaN), Scalar::float64(1.5)};
  const std::vector<std::string> raw = {"007", "", "1.50"};
  const auto texts = raw_text_cells(values, raw);
  EXPECT_EQ(texts[0].as_utf8(), "007");
  EXPECT_TRUE(texts[1].is(ScalarTag::Null));
  EXPECT_EQ(texts[2].as_utf8(), "1.50");

  const auto as_text = cast_cells_to_dtype({Scalar::int64(7)}, DTypeKind::Utf8);
  EXPECT_EQ(as_text[0].as_utf8(), "7");
  EXPECT_THROW(cast_cells_to_dtype({Scalar::utf8("x")}, DTypeKind::Int64), qv::Error);
}

TEST(CsvFieldParse, PackedTextOffsets) {
  const PackedText p = pack_text_column({"ab", "", "c"});
  EXPECT_EQ(p.bytes, "abc");
  EXPECT_EQ(p.offsets, (std::vector<std::uint64_t>{0, 2, 2, 3}));
  const PackedText empty = pack_text_column({});
  EXPECT_EQ(empty.offsets, (std::vector<std::uint64_t>{0}));
}

columnar::Column build(std::vector<Scalar> values, const std::vector<std::string>& raw) {
  const PackedText p = pack_text_column(raw);
  return build_inferred_column(std::move(values), p.bytes, p.offsets);
}

TEST(CsvFieldParse, InferredColumnKeepsRawTextOfTextColumns) {
  const auto col = build({Scalar::int64(7), Scalar::utf8("x"), Scalar::null(types::NullKind::NaN),
                          Scalar::float64(1.5), Scalar::boolean(true)},
                         {"007", "x", "", "1.50", "TRUE"});
  EXPECT_TRUE(col.dtype().is(DTypeKind::Utf8));
  ASSERT_EQ(columnar::column_len(col), 5u);
  EXPECT_EQ(columnar::column_scalar_at(col, 0)->as_utf8(), "007");
  EXPECT_EQ(columnar::column_scalar_at(col, 1)->as_utf8(), "x");
  EXPECT_TRUE(columnar::column_scalar_at(col, 2)->is_missing());
  EXPECT_EQ(columnar::column_scalar_at(col, 3)->as_utf8(), "1.50");
  EXPECT_EQ(columnar::column_scalar_at(col, 4)->as_utf8(), "TRUE");
}

TEST(CsvFieldParse, InferredColumnTypes) {
  const auto all_missing = build({Scalar::null(types::NullKind::NaN), Scalar::null(types::NullKind::NaN)}, {"", ""});
  EXPECT_TRUE(all_missing.dtype().is(DTypeKind::Float64));
  EXPECT_EQ(columnar::column_len(all_missing), 2u);
  EXPECT_TRUE(std::isnan(columnar::column_scalar_at(all_missing, 0)->as_f64()));

  const auto no_rows = build({}, {});
  EXPECT_EQ(columnar::column_len(no_rows), 0u);

  const auto ints = build({Scalar::int64(1), Scalar::int64(2)}, {"01", "2"});
  EXPECT_TRUE(ints.dtype().is(DTypeKind::Int64));
  EXPECT_EQ(columnar::column_scalar_at(ints, 0)->as_int64(), 1);

  const auto bools = build({Scalar::boolean(true), Scalar::boolean(false)}, {"TRUE", "false"});
  EXPECT_TRUE(bools.dtype().is(DTypeKind::Bool));
}

TEST(CsvFieldParse, InferredColumnRefusesOffsetsThatDoNotFit) {
  EXPECT_THROW(build_inferred_column({Scalar::utf8("a"), Scalar::utf8("b")}, "ab", {0, 1}), qv::Panic);
  EXPECT_THROW(build_inferred_column({Scalar::utf8("a")}, "ab", {0, 5}), qv::Panic);
}

}  // namespace csv_field_parse_test_local
}  // namespace
}  // namespace qv::io
