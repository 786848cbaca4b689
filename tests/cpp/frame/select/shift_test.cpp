#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "columnar/cast/narrow_cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/select/shift.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "types/scalar_display.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace shift_test_local {

using types::DTypeKind;
using types::Scalar;

Series over_range(Column values) {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return series_new_named("s", index::default_range_index(n), std::move(values));
}

// Display texts of the values, missing ones as their missing text.
std::vector<std::string> texts_of(const Column& column) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(column)) out.push_back(types::scalar_fmt(v));
  return out;
}

// Float64 values whose `valid` flags set the validity bitmap.
Column masked_floats(std::vector<double> values, const std::vector<bool>& valid) {
  columnar::WordVec words(columnar::word_count_for(values.size()), 0);
  for (std::uint64_t i = 0; i < valid.size(); ++i) {
    if (valid[i]) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  const std::uint64_t n = values.size();
  return columnar::column_from_f64_vec_with_validity(std::move(values),
                                                    columnar::validity_from_words(std::move(words), n));
}

bool bit(const columnar::WordVec& w, std::uint64_t i) { return ((w[i >> 6] >> (i & 63)) & 1) != 0; }

}  // namespace shift_test_local

namespace stl = shift_test_local;
using testing::ints;
using types::DTypeKind;
using types::Scalar;

