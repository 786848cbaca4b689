#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "index/index_build.h"
#include "io/io_error.h"
#include "io/read_frame_helpers.h"
#include "types/error.h"

#include "io_frame_text.h"

namespace qv::io {
namespace {

using types::IndexLabel;
using types::Scalar;

TEST(ReadFrameHelpers, DefaultNaTexts) {
  const std::vector<std::string> na = {"",     "#N/A", "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN",
                                       "-nan", "1.#IND", "1.#QNAN", "<NA>", "N/A",     "NA",       "NULL",
                                       "NaN",  "None", "n/a",      "nan",  "null"};
  ASSERT_EQ(na.size(), 19u);
  for (const auto& t : na) EXPECT_TRUE(is_default_na_text(t)) << t;
  // Exact bytes: no trimming, exact case.
  for (const char* t : {" NA", "NA ", "na", "Nan", "NONE", "Null", "-NAN", "1.#qnan", "#N/A  N/A", "n", "NAN"}) {
    EXPECT_FALSE(is_default_na_text(t)) << t;
  }
}

using test_text::scalar_text;

TEST(ReadFrameHelpers, DefaultFieldScalar) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "NaN"},
      {"NA", "NaN"},
      {"-1.#QNAN", "NaN"},
      {" NA", "text:' NA'"},
      {"5", "int:5"},
      {"+5", "int:5"},
      {" -7 ", "int:-7"},
      {"9223372036854775807", "int:9223372036854775807"},
      {"9223372036854775808", "float:9.223372036854776e+18"},
      {"1e5", "float:100000"},
      {"1.5", "float:1.5"},
      {".5", "float:0.5"},
      {"+2.5e2", "float:250"},
      {"1e", "text:'1e'"},
      {"1e400", "text:'1e400'"},
      {"1e000000000000000001", "text:'1e000000000000000001'"},
      {"1e-400", "float:0"},
      {"inf", "float:inf"},
      {"-Infinity", "float:-inf"},
      {"+inf", "float:inf"},
      {" inf", "text:' inf'"},
      {"NAN", "text:'NAN'"},
      {"--5", "text:'--5'"},
      {"+-5", "text:'+-5'"},
      {"0x10", "text:'0x10'"},
      {"TRUE", "bool:True"},
      {"False", "bool:False"},
      {" true", "text:' true'"},
      {"abc", "text:'abc'"},
      {" ", "text:' '"},
  };
  for (const auto& [field, expected] : cases) EXPECT_EQ(scalar_text(default_csv_field_scalar(field)), expected) << field;
}

TEST(ReadFrameHelpers, HeaderNamesAndDedupe) {
  const std::vector<std::pair<std::vector<std::string_view>, std::vector<std::string>>> cases = {
      {{"a", "a", "a"}, {"a", "a.1", "a.2"}},
      {{"x", "", "y", ""}, {"x", "Unnamed: 1", "y", "Unnamed: 3"}},
      {{"a", "a", "a.1"}, {"a", "a.2", "a.1"}},  // a produced name never takes a given one
      {{"a", "a.1", "a", "a"}, {"a", "a.1", "a.2", "a.3"}},
      {{"b", "a", "b", "a"}, {"b", "a", "b.1", "a.1"}},
      {{}, {}},
  };
  for (const auto& [fields, expected] : cases) EXPECT_EQ(header_column_names(fields), expected);
}

TEST(ReadFrameHelpers, NameChecks) {
  EXPECT_NO_THROW(check_usecols_present({"a", "b"}, {"b", "a", "b"}));
  try {
    check_usecols_present({"a", "b"}, {"zz", "a", "c"});
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::UsecolsMissing);
    EXPECT_EQ(e.message(), "usecols contains missing columns: [\"zz\", \"c\"]");
  }
  EXPECT_NO_THROW(check_duplicate_names({"a", "b"}));
  try {
    check_duplicate_names({"a", "b", "c", "b", "a"});
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::DuplicateColumnName);
    EXPECT_EQ(e.message(), "duplicate column name 'b'");
  }
}

