#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/typed_column_views.h"
#include "parallel_test_support.h"
#include "types/error.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::columnar::testing::panic_text;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kInf;
using qv::columnar::testing::kNaN;
using qv::columnar::testing::kMax;
using qv::columnar::testing::kMin;

Column f64_buffer_column(std::vector<double> v) {
  const std::uint64_t n = v.size();
  return Column(DType(DTypeKind::Float64), f64_buffer_storage(share_vec(std::move(v)), FiniteHint::Unknown),
                validity_new_all_valid(n));
}

// A Float64 column of Scalars without a typed form.
Column float_scalars_column(std::vector<Scalar> values) {
  const std::uint64_t n = values.size();
  return Column(DType(DTypeKind::Float64), materialized_scalars_storage(std::move(values)), validity_new_all_valid(n));
}

std::vector<double> read_f64(const Column& c) {
  auto s = column_f64_slice(c);
  EXPECT_TRUE(s.has_value());
  return s ? std::vector<double>(s->begin(), s->end()) : std::vector<double>{};
}

// ---- column_f64_finite_view ----

TEST(TypedColumnViews, FiniteViewOfAPlainBuffer) {
  Column c = f64_buffer_column({1.0, 2.0, kInf, 4.0});
  const auto* data = c.storage().get_if<F64Buffer>()->data.get();
  // The infinity at position 2 is outside the first two values.
  auto two = column_f64_finite_view(c, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->buffer.get(), data);
  EXPECT_EQ(two->offset, 0u);
  EXPECT_FALSE(column_f64_finite_view(c, 3));
  EXPECT_FALSE(column_f64_finite_view(c, 4));  // exactly n: the buffer's finite flag decides
  EXPECT_FALSE(column_f64_finite_view(c, 5));  // fewer values than asked

  Column finite = f64_buffer_column({1.0, -2.0});
  ASSERT_TRUE(column_f64_finite_view(finite, 2));
  // The flag was computed once and kept.
  const auto* flag = finite.storage().get_if<F64Buffer>()->finite.get();
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(*flag);
}

TEST(TypedColumnViews, FiniteViewOfChunksWindowsAndCaches) {
  auto a = share_vec(std::vector<double>{1, 2, 3});
  auto b = share_vec(std::vector<double>{4, 5});
  Column chunks = column_from_f64_chunks({{a, 1, 2}, {b, 0, 2}}, 4);
  auto v = column_f64_finite_view(chunks, 4);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v->buffer, (std::vector<double>{2, 3, 4, 5}));
  EXPECT_EQ(v->buffer.get(), column_f64_finite_view(chunks, 4)->buffer.get());  // one copy, kept
  EXPECT_FALSE(column_f64_finite_view(chunks, 3));
  auto bad = share_vec(std::vector<double>{1, kNaN});
  EXPECT_FALSE(column_f64_finite_view(column_from_f64_chunks({{a, 0, 3}, {bad, 0, 2}}, 5), 5));

  auto data = share_vec(std::vector<double>{9, 1, 2, 3, kInf});
  Column window(DType(DTypeKind::Float64), f64_window_storage(data, 1, 3, FiniteHint::Unknown),
                validity_new_all_valid(3));
  auto w = column_f64_finite_view(window, 3);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->buffer.get(), data.get());
  EXPECT_EQ(w->offset, 1u);
  EXPECT_FALSE(column_f64_finite_view(window, 2));
  Column with_inf(DType(DTypeKind::Float64), f64_window_storage(data, 2, 3, FiniteHint::Unknown),
                  validity_new_all_valid(3));
  EXPECT_FALSE(column_f64_finite_view(with_inf, 3));
  Column outside(DType(DTypeKind::Float64), f64_window_storage(data, 3, 3, FiniteHint::Unknown),
                 validity_new_all_valid(3));
  EXPECT_FALSE(column_f64_finite_view(outside, 3));

  // A materialised column answers through its dense cache.
  ColumnParts parts;
  parts.dtype = DType(DTypeKind::Float64);
  parts.storage = materialized_scalars_storage({Scalar::float64(1), Scalar::float64(2), Scalar::float64(kInf)});
  parts.validity = validity_new_all_valid(3);
  parts.dense_cache = std::make_shared<DenseCache>(DenseCache::of_f64(share_vec(std::vector<double>{1, 2, kInf})));
  Column cached(std::move(parts));
  ASSERT_TRUE(column_f64_finite_view(cached, 2));
  EXPECT_EQ(column_f64_finite_view(cached, 2)->buffer.get(), cached.dense_cache()->f64.get());
  EXPECT_FALSE(column_f64_finite_view(cached, 3));
}