TEST(SeriesShift, IntegersWidenOnlyWhenRowsAreVacated) {
  const Series s = stl::over_range(ints({1, 2, 3}));
  struct Case {
    std::int64_t periods;
    DTypeKind kind;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {0, DTypeKind::Int64, {"1", "2", "3"}},
      {1, DTypeKind::Float64, {"NaN", "1", "2"}},
      {-1, DTypeKind::Float64, {"2", "3", "NaN"}},
      {5, DTypeKind::Float64, {"NaN", "NaN", "NaN"}},
      {std::numeric_limits<std::int64_t>::min(), DTypeKind::Float64, {"NaN", "NaN", "NaN"}},
  };
  for (const Case& c : cases) {
    const Series out = series_shift(s, c.periods);
    EXPECT_EQ(out.values.dtype().kind(), c.kind) << c.periods;
    EXPECT_EQ(stl::texts_of(out.values), c.values) << c.periods;
    EXPECT_EQ(out.name.text, "s");
    EXPECT_EQ(index::index_len(out.index), 3u);
  }
  // The source is untouched.
  EXPECT_EQ(stl::texts_of(s.values), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(SeriesShift, FillsKeepOrWidenTheDtype) {
  const Series i = stl::over_range(ints({1, 2, 3}));
  const Series filled = shift_with_fill(i, 1, Scalar::int64(0));
  EXPECT_EQ(filled.values.dtype().kind(), DTypeKind::Int64);
  EXPECT_EQ(stl::texts_of(filled.values), (std::vector<std::string>{"0", "1", "2"}));

  const Series f = stl::over_range(columnar::column_from_f64_vec({1.5, 2.5, 3.5}));
  const Series nine = shift_with_fill(f, -2, Scalar::float64(9.0));
  EXPECT_FALSE(columnar::column_has_nulls(nine.values));
  EXPECT_EQ(stl::texts_of(nine.values), (std::vector<std::string>{"3.5", "9", "9"}));
  const Series up = series_shift(f, -1);
  EXPECT_EQ(stl::texts_of(up.values), (std::vector<std::string>{"2.5", "3.5", "NaN"}));
  EXPECT_TRUE(columnar::column_has_nulls(up.values));

  // A fill the float paths cannot hold goes through the values.
  const Series text_fill = shift_with_fill(i, 1, Scalar::utf8("x"));
  EXPECT_EQ(stl::texts_of(text_fill.values), (std::vector<std::string>{"x", "1", "2"}));
}

TEST(SeriesShift, MissingRowsMoveWithTheirValues) {
  const Series s = stl::over_range(stl::masked_floats({1.0, 0.0, 3.0, 4.0}, {true, false, true, true}));
  const Series down = series_shift(s, 1);
  EXPECT_EQ(stl::texts_of(down.values), (std::vector<std::string>{"NaN", "1", "NaN", "3"}));
  const Series filled = shift_with_fill(s, -1, Scalar::float64(7.0));
  EXPECT_EQ(stl::texts_of(filled.values), (std::vector<std::string>{"NaN", "3", "4", "7"}));
  const Series int_fill = shift_with_fill(s, 2, Scalar::int64(5));
  EXPECT_EQ(stl::texts_of(int_fill.values), (std::vector<std::string>{"5", "5", "1", "NaN"}));
}

TEST(SeriesShift, EmptySeriesAndTimeAndTextValues) {
  const Series empty_bool = stl::over_range(columnar::column_from_bool_vec({}));
  EXPECT_EQ(series_shift(empty_bool, 1).values.dtype().kind(), DTypeKind::Utf8);
  EXPECT_EQ(series_shift(empty_bool, 0).values.dtype().kind(), DTypeKind::Bool);
  const Series empty_int = stl::over_range(ints({}));
  EXPECT_EQ(series_shift(empty_int, 1).values.dtype().kind(), DTypeKind::Float64);
  EXPECT_EQ(series_shift(empty_int, 0).values.dtype().kind(), DTypeKind::Int64);

  const Series text =
      stl::over_range(columnar::column_from_scalars({Scalar::utf8("a"), Scalar::utf8("b"), Scalar::utf8("c")}));
  const Series shifted_text = series_shift(text, 1);
  EXPECT_EQ(shifted_text.values.dtype().kind(), DTypeKind::Utf8);
  const Scalar first = columnar::column_values(shifted_text.values)[0];
  EXPECT_TRUE(first.is(types::ScalarTag::Null));
  EXPECT_EQ(first.null_kind(), types::NullKind::Null);

  const std::int64_t hour = 3'600'000'000'000;
  Column stamps = columnar::column_new(types::DType::datetime64("Europe/Paris"),
                                       {Scalar::datetime64(hour), Scalar::datetime64(2 * hour)});
  const Series zoned = series_shift(stl::over_range(std::move(stamps)), 1);
  EXPECT_EQ(zoned.values.dtype(), types::DType::datetime64("Europe/Paris"));
  EXPECT_TRUE(columnar::column_values(zoned.values)[0].is_missing());
  EXPECT_EQ(columnar::column_values(zoned.values)[1].as_datetime_ns(), hour);
}

TEST(SeriesShift, NarrowStorageComesBackWhenEveryValueFits) {
  const Series int8 = stl::over_range(columnar::column_cast_narrow(ints({1, 2, 3}), types::NarrowWidth::Int8, false));
  const Series zero_filled = shift_with_fill(int8, 1, Scalar::int64(0));
  EXPECT_EQ(zero_filled.values.narrow_width(), types::NarrowWidth::Int8);
  EXPECT_EQ(stl::texts_of(zero_filled.values), (std::vector<std::string>{"0", "1", "2"}));
  // 300 does not fit an int8, and NaN no integer width: the carrier stays.
  EXPECT_FALSE(shift_with_fill(int8, 1, Scalar::int64(300)).values.narrow_width().has_value());
  const Series widened = series_shift(int8, 1);
  EXPECT_EQ(widened.values.dtype().kind(), DTypeKind::Float64);
  EXPECT_FALSE(widened.values.narrow_width().has_value());

  const Series f32 = stl::over_range(
      columnar::column_cast_narrow(columnar::column_from_f64_vec({0.5, 1.5}), types::NarrowWidth::Float32, false));
  const Series f32_shifted = series_shift(f32, 1);
  EXPECT_EQ(f32_shifted.values.narrow_width(), types::NarrowWidth::Float32);
  EXPECT_EQ(stl::texts_of(f32_shifted.values), (std::vector<std::string>{"NaN", "0.5"}));
}

TEST(SeriesShift, ValidityBitmapShiftMatchesBitByBit) {
  std::mt19937_64 rng(7);
  for (std::uint64_t len : {0u, 1u, 63u, 64u, 65u, 130u, 200u}) {
    columnar::WordVec words(columnar::word_count_for(len));
    for (auto& w : words) w = rng();
    if (len % 64 != 0) {
      words.back() &= columnar::low_bits_mask(len % 64);
    }
    for (std::int64_t p : {0, 1, -1, 63, -63, 64, -64, 65, -65, 129, -129, 500, -500}) {
      const columnar::WordVec out = shift_validity_bitmap(words, len, p);
      ASSERT_EQ(out.size(), words.size());
      for (std::uint64_t i = 0; i < len; ++i) {
        const std::int64_t src = static_cast<std::int64_t>(i) - p;
        const bool want = src >= 0 && src < static_cast<std::int64_t>(len) && stl::bit(words, src);
        ASSERT_EQ(stl::bit(out, i), want) << "len " << len << " periods " << p << " bit " << i;
      }
      if (len % 64 != 0) {
        EXPECT_EQ(out.back() & ~columnar::low_bits_mask(len % 64), 0u);
      }
    }
  }
}

TEST(FrameShift, WorkersAndSerialGiveTheSameFrame) {
  for (std::uint64_t rows : {65535u, 65536u}) {
    std::vector<std::int64_t> a(rows);
    std::vector<double> b(rows);
    std::vector<bool> valid(rows);
    for (std::uint64_t i = 0; i < rows; ++i) {
      a[i] = static_cast<std::int64_t>(i);
      b[i] = 0.5 * static_cast<double>(i);
      valid[i] = i % 3 != 0;
    }
    const DataFrame frame =
        testing::frame_of({{"a", ints(a)}, {"b", stl::masked_floats(b, valid)}});
    columnar::test_hooks::set_worker_count(4);
    const std::uint64_t before = columnar::test_hooks::thread_starts();
    const DataFrame parallel = frame_shift(frame, 2);
    const DataFrame filled = frame_shift_with_fill(frame, -3, Scalar::int64(-1));
    const bool ran_on_workers = columnar::test_hooks::thread_starts() > before;
    columnar::test_hooks::set_worker_count(1);
    const DataFrame serial = frame_shift(frame, 2);
    const DataFrame serial_filled = frame_shift_with_fill(frame, -3, Scalar::int64(-1));
    columnar::test_hooks::set_worker_count(0);
    EXPECT_EQ(ran_on_workers, rows == 65536u);
    for (std::uint64_t j = 0; j < 2; ++j) {
      const Column& p = *frame_column_at(parallel, j);
      const Column& s = *frame_column_at(serial, j);
      EXPECT_EQ(p.dtype(), s.dtype());
      EXPECT_EQ(stl::texts_of(p), stl::texts_of(s));
      EXPECT_EQ(stl::texts_of(*frame_column_at(filled, j)), stl::texts_of(*frame_column_at(serial_filled, j)));
    }
    // Column a widens; b keeps its missing rows two rows further on.
    EXPECT_EQ(frame_column_at(parallel, 0)->dtype().kind(), DTypeKind::Float64);
    const auto b_out = stl::texts_of(*frame_column_at(parallel, 1));
    EXPECT_EQ(b_out[0], "NaN");
    EXPECT_EQ(b_out[2], "NaN");  // source row 0 is missing
    EXPECT_EQ(b_out[3], "0.5");
    EXPECT_EQ(stl::texts_of(*frame_column_at(filled, 0)).back(), "-1");
    EXPECT_EQ(testing::names_of(parallel), (std::vector<std::string>{"a", "b"}));
  }
}

TEST(FrameShift, EmptyIndexGivesACopy) {
  const DataFrame frame = testing::frame_of({{"a", ints({})}});
  const DataFrame out = frame_shift(frame, 3);
  EXPECT_EQ(frame_column_at(out, 0)->dtype().kind(), DTypeKind::Int64);
}

}  // namespace
}  // namespace qv::frame
