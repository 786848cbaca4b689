#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/series.h"
#include "frame/select/column_membership.h"
#include "frame/select/isin_kernels.h"
#include "frame/select/membership.h"
#include "frame/select/needle_set.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace isin_kernels_test_local {

using testing::kInf;
using testing::kNaN;
using testing::text_buffer;
using types::Scalar;
using Flags = std::vector<std::uint8_t>;

constexpr double kTwo63 = 9223372036854775808.0;

Flags bytes_of(const Column& c) {
  const auto s = columnar::column_bool_slice(c);
  EXPECT_TRUE(s.has_value());
  return s ? Flags(s->begin(), s->end()) : Flags{};
}

// What the rule says of each row's own value.
Flags expected(const Column& column, const std::vector<Scalar>& needles) {
  const NeedleSet set = needle_set_from_scalars(needles);
  Flags out;
  for (const Scalar& v : columnar::column_values(column)) out.push_back(needle_set_contains(set, v) ? 1 : 0);
  return out;
}

std::vector<Scalar> ints_of(std::vector<std::int64_t> v) {
  std::vector<Scalar> out;
  for (auto x : v) out.push_back(Scalar::int64(x));
  return out;
}
std::vector<Scalar> floats_of(std::vector<double> v) {
  std::vector<Scalar> out;
  for (auto x : v) out.push_back(Scalar::float64(x));
  return out;
}

Column utf8_loose(const std::vector<std::string>& texts) {
  std::vector<Scalar> values;
  for (const auto& t : texts) values.push_back(Scalar::utf8(t));
  return columnar::column_from_scalars(std::move(values));
}

struct NamedColumn {
  std::string name;
  Column column;
};

std::vector<NamedColumn> fixture_columns() {
  const std::vector<std::int64_t> ints = {0, 1, 2, 3, -5, 100'000'000, INT64_MIN, INT64_MAX, 7, 2};
  std::vector<Scalar> with_missing = ints_of(ints);
  with_missing[3] = Scalar::null();
  with_missing[8] = Scalar::null();
  const std::vector<double> floats = {0.0, -0.0, 1.0, 2.0, 2.5, kNaN, kTwo63, -kInf, 3.0, 1.5, 17.0, 1e300};
  columnar::WordVec words{0};
  for (std::uint64_t i = 0; i < floats.size(); ++i) {
    if (i != 4 && i != 9) words[0] |= std::uint64_t{1} << i;
  }
  return {
      {"int64", columnar::column_from_i64_vec(ints)},
      {"int64 with missing", columnar::column_from_scalars(with_missing)},
      {"float64", columnar::column_from_f64_vec_nan_scan(floats)},
      {"float64 with missing",
       columnar::column_from_f64_vec_with_validity(floats, columnar::validity_from_words(words, floats.size()))},
      {"bool", columnar::column_from_bool_vec({1, 0, 1})},
      {"texts contiguous", text_buffer({"ab", "cd", "", "abcdefghijklmnopq", "é", "ab"})},
      {"texts same length", utf8_loose({"ab", "cd", "zz", "ab"})},
      {"texts of 16 bytes", utf8_loose({"abcdefghijklmnop", "abcdefghijklmnoq"})},
      {"texts mixed lengths", utf8_loose({"ab", "c", "abc", ""})},
      {"datetimes", columnar::column_from_scalars({Scalar::datetime64(5), Scalar::datetime64(types::kNaT),
                                                   Scalar::datetime64(6)})},
      {"objects", testing::objects({Scalar::utf8("ab"), Scalar::int64(2), Scalar::null(), Scalar::float64(1.0)})},
  };
}

std::vector<std::vector<Scalar>> fixture_needles() {
  std::vector<std::vector<Scalar>> lists = {
      {},
      ints_of({1, 2, 3}),
      ints_of({0, 100'000'000}),  // too wide for the dense table
      ints_of({INT64_MIN, INT64_MAX, 7}),
      floats_of({1.5, 2.5}),
      floats_of({-0.0, kNaN}),
      {Scalar::int64(2), Scalar::float64(2.5)},
      {Scalar::boolean(true), Scalar::null()},
      {Scalar::utf8("ab"), Scalar::utf8("zz"), Scalar::utf8("abcdefghijklmnop"), Scalar::utf8("")},
      {Scalar::datetime64(types::kNaT), Scalar::datetime64(6)},
      {Scalar::null(types::NullKind::NaN)},
  };
  std::vector<double> many;
  for (int k = 0; k < 17; ++k) many.push_back(static_cast<double>(k) * 1.5 - 3.0);
  lists.push_back(floats_of(many));
  return lists;
}

