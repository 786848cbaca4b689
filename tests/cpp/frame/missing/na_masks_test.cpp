#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/missing/na_masks.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace na_masks_test_local {

using columnar::ValidityMask;
using testing::kInf;
using testing::kNaN;
using types::Scalar;

std::string bits(const std::vector<std::uint8_t>& flags) {
  std::string out;
  for (std::uint8_t f : flags) out += f == 1 ? '1' : (f == 0 ? '0' : '?');
  return out;
}

// The expected flags of a mask built bit by bit.
std::string expected(const std::vector<bool>& valid, bool want_valid) {
  std::string out;
  for (bool v : valid) out += v == want_valid ? '1' : '0';
  return out;
}

ValidityMask mask_of(const std::vector<bool>& valid) {
  ValidityMask m = columnar::validity_new_all_valid(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) columnar::validity_set(m, i, valid[i]);
  return m;
}

// Words expanded a byte at a time: every bit position of several words, a partial last
// word, both polarities, and the run-list form.
TEST(NaMasks, ValidityToFlagsAcrossWordsAndForms) {
  std::vector<bool> valid(150);
  for (std::size_t i = 0; i < valid.size(); ++i) valid[i] = (i * 7 + i / 3) % 5 != 0;
  valid[63] = false;
  valid[64] = false;
  valid[149] = false;
  const ValidityMask words = mask_of(valid);
  for (bool want : {false, true}) {
    EXPECT_EQ(bits(validity_to_flags(words, valid.size(), want)), expected(valid, want)) << want;
  }
  auto runs = std::make_shared<columnar::NullRunList>(columnar::NullRunList{{2, 3}, {70, 1}});
  const ValidityMask run_mask = columnar::validity_with_runs(runs, 80);
  std::vector<bool> run_valid(80, true);
  for (std::size_t i : {2, 3, 4, 70}) run_valid[i] = false;
  EXPECT_EQ(bits(validity_to_flags(run_mask, 80, false)), expected(run_valid, false));
  EXPECT_EQ(bits(validity_to_flags(columnar::validity_new_all_valid(5), 5, false)), "00000");
  EXPECT_EQ(bits(validity_to_flags(columnar::validity_new_all_valid(5), 5, true)), "11111");
  EXPECT_EQ(bits(validity_to_flags(columnar::validity_new_all_invalid(3), 3, false)), "111");
  // Flags stop where the words end.
  EXPECT_EQ(validity_to_flags(mask_of({true, false}), 200, true).size(), 64U);
  EXPECT_TRUE(validity_to_flags(columnar::validity_new_all_valid(0), 0, false).empty());
}

// A set bit over a value that is missing by itself still marks the row missing;
// infinities, false and the empty text are present.
TEST(NaMasks, ValuesMissingBehindSetBits) {
  const std::int64_t nat = types::kNaT;
  struct Case {
    const char* what;
    Column column;
    const char* isna;
  };
  const std::vector<Case> cases = {
      {"f64 all-valid buffer with NaN", columnar::column_from_f64_values({1.0, kNaN, kInf, -kInf}), "0100"},
      {"f64 scanned", columnar::column_from_f64_vec({kNaN, 2.0, kInf}), "100"},
      {"f64 mask and NaN", columnar::column_from_f64_vec_with_validity({1.0, kNaN, 3.0}, mask_of({false, true, true})),
       "110"},
      {"datetime NaT", columnar::column_from_datetime_vec({0, nat, 5}), "010"},
      {"timedelta NaT and mask",
       columnar::column_from_timedelta_vec_with_validity({nat, 1, 2}, mask_of({true, true, false})), "101"},
      {"categorical code -1",
       columnar::column_from_codes_and_categories({0, -1, 1}, columnar::CategoricalMeta{{Scalar::utf8("x"),
                                                                                          Scalar::utf8("y")}}),
       "010"},
      {"objects", testing::objects({Scalar::utf8(""), Scalar::null(), Scalar::boolean(false),
                                    Scalar::null(types::NullKind::NaT), Scalar::float64(kNaN)}),
       "01011"},
      {"ints", columnar::column_new(types::DType(types::DTypeKind::Int64Nullable),
                                    {Scalar::int64(1), Scalar::null(), Scalar::int64(3)}),
       "010"},
      {"text", testing::text_buffer({"", "a"}), "00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(column_na_flags(c.column, false)), c.isna) << c.what;
    std::string notna = c.isna;
    for (char& ch : notna) ch = ch == '1' ? '0' : '1';
    EXPECT_EQ(bits(column_na_flags(c.column, true)), notna) << c.what;
  }
}

TEST(NaMasks, SeriesAndFrameMasksKeepLabels) {
  Series s = series_new_named_str("v", index::default_range_index(3),
                                  columnar::column_from_f64_values({kNaN, 1.0, kInf}));
  const Series na = series_isna(s);
  EXPECT_EQ(na.values.dtype().kind(), types::DTypeKind::Bool);
  EXPECT_TRUE(columnar::validity_all_valid(na.values.validity()));
  EXPECT_EQ(testing::values_of(na), "True,False,False");
  EXPECT_EQ(testing::values_of(series_notna(s)), "False,True,True");
  EXPECT_EQ(testing::labels_of(na), "0,1,2");
  EXPECT_TRUE(index::label_name_eq(na.name, s.name));

  const DataFrame f = testing::frame_of({{"a", columnar::column_from_datetime_vec({types::kNaT, 1, 2})},
                                         {"a", testing::ints({1, 2, 3})},
                                         {"b", testing::objects({Scalar::utf8("x"), Scalar::null(), Scalar::utf8("z")})}});
  const DataFrame m = frame_isna(f);
  EXPECT_EQ(testing::names_of(m), (std::vector<std::string>{"a", "a", "b"}));
  std::vector<std::string> cols;
  for (std::uint64_t j = 0; j < 3; ++j) {
    std::string col;
    for (const Scalar& v : columnar::column_values(*frame_column_at(m, j))) col += v.as_bool() ? '1' : '0';
    cols.push_back(col);
  }
  EXPECT_EQ(testing::joined(cols), "100,000,010");
  EXPECT_EQ(frame_shape(frame_notna(f)), frame_shape(f));
}

}  // namespace na_masks_test_local
}  // namespace
}  // namespace qv::frame