TEST(TypedColumnViews, FiniteViewDeclinesOtherColumns) {
  EXPECT_FALSE(column_f64_finite_view(column_from_f64_vec({1.0, kNaN}), 1));  // a missing row
  EXPECT_FALSE(column_f64_finite_view(column_from_i64_vec({1, 2}), 2));
  EXPECT_FALSE(column_f64_finite_view(float_scalars_column({Scalar::float64(1)}), 1));
}

// ---- values and buffers with validity ----

TEST(TypedColumnViews, ValuesAndBufferWithValidity) {
  Column coded = column_from_f64_vec({1.0, kNaN, 3.0});
  auto v = column_f64_values_with_validity(coded);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->values.size(), 3u);
  EXPECT_TRUE(std::isnan(v->values[1]));
  EXPECT_EQ(v->validity, &coded.validity());
  auto b = column_f64_buffer_with_validity(coded);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->buffer.get(), coded.storage().get_if<F64Buffer>()->data.get());
  EXPECT_EQ(b->values.data(), b->buffer->data());

  Column masked = column_from_f64_vec_with_validity({5.0, 6.0}, mask_of({1, 0}));
  ASSERT_TRUE(column_f64_values_with_validity(masked));
  EXPECT_EQ(column_f64_values_with_validity(masked)->values[1], 6.0);
  EXPECT_FALSE(column_f64_buffer_with_validity(masked));  // not a plain buffer

  auto data = share_vec(std::vector<double>{1, 2, 3});
  Column window(DType(DTypeKind::Float64), f64_window_storage(data, 1, 2, FiniteHint::Unknown),
                validity_new_all_valid(2));
  EXPECT_EQ(column_f64_values_with_validity(window)->values.data(), data->data() + 1);
  Column outside(DType(DTypeKind::Float64), f64_window_storage(data, 2, 2, FiniteHint::Unknown),
                 validity_new_all_valid(2));
  EXPECT_NE(panic_text([&] { column_f64_values_with_validity(outside); }), "");

  // A buffer longer than the mask, or a column of Scalars, gives none.
  Column longer(DType(DTypeKind::Float64), f64_buffer_storage(data, FiniteHint::Unknown), validity_new_all_valid(2));
  EXPECT_FALSE(column_f64_values_with_validity(longer));
  EXPECT_FALSE(column_f64_buffer_with_validity(longer));
  EXPECT_FALSE(column_f64_values_with_validity(float_scalars_column({Scalar::float64(1)})));
}

// ---- Bool progressions ----