TEST(ReadFrameHelpers, ValueToIndexLabel) {
  auto text_of = [](const Scalar& s) {
    const IndexLabel l = csv_value_to_index_label(s);
    EXPECT_EQ(l.kind(), types::IndexLabelKind::Utf8);
    return l.is(types::IndexLabelKind::Utf8) ? l.as_utf8() : std::string();
  };
  EXPECT_EQ(text_of(Scalar::float64(1.0)), "1");
  EXPECT_EQ(text_of(Scalar::float64(2.5)), "2.5");
  EXPECT_EQ(text_of(Scalar::float64(1e-5)), "0.00001");
  EXPECT_EQ(text_of(Scalar::float64(1e17)), "100000000000000000");
  EXPECT_EQ(text_of(Scalar::float64(std::nan(""))), "NaN");
  EXPECT_EQ(text_of(Scalar::float64(-std::numeric_limits<double>::infinity())), "-inf");
  EXPECT_EQ(text_of(Scalar::boolean(true)), "True");
  EXPECT_EQ(text_of(Scalar::boolean(false)), "False");
  EXPECT_EQ(text_of(Scalar::utf8("x")), "x");
  EXPECT_EQ(text_of(Scalar::timedelta64(types::kNaT)), "<NaT>");
  EXPECT_EQ(text_of(Scalar::datetime64(types::kNaT)), "<NaT>");
  EXPECT_EQ(text_of(Scalar::datetime64(86'400'000'000'000)), "1970-01-02 00:00:00");
  EXPECT_EQ(text_of(Scalar::timedelta64(86'400'000'000'000)), "1 days 00:00:00");

  const IndexLabel i = csv_value_to_index_label(Scalar::int64(-3));
  ASSERT_TRUE(i.is(types::IndexLabelKind::Int64));
  EXPECT_EQ(i.as_int64(), -3);
  const IndexLabel n = csv_value_to_index_label(Scalar::null(types::NullKind::NaN));
  ASSERT_TRUE(n.is(types::IndexLabelKind::Null));
  EXPECT_EQ(n.null_kind(), types::NullKind::NaN);
}

TEST(ReadFrameHelpers, IndexFromLabelsOrRange) {
  EXPECT_EQ(index::index_len(index_from_labels_or_range(std::nullopt, 3)), 3u);
  const auto labelled = index_from_labels_or_range(std::vector<IndexLabel>{IndexLabel::utf8("x")}, 9);
  ASSERT_EQ(index::index_len(labelled), 1u);
  EXPECT_EQ(labelled.labels().label_at(0).as_utf8(), "x");
  try {
    index_from_labels_or_range(std::nullopt, std::uint64_t{1} << 63);
    FAIL();
  } catch (const qv::Panic& p) {
    EXPECT_NE(std::string(p.what()).find("CSV row count must be non-negative"), std::string::npos);
  }
}

TEST(ReadFrameHelpers, AssembleFrames) {
  frame::ColumnMap columns;
  columns.emplace("b", columnar::column_from_scalars({Scalar::int64(1), Scalar::int64(2)}));
  columns.emplace("a", columnar::column_from_scalars({Scalar::utf8("x"), Scalar::utf8("y")}));
  const frame::DataFrame df = assemble_read_frame(index::default_range_index(2), columns, {"b", "a"});
  EXPECT_EQ(frame::frame_column_names_owned(df), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(index::index_len(df.index), 2u);

  try {
    assemble_read_frame(index::default_range_index(3), columns, {"b", "a"});
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Frame);
    EXPECT_EQ(e.message(), "index length (3) does not match column length (2)");
  }

  const frame::DataFrame empty = assemble_empty_frame(index::default_range_index(4));
  EXPECT_EQ(index::index_len(empty.index), 4u);
  EXPECT_TRUE(frame::frame_column_names_owned(empty).empty());
}

}  // namespace
}  // namespace qv::io