// Every column against every needle list: the column test and the Series test give
// what the rule gives for each row's value.
TEST(IsinKernels, AllPathsAgreeWithTheRule) {
  const auto lists = fixture_needles();
  for (const NamedColumn& c : fixture_columns()) {
    for (std::size_t k = 0; k < lists.size(); ++k) {
      const Flags want = expected(c.column, lists[k]);
      const NeedleSet set = needle_set_from_scalars(lists[k]);
      const auto dense = dense_int64_needles(lists[k]);
      EXPECT_EQ(bytes_of(column_isin(c.column, set, dense ? &*dense : nullptr)), want) << c.name << " list " << k;
      const Series s = series_new_named_str("s", index::default_range_index(static_cast<std::int64_t>(want.size())),
                                            c.column);
      EXPECT_EQ(bytes_of(series_isin(s, lists[k]).values), want) << c.name << " list " << k;
    }
  }
}

// The fixture holds the storage forms each route needs, so the test above covers them.
TEST(IsinKernels, FixtureReachesEveryRoute) {
  const auto cols = fixture_columns();
  EXPECT_TRUE(columnar::column_i64_slice(cols[0].column).has_value());
  EXPECT_TRUE(columnar::column_i64_with_validity(cols[1].column).has_value());
  EXPECT_FALSE(columnar::column_i64_slice(cols[1].column).has_value());
  EXPECT_TRUE(columnar::column_f64_with_validity(cols[2].column).has_value());
  EXPECT_TRUE(columnar::column_f64_with_validity(cols[3].column).has_value());
  EXPECT_TRUE(columnar::column_utf8_view(cols[5].column).has_value());
  for (std::size_t k : {6u, 7u, 8u}) {
    EXPECT_FALSE(columnar::column_utf8_view(cols[k].column).has_value()) << cols[k].name;
    EXPECT_TRUE(column_is_all_text(cols[k].column)) << cols[k].name;
  }
}

// Each float kernel on its own, against the rule, whatever route column_isin picks.
TEST(IsinKernels, FloatKernelsAgree) {
  const Column column = fixture_columns()[3].column;
  const auto view = columnar::column_f64_with_validity(column);
  ASSERT_TRUE(view.has_value());
  for (const auto& needles : fixture_needles()) {
    const NeedleSet set = needle_set_from_scalars(needles);
    if (!set.int64.empty() || !set.bools.empty()) continue;  // the typed kernels know floats only
    const Flags want = expected(column, needles);
    Flags out(want.size());
    isin_float64_rows_general(view->values, *view->validity, set, column, out);
    EXPECT_EQ(out, want);
    isin_float64_rows_hashed(view->values, *view->validity, set, column, out);
    EXPECT_EQ(out, want);
    if (set.float64.size() <= kLinearFloatNeedles) {
      const std::vector<std::uint64_t> patterns(set.float64.begin(), set.float64.end());
      isin_float64_rows_linear(view->values, *view->validity, patterns, set, column, out);
      EXPECT_EQ(out, want);
    }
  }
}

TEST(IsinKernels, IntegerTables) {
  // The smallest int64 against a table starting at 0: no overflow in the difference.
  const auto dense = dense_int64_needles(ints_of({0, 1, 2}));
  ASSERT_TRUE(dense.has_value());
  Flags out(4);
  isin_dense_int64_rows(std::vector<std::int64_t>{INT64_MIN, 0, 2, 3}, *dense, out);
  EXPECT_EQ(out, (Flags{0, 1, 1, 0}));

  // Keys that share slots still probe to the end of their run; repeats collapse.
  std::vector<std::int64_t> needles;
  for (std::int64_t k = 0; k < 1000; ++k) needles.push_back(k * 1'000'003);
  needles.push_back(0);
  const KeyTable table = int64_needle_table(needles);
  EXPECT_GE(table.capacity() * 3, needles.size() * 4);
  EXPECT_EQ(table.capacity(), key_table_slots(4 * needles.size()));
  EXPECT_EQ(int64_needle_table(std::vector<std::int64_t>{}).capacity(), 8u);
  EXPECT_EQ(int64_needle_table(std::vector<std::int64_t>(7, 1)).capacity(), key_table_slots(28));
  for (std::int64_t k = 0; k < 1000; ++k) {
    EXPECT_TRUE(int64_table_probe(table, k * 1'000'003));
    EXPECT_FALSE(int64_table_probe(table, k * 1'000'003 + 1));
  }
  EXPECT_FALSE(int64_table_probe(table, INT64_MIN));
}

TEST(IsinKernels, ShortTextKeys) {
  EXPECT_EQ(short_text_key("a"), 0x61u);
  EXPECT_EQ(short_text_key("ab"), 0x6162u);
  // The first byte is the most significant, so the order of bytes matters.
  EXPECT_NE(short_text_key("ab"), short_text_key("ba"));
  EXPECT_EQ(static_cast<std::uint64_t>(short_text_key("abcdefghijklmnop") >> 120), 0x61u);
}

}  // namespace isin_kernels_test_local
}  // namespace
}  // namespace qv::frame