TEST(TypedColumnViews, TrueProgression) {
  struct Case {
    std::vector<std::uint8_t> values;
    MaskProgression want;
  };
  const Case cases[] = {
      {{0, 1, 0, 1, 0, 1}, {true, 1, 2, 3}},
      {{1, 1, 0, 1}, {}},
      {{0, 0, 0}, {}},
      {{}, {}},
      {{0, 0, 1, 0}, {true, 2, 1, 1}},
      {{1, 0, 0, 1, 0, 0, 1}, {true, 0, 3, 3}},
      {{1, 0, 0, 1, 0, 0, 1, 1}, {}},
      {{1, 1, 1, 1}, {true, 0, 1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(bool_true_progression(c.values), c.want);

  // Strided bools keep the record; other bool backings have none to keep.
  auto data = share_vec(std::vector<std::uint8_t>{0, 0, 1, 0, 1, 0, 1, 0});
  Column strided(DType(DTypeKind::Bool),
                 make_storage(BoolStrided{.start = 1, .step = 1, .length = 7, .data = data}),
                 validity_new_all_valid(7));
  auto p = column_bool_true_progression(strided);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (MaskProgression{true, 1, 2, 3}));
  EXPECT_NE(strided.storage().get_if<BoolStrided>()->progression.get(), nullptr);
  Column shifted(DType(DTypeKind::Bool),
                 make_storage(BoolShifted{.fill = true, .shift = 1, .length = 3, .data = share_vec(std::vector<std::uint8_t>{0, 0, 0})}),
                 validity_new_all_valid(3));
  EXPECT_EQ(*column_bool_true_progression(shifted), (MaskProgression{true, 0, 1, 1}));
  EXPECT_FALSE(column_bool_true_progression(column_from_bool_vec({0, 1})));
  EXPECT_FALSE(column_bool_true_progression(column_from_bool_vec_with_validity({0, 1}, mask_of({1, 0}))));
}

// ---- lazy builders ----

TEST(TypedColumnViews, CoalesceLazily) {
  Column c = column_f64_coalesce_lazy(share_vec(std::vector<double>{1.0, kNaN, 3.0}),
                                      share_vec(std::vector<double>{9.0, 8.0, 7.0}), mask_of({1, 1, 0}));
  EXPECT_EQ(c.dtype(), DType(DTypeKind::Float64));
  EXPECT_TRUE(validity_all_valid(c.validity()));
  const auto* b = c.storage().get_if<F64FillMissing>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->typed.get(), nullptr);  // nothing computed before the first read
  EXPECT_EQ(read_f64(c), (std::vector<double>{1.0, 8.0, 7.0}));

  // Past one word, with an all-valid first mask and with a run-form one.
  std::vector<double> first(130), second(130);
  for (int i = 0; i < 130; ++i) {
    first[i] = i % 7 == 0 ? kNaN : i;
    second[i] = -i;
  }
  std::vector<double> want(130);
  for (int i = 0; i < 130; ++i) want[i] = i % 7 == 0 ? -i : i;
  EXPECT_EQ(read_f64(column_f64_coalesce_lazy(share_vec(first), share_vec(second), validity_new_all_valid(130))), want);
  auto runs = std::make_shared<const NullRunList>(NullRunList{{64, 3}, {128, 2}});
  for (int i : {64, 65, 66, 128, 129}) want[i] = -i;
  EXPECT_EQ(read_f64(column_f64_coalesce_lazy(share_vec(first), share_vec(second), validity_with_runs(runs, 130))),
            want);

  EXPECT_EQ(panic_text([] {
              column_f64_coalesce_lazy(share_vec(std::vector<double>{1, 2}), share_vec(std::vector<double>{1}),
                                       validity_new_all_valid(2));
            }),
            "coalesce sources hold 2 and 1 values, the column 2 rows");
}

TEST(TypedColumnViews, SharedBlockColumnsComputeTheBlockOnce) {
  auto x = share_vec(std::vector<double>{0, 1, 2, 3});
  auto y = share_vec(std::vector<double>{2, 4, 7});
  // x is read from offset 1: [1, 2, 3]; y is [2, 4, 7].
  auto cols = columns_from_shared_block({{x, 1}, {y, 0}}, 3, 1, true);
  ASSERT_EQ(cols.size(), 2u);
  const auto* m0 = cols[0].storage().get_if<MatrixColumn>();
  const auto* m1 = cols[1].storage().get_if<MatrixColumn>();
  ASSERT_TRUE(m0 && m1);
  EXPECT_EQ(m0->input.get(), m1->input.get());
  EXPECT_EQ(column_len(cols[1]), 2u);
  EXPECT_EQ(m0->input->matrix.get(), nullptr);
  const auto c1 = read_f64(cols[1]);
  const auto* matrix = m0->input->matrix.get();
  ASSERT_NE(matrix, nullptr);  // computed for every column of the block
  const auto c0 = read_f64(cols[0]);
  EXPECT_EQ(m0->input->matrix.get(), matrix);
  ASSERT_EQ(c0.size(), 2u);
  EXPECT_NEAR(c0[0], 1.0, 1e-12);
  EXPECT_NEAR(c0[1], 2.5, 1e-12);
  EXPECT_NEAR(c1[0], 2.5, 1e-12);
  EXPECT_NEAR(c1[1], 19.0 / 3.0, 1e-12);
}

TEST(TypedColumnViews, BlockRows) {
  auto a = share_vec(std::vector<double>{1, 2, 3});
  auto b = share_vec(std::vector<double>{0, 0, 10, 20, 30});
  SharedViewBlock block = shared_block_from_views({{a, 0}, {b, 2}, {a, 1}}, 2);
  EXPECT_EQ(block.count, 3u);
  EXPECT_EQ(block.rows, 2u);
  Column row1 = column_f64_block_row(block, 1);
  EXPECT_EQ(column_len(row1), 3u);
  EXPECT_EQ(row1.storage().get_if<RowAcrossColumns>()->slices.get(), block.views.get());
  EXPECT_EQ(read_f64(row1), (std::vector<double>{2, 20, 3}));
  EXPECT_EQ(read_f64(column_f64_block_row(block, 0)), (std::vector<double>{1, 10, 2}));
  EXPECT_NE(panic_text([&] { column_f64_block_row(block, 2); }), "");
  EXPECT_NE(panic_text([&] { shared_block_from_views({{a, 2}}, 2); }), "");
}

// ---- masks and integer rounding ----

TEST(TypedColumnViews, AnyValid) {
  auto runs = [](NullRunList r) { return std::make_shared<const NullRunList>(std::move(r)); };
  struct Case {
    const char* name;
    ValidityMask mask;
    bool want;
  };
  const Case cases[] = {
      {"no rows", validity_new_all_valid(0), false},
      {"all valid", validity_new_all_valid(5), true},
      {"all invalid", validity_new_all_invalid(70), false},
      {"words all zero", mask_of(std::vector<int>(70, 0)), false},
      {"runs cover every row", validity_with_runs(runs({{0, 2}, {2, 3}}), 5), false},
      {"runs leave a row", validity_with_runs(runs({{0, 2}, {3, 2}}), 5), true},
      {"no runs", validity_with_runs(runs({}), 5), true},
  };
  for (const Case& c : cases) EXPECT_EQ(validity_any_valid(c.mask), c.want) << c.name;
  std::vector<int> bits(70, 0);
  bits[66] = 1;
  EXPECT_TRUE(validity_any_valid(mask_of(bits)));
}

TEST(TypedColumnViews, RoundI64ToPow10) {
  struct Case {
    std::int64_t value;
    std::int32_t d;
    std::int64_t want;
  };
  const Case cases[] = {
      {1250, -2, 1200},
      {1350, -2, 1400},
      {-1250, -2, -1200},
      {-1350, -2, -1400},
      {1251, -2, 1300},
      {5, -1, 0},
      {15, -1, 20},
      {-15, -1, -20},
      {123, 0, 123},
      {kMax, -1, kMax},  // 9223372036854775810 saturates
      {kMin, -1, kMin},
      {kMin, -18, -9'000'000'000'000'000'000},
      {kMax, -19, kMax},  // 10^19 rounds up past the range
      {kMax, -20, 0},
      {kMin, -38, 0},
      {123, -39, 0},
      {kMax, std::numeric_limits<std::int32_t>::min(), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(round_i64_to_pow10(c.value, c.d), c.want) << c.value << " at " << c.d;
}

}  // namespace
