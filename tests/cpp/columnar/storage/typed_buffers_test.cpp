#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/typed_buffers.h"
#include "columnar/storage/validity.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::IntervalClosed;
using qv::types::IntervalSubtype;
using qv::types::NullKind;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kNaN;
using qv::types::kNaT;

template <class T>
std::vector<T> vec_of(const SharedBuf<T>& b) {
  return std::vector<T>(b->begin(), b->end());
}

std::vector<bool> valid_rows(const ValidityMask& m, std::uint64_t n) {
  std::vector<bool> out;
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(validity_is_valid(m, i));
  return out;
}

}  // namespace

TEST(TypedBuffers, ScalarsConvertPerDtypeWithPlaceholders) {
  const std::vector<Scalar> mixed = {Scalar::int64(3), Scalar::float64(kNaN), Scalar::null(), Scalar::boolean(true)};

  const auto f = std::get<TypedFloat64>(scalars_to_typed_buffer(mixed, DType(DTypeKind::Float64)));
  const auto fv = vec_of(f.values);
  ASSERT_EQ(fv.size(), 4u);
  EXPECT_EQ(fv[0], 3.0);
  EXPECT_TRUE(std::isnan(fv[1]));
  EXPECT_EQ(fv[2], 0.0);
  EXPECT_EQ(fv[3], 1.0);
  EXPECT_EQ(vec_of(std::get<TypedInt64>(scalars_to_typed_buffer(mixed, DType(DTypeKind::Int64Nullable))).values),
            (std::vector<std::int64_t>{3, 0, 0, 1}));
  EXPECT_EQ(vec_of(std::get<TypedBool>(scalars_to_typed_buffer(mixed, DType(DTypeKind::Bool))).values),
            (std::vector<std::uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(vec_of(std::get<TypedFloat64>(scalars_to_typed_buffer(mixed, DType(DTypeKind::Null))).values),
            std::vector<double>(4, 0.0));

  const std::vector<Scalar> times = {Scalar::datetime64(5), Scalar::int64(7), Scalar::null()};
  EXPECT_EQ(vec_of(std::get<TypedDatetime>(scalars_to_typed_buffer(times, DType::datetime64("UTC"))).nanos),
            (std::vector<std::int64_t>{5, 7, kNaT}));
  const std::vector<Scalar> deltas = {Scalar::timedelta64(-2), Scalar::datetime64(9), Scalar::int64(4)};
  EXPECT_EQ(vec_of(std::get<TypedTimedelta>(scalars_to_typed_buffer(deltas, DType(DTypeKind::Timedelta64))).nanos),
            (std::vector<std::int64_t>{-2, kNaT, 4}));
  EXPECT_EQ(vec_of(std::get<TypedInt64>(
                scalars_to_typed_buffer(std::vector{Scalar::int64(2), Scalar::null()}, DType(DTypeKind::Categorical)))
                       .values),
            (std::vector<std::int64_t>{2, -1}));

  const std::vector<Scalar> texts = {Scalar::utf8("a"), Scalar::int64(1)};
  EXPECT_EQ(std::get<TypedTexts>(scalars_to_typed_buffer(texts, DType(DTypeKind::Utf8))).values,
            (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(std::get<TypedTexts>(scalars_to_typed_buffer(texts, DType(DTypeKind::Sparse))).values,
            (std::vector<std::string>{"", ""}));
}

TEST(TypedBuffers, PeriodFrequencyComesFromTheFirstPresentPeriod) {
  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const PeriodFreq annual{PeriodFreqKind::Annual, 12};
  const std::vector<Scalar> values = {Scalar::period(kNaT, annual), Scalar::period(600, monthly), Scalar::null()};
  const auto p = std::get<TypedPeriod>(scalars_to_typed_buffer(values, DType(DTypeKind::Period)));
  EXPECT_EQ(vec_of(p.ordinals), (std::vector<std::int64_t>{kNaT, 600, kNaT}));
  EXPECT_EQ(p.freq, monthly);
  const auto none = std::get<TypedPeriod>(
      scalars_to_typed_buffer(std::vector{Scalar::null(), Scalar::period(kNaT, annual)}, DType(DTypeKind::Period)));
  EXPECT_EQ(none.freq.kind, PeriodFreqKind::Daily);
}

TEST(TypedBuffers, IntervalsAndEmptyInputs) {
  const auto iv = std::get<TypedIntervals>(scalars_to_typed_buffer(
      std::vector{Scalar::interval(1.0, 2.0, IntervalClosed::Both, IntervalSubtype::Int64), Scalar::null()},
      DType(DTypeKind::Interval)));
  ASSERT_EQ(iv.values.size(), 2u);
  EXPECT_EQ(iv.values[0].closed, IntervalClosed::Both);
  EXPECT_EQ(iv.values[0].subtype, IntervalSubtype::Int64);
  EXPECT_EQ(iv.values[1].left, 0.0);
  EXPECT_EQ(iv.values[1].right, 0.0);
  EXPECT_EQ(iv.values[1].closed, IntervalClosed::Right);
  EXPECT_EQ(iv.values[1].subtype, IntervalSubtype::Float64);

  for (DTypeKind k : {DTypeKind::Null, DTypeKind::Bool, DTypeKind::Int64, DTypeKind::Float64Nullable,
                      DTypeKind::Utf8, DTypeKind::Categorical, DTypeKind::Timedelta64, DTypeKind::Datetime64,
                      DTypeKind::Period, DTypeKind::Interval, DTypeKind::Sparse}) {
    const TypedBuffer b = scalars_to_typed_buffer({}, DType(k));
    EXPECT_EQ(typed_buffer_len(b), 0u) << static_cast<int>(k);
  }
  EXPECT_TRUE(std::holds_alternative<TypedBool>(scalars_to_typed_buffer({}, DType(DTypeKind::BoolNullable))));
}

TEST(TypedBuffers, NanMissingMaskAddsNanRowsWhereverTheValuesLive) {
  // Plain buffer whose builder did not mark NaN rows, with one row missing by mask.
  const Column masked = column_from_f64_vec_with_validity({1.0, kNaN, 3.0, 4.0}, mask_of({1, 1, 0, 1}));
  EXPECT_EQ(valid_rows(column_validity_nan_missing(masked), 4), (std::vector<bool>{true, false, false, true}));
  const Column unmarked = column_from_f64_values({kNaN, 2.0});
  EXPECT_EQ(valid_rows(unmarked.validity(), 2), (std::vector<bool>{true, true}));
  EXPECT_EQ(valid_rows(column_validity_nan_missing(unmarked), 2), (std::vector<bool>{false, true}));
  // Builders from float vectors already mark NaN rows; the mask is shared as it is.
  const Column marked = column_from_f64_vec({1.0, kNaN});
  EXPECT_TRUE(column_validity_nan_missing(marked).shares_words_with(marked.validity()));
  // Materialised Scalars only.
  const Column scalars(DType(DTypeKind::Float64),
                       materialized_scalars_storage({Scalar::float64(kNaN), Scalar::int64(1), Scalar::null()}),
                       mask_of({1, 1, 0}));
  EXPECT_EQ(valid_rows(column_validity_nan_missing(scalars), 3), (std::vector<bool>{false, true, false}));
}

TEST(TypedBuffers, Float64ViewsBorrowOrConvert) {
  const Column f = column_from_f64_vec({1.5, 2.5});
  const auto backing = column_f64_backing(f);
  ASSERT_TRUE(backing);
  EXPECT_EQ(std::vector<double>(backing->begin(), backing->end()), (std::vector<double>{1.5, 2.5}));
  const F64View fv = column_f64_values(f);
  EXPECT_FALSE(fv.is_owned());
  EXPECT_EQ(fv.span().data(), backing->data());

  // A lazily computed backing is computed once and read without Scalars.
  auto buf = share_vec(std::vector<double>{1, 2, 3, 4});
  const Column chunks = column_from_f64_chunks({{buf, 2, 2}, {buf, 0, 1}}, 3);
  const auto lazy = column_f64_backing(chunks);
  ASSERT_TRUE(lazy);
  EXPECT_EQ(std::vector<double>(lazy->begin(), lazy->end()), (std::vector<double>{3, 4, 1}));

  // Scalars only: converted into an owned vector with placeholders.
  const Column ints(DType(DTypeKind::Int64), materialized_scalars_storage({Scalar::int64(4), Scalar::null()}),
                    mask_of({1, 0}));
  EXPECT_FALSE(column_f64_backing(ints));
  const F64View iv = column_f64_values(ints);
  EXPECT_TRUE(iv.is_owned());
  EXPECT_EQ(std::vector<double>(iv.span().begin(), iv.span().end()), (std::vector<double>{4.0, 0.0}));
  EXPECT_EQ(std::move(F64View(iv)).into_vec(), (std::vector<double>{4.0, 0.0}));
}

TEST(TypedBuffers, WidenedViewTakesFloatOrTypedInt64Only) {
  const Column f = column_from_f64_values({kNaN, 1.0});
  auto fw = column_f64_with_validity_widened(f);
  ASSERT_TRUE(fw);
  EXPECT_FALSE(fw->values.is_owned());
  EXPECT_EQ(valid_rows(fw->validity, 2), (std::vector<bool>{false, true}));

  const Column i = column_new(DType(DTypeKind::Int64), {Scalar::int64(9007199254740993), Scalar::null()});
  auto iw = column_f64_with_validity_widened(i);
  ASSERT_TRUE(iw);
  EXPECT_TRUE(iw->values.is_owned());
  EXPECT_EQ(iw->values.span()[0], 9007199254740992.0);
  EXPECT_EQ(valid_rows(iw->validity, 2), (std::vector<bool>{true, false}));

  const Column scalars_only(DType(DTypeKind::Int64), materialized_scalars_storage({Scalar::int64(1)}),
                            validity_new_all_valid(1));
  EXPECT_FALSE(column_f64_with_validity_widened(scalars_only));
  EXPECT_FALSE(column_f64_with_validity_widened(column_new(DType(DTypeKind::Utf8), {Scalar::utf8("x")})));
}

TEST(TypedBuffers, Float64ResultBuilders) {
  // Nothing is scanned: the stored NaN reads as missing, the row past the mask too.
  const Column c = column_from_f64_vec_and_mask({1.0, kNaN, 3.0}, mask_of({1, 1}));
  EXPECT_EQ(column_len(c), 3u);
  EXPECT_TRUE(c.dtype().is(DTypeKind::Float64));
  const auto values = column_values(c);
  EXPECT_EQ(values[0].as_f64(), 1.0);
  EXPECT_TRUE(values[1].is_missing());
  EXPECT_TRUE(values[2].is_missing());

  const Column dense = column_from_f64_vec_dense({kNaN, 2.0});
  EXPECT_TRUE(dense.validity().is_all_valid_form());
  EXPECT_EQ(dense.validity().len(), 2u);
  EXPECT_TRUE(dense.validity().shares_words_with(validity_new_all_valid(5)));
  EXPECT_TRUE(column_f64_backing(dense));
}
