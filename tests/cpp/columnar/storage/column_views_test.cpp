#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/categorical_codes.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "types/error.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kNaN;
using qv::types::kNaT;

template <class T>
std::vector<T> vec(std::optional<std::span<const T>> s) {
  return s ? std::vector<T>(s->begin(), s->end()) : std::vector<T>{};
}

template <class Fn>
bool panics(Fn fn) {
  try {
    fn();
  } catch (const qv::Panic&) {
    return true;
  }
  return false;
}

Column column_of(DType dtype, StoragePtr storage, ValidityMask validity) {
  return Column(std::move(dtype), std::move(storage), std::move(validity));
}

}  // namespace

TEST(ColumnViewsF64, SourcesAndConditions) {
  // Every source that answers the float view, with the values it must give.
  auto data = share_vec(std::vector<double>{1, 2, 3, 4});
  struct Case {
    const char* name;
    Column column;
    std::vector<double> expect;
  };
  std::vector<Case> cases;
  cases.push_back({"buffer", column_from_f64_vec({1, 2}), {1, 2}});
  cases.push_back({"shared vec", column_from_f64_vec_hinted({3}, false), {3}});
  cases.push_back({"window", column_of(DTypeKind::Float64, f64_window_storage(data, 1, 2, FiniteHint::Unknown),
                                       validity_new_all_valid(2)),
                   {2, 3}});
  cases.push_back({"chunks", column_from_f64_chunks({{data, 2, 2}, {data, 0, 1}}, 3), {3, 4, 1}});
  cases.push_back({"dense cache", column_new(DTypeKind::Float64, {Scalar::int64(5)}), {5}});
  cases.push_back({"strided", column_of(DTypeKind::Float64,
                                        make_storage(F64Strided{.start = 3, .step = -2, .length = 2, .data = data}),
                                        validity_new_all_valid(2)),
                   {4, 2}});
  cases.push_back({"empty", column_from_f64_vec({}), {}});
  for (Case& c : cases) {
    auto view = column_f64_slice(c.column);
    ASSERT_TRUE(view.has_value()) << c.name;
    EXPECT_EQ(vec(view), c.expect) << c.name;
  }

  // Declines: a missing row, a nullable dtype, a window past its array.
  EXPECT_FALSE(column_f64_slice(column_from_f64_vec({1, kNaN})));
  EXPECT_FALSE(column_f64_slice(column_with_dtype(column_from_f64_vec({1}), DTypeKind::Float64Nullable)));
  EXPECT_FALSE(column_f64_slice(
      column_of(DTypeKind::Float64, f64_window_storage(data, 3, 2, FiniteHint::Unknown), validity_new_all_valid(2))));
  EXPECT_FALSE(column_f64_slice(column_of(DTypeKind::Float64,
                                          f64_window_storage(data, ~std::uint64_t{0}, 2, FiniteHint::Unknown),
                                          validity_new_all_valid(2))));
  EXPECT_FALSE(column_f64_slice(column_from_i64_vec({1})));
}

TEST(ColumnViewsF64, WithValidityAndSharedBuffer) {
  Column missing = column_from_f64_vec({1, kNaN, 3});
  auto fv = column_f64_with_validity(missing);
  ASSERT_TRUE(fv.has_value());
  EXPECT_EQ(fv->values.size(), 3u);
  EXPECT_EQ(fv->validity, &missing.validity());

  Column nullable = column_from_f64_vec_with_validity({1, 2, 3}, mask_of({1, 0, 1}));
  auto nv = column_f64_with_validity(nullable);
  ASSERT_TRUE(nv.has_value());
  EXPECT_EQ(std::vector<double>(nv->values.begin(), nv->values.end()), (std::vector<double>{1, 2, 3}));
  EXPECT_FALSE(validity_is_valid(*nv->validity, 1));

  // A nullable window outside its vector is a broken invariant.
  auto data = share_vec(std::vector<double>{1, 2});
  Column bad = column_of(DTypeKind::Float64,
                         make_storage(F64NullableVec{.offset = 1, .length = 2, .data = data, .validity = mask_of({1, 0})}),
                         mask_of({1, 0}));
  EXPECT_TRUE(panics([&] { column_f64_with_validity(bad); }));

  auto data4 = share_vec(std::vector<double>{1, 2, 3, 4});
  Column win = column_of(DTypeKind::Float64, f64_window_storage(data4, 2, 2, FiniteHint::Unknown),
                         validity_new_all_valid(2));
  auto shared = column_f64_shared_buffer(win);
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(shared->buffer, data4);
  EXPECT_EQ(shared->start, 2u);
  EXPECT_EQ(column_f64_dense_view(win)->start, 2u);
  EXPECT_EQ(column_f64_shared_buffer(column_from_f64_vec({1}))->start, 0u);
  EXPECT_FALSE(column_f64_shared_buffer(column_from_f64_vec_hinted({1}, false)));
  EXPECT_FALSE(column_f64_shared_buffer(missing));
}

TEST(ColumnViewsI64, SourcesAndConditions) {
  auto data = share_vec(std::vector<std::int64_t>{10, 11, 12, 13});
  struct Case {
    const char* name;
    Column column;
    std::vector<std::int64_t> expect;
  };
  std::vector<Case> cases;
  cases.push_back({"buffer", column_from_i64_values({1, 2}), {1, 2}});
  cases.push_back({"shared vec", column_from_i64_vec({3}), {3}});
  cases.push_back({"shared vec window",
                   column_of(DTypeKind::Int64, make_storage(I64SharedVecWindow{.offset = 1, .length = 2, .data = data}),
                             validity_new_all_valid(2)),
                   {11, 12}});
  cases.push_back({"window", column_of(DTypeKind::Int64,
                                       make_storage(I64Window{.kind = I64Kind::Int64, .offset = 2, .length = 2, .data = data}),
                                       validity_new_all_valid(2)),
                   {12, 13}});
  cases.push_back({"strided", column_of(DTypeKind::Int64,
                                        make_storage(I64Strided{.kind = I64Kind::Int64, .data = data, .start = 0, .step = 3, .length = 2}),
                                        validity_new_all_valid(2)),
                   {10, 13}});
  cases.push_back({"chunks", column_from_i64_chunks({{data, 3, 1}, {data, 0, 1}}, 2), {13, 10}});
  cases.push_back({"repeat runs", column_of(DTypeKind::Int64, make_storage(RepeatRuns{.rows = 3, .runs = {{7, 2}, {8, 1}}}),
                                            validity_new_all_valid(3)),
                   {7, 7, 8}});
  cases.push_back({"dense cache", column_new(DTypeKind::Int64, {Scalar::int64(4)}), {4}});
  for (Case& c : cases) {
    auto view = column_i64_slice(c.column);
    ASSERT_TRUE(view.has_value()) << c.name;
    EXPECT_EQ(vec(view), c.expect) << c.name;
  }
  // A window of another kind declines; one outside its array is a broken invariant.
  EXPECT_FALSE(column_i64_slice(column_of(
      DTypeKind::Int64, make_storage(I64Window{.kind = I64Kind::Datetime64, .offset = 0, .length = 1, .data = data}),
      validity_new_all_valid(1))));
  EXPECT_TRUE(panics([&] {
    column_i64_slice(column_of(DTypeKind::Int64,
                               make_storage(I64SharedVecWindow{.offset = 3, .length = 2, .data = data}),
                               validity_new_all_valid(2)));
  }));
  EXPECT_FALSE(column_i64_slice(column_with_dtype(column_from_i64_vec({1}), DTypeKind::Int64Nullable)));
  EXPECT_FALSE(column_i64_slice(column_new(DTypeKind::Int64, {Scalar::int64(1), Scalar::null()})));

  const Column with_null = column_new(DTypeKind::Int64, {Scalar::int64(1), Scalar::null()});
  auto iv = column_i64_with_validity(with_null);
  ASSERT_TRUE(iv.has_value());
  EXPECT_EQ(std::vector<std::int64_t>(iv->values.begin(), iv->values.end()), (std::vector<std::int64_t>{1, 0}));
  EXPECT_FALSE(validity_is_valid(*iv->validity, 1));

  Column buf = column_from_i64_values({5, 6});
  auto nn = column_i64_no_null_view(buf);
  ASSERT_TRUE(nn.has_value());
  EXPECT_EQ(*nn, buf.storage().get_if<I64Buffer>()->data);
  EXPECT_FALSE(column_i64_no_null_view(column_from_i64_vec({1})));
}

TEST(ColumnViewsOther, BoolTextTimesPeriods) {
  EXPECT_EQ(vec(column_bool_slice(column_from_bool_vec({1, 0}))), (std::vector<std::uint8_t>{1, 0}));
  EXPECT_FALSE(column_bool_slice(column_from_bool_vec_with_validity({1, 0}, mask_of({1, 0}))));
  EXPECT_FALSE(column_bool_slice(column_with_dtype(column_from_bool_vec({1}), DTypeKind::BoolNullable)));

  Column text = column_from_utf8_buffer({'a', 'b', 'c'}, {0, 1, 3});
  auto uv = column_utf8_view(text);
  ASSERT_TRUE(uv.has_value());
  EXPECT_EQ(uv->rows(), 2u);
  EXPECT_EQ(std::string(uv->bytes.begin(), uv->bytes.end()), "abc");
  Column hex = column_of(DTypeKind::Utf8,
                         make_storage(Utf8HexSequence{.start = 9, .digits = 2, .rows = 3, .prefix = share_vec(std::vector<char>{'k'})}),
                         validity_new_all_valid(3));
  auto hv = column_utf8_view(hex);
  ASSERT_TRUE(hv.has_value());
  EXPECT_EQ(std::string(hv->bytes.begin(), hv->bytes.end()), "k09k0ak0b");

  // Datetime views have no validity condition: NaT rows hold the smallest value.
  Column dt = column_from_datetime_vec_with_validity({kNaT, 5}, mask_of({0, 1}));
  EXPECT_FALSE(column_datetime_i64_slice(dt));  // a nullable vector is not a listed source
  Column dt_buf = column_new(DType::datetime64("UTC"), {Scalar::datetime64(kNaT), Scalar::datetime64(5)});
  EXPECT_EQ(vec(column_datetime_i64_slice(dt_buf)), (std::vector<std::int64_t>{kNaT, 5}));
  EXPECT_EQ(vec(column_datetime_i64_slice(column_from_datetime_vec({1, 2}))), (std::vector<std::int64_t>{1, 2}));
  EXPECT_FALSE(column_datetime_i64_slice(column_from_i64_vec({1})));

  EXPECT_EQ(vec(column_timedelta_i64_slice(column_from_timedelta_vec_with_validity({3}, validity_new_all_valid(1)))),
            (std::vector<std::int64_t>{3}));
  auto data = share_vec(std::vector<std::int64_t>{1, 2, 3});
  Column tdw = column_of(DTypeKind::Timedelta64,
                         make_storage(I64Window{.kind = I64Kind::Timedelta64, .offset = 1, .length = 2, .data = data}),
                         validity_new_all_valid(2));
  EXPECT_EQ(vec(column_timedelta_i64_slice(tdw)), (std::vector<std::int64_t>{2, 3}));
  EXPECT_FALSE(column_datetime_i64_slice(column_with_dtype(tdw, DType::datetime64())));

  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  Column per = column_of(DTypeKind::Period, make_storage(PeriodSharedVec{.freq = monthly, .ordinals = data}),
                         validity_new_all_valid(3));
  auto po = column_period_ordinals(per);
  ASSERT_TRUE(po.has_value());
  EXPECT_EQ(po->ordinals.size(), 3u);
  EXPECT_EQ(po->freq, monthly);
  Column per_cache = column_new(DTypeKind::Period, {Scalar::period(4, monthly)});
  EXPECT_EQ(column_period_ordinals(per_cache)->ordinals[0], 4);
}

TEST(ColumnViewsQuestions, Utf8HasNonText) {
  EXPECT_FALSE(column_utf8_has_non_text(column_object_from_scalars({Scalar::utf8("a"), Scalar::null(), Scalar::float64(kNaN)})));
  EXPECT_TRUE(column_utf8_has_non_text(column_object_from_scalars({Scalar::utf8("a"), Scalar::int64(1)})));
  EXPECT_FALSE(column_utf8_has_non_text(column_from_utf8_buffer({'a'}, {0, 1})));
  EXPECT_FALSE(column_utf8_has_non_text(column_from_i64_vec({1})));
}

TEST(ColumnViewsQuestions, CategoryCodesView) {
  auto make = [](std::vector<Scalar> backing, std::vector<Scalar> meta) {
    return column_from_codes(DTypeKind::Categorical, {0, 1}, share_vec(std::move(backing)),
                             CategoricalMeta{std::move(meta), false});
  };
  auto ok = make({Scalar::utf8("a"), Scalar::utf8("b")}, {Scalar::utf8("a"), Scalar::utf8("b")});
  EXPECT_EQ(vec(column_category_codes_view(ok)), (std::vector<std::int32_t>{0, 1}));
  EXPECT_FALSE(column_category_codes_view(make({Scalar::utf8("a"), Scalar::utf8("b")}, {Scalar::utf8("a"), Scalar::utf8("c")})));
  EXPECT_FALSE(column_category_codes_view(make({Scalar::utf8("a"), Scalar::utf8("b")}, {Scalar::utf8("a")})));
  EXPECT_FALSE(column_category_codes_view(make({Scalar::float64(kNaN), Scalar::utf8("b")}, {Scalar::float64(kNaN), Scalar::utf8("b")})));
  EXPECT_FALSE(column_category_codes_view(column_from_category_codes(DTypeKind::Categorical, {0}, {Scalar::int64(1)})));
  EXPECT_EQ(qv::types::scalar_debug(category_at_code(std::vector<Scalar>{Scalar::int64(1)}, -1)),
            qv::types::scalar_debug(Scalar::null(NullKind::NaN)));
}

TEST(ColumnViewsQuestions, ScalarSlicesEqual) {
  const PeriodFreq w0{PeriodFreqKind::Weekly, 0}, w1{PeriodFreqKind::Weekly, 1};
  const PeriodFreq d0{PeriodFreqKind::Daily, 0}, d1{PeriodFreqKind::Daily, 1};
  struct Case {
    Scalar a, b;
    bool eq;
  };
  const std::vector<Case> cases = {
      {Scalar::float64(0.0), Scalar::float64(-0.0), true},
      {Scalar::float64(kNaN), Scalar::float64(kNaN), false},
      {Scalar::int64(1), Scalar::float64(1.0), false},
      {Scalar::null(NullKind::NaN), Scalar::null(NullKind::NaT), false},
      {Scalar::null(NullKind::NaN), Scalar::null(NullKind::NaN), true},
      {Scalar::period(1, w0), Scalar::period(1, w1), false},
      {Scalar::period(1, d0), Scalar::period(1, d1), true},  // anchors matter only where used
      {Scalar::interval(0, 1, qv::types::IntervalClosed::Left), Scalar::interval(0, 1, qv::types::IntervalClosed::Right), false},
      {Scalar::datetime64(4), Scalar::datetime64(4), true},
      {Scalar::datetime64(4), Scalar::timedelta64(4), false},
  };
  for (const Case& c : cases) {
    const Scalar a[] = {c.a};
    const Scalar b[] = {c.b};
    EXPECT_EQ(scalar_slices_equal(a, b, 1), c.eq) << qv::types::scalar_debug(c.a) << " vs " << qv::types::scalar_debug(c.b);
  }
  const Scalar one[] = {Scalar::int64(1)};
  EXPECT_FALSE(scalar_slices_equal(one, {}, 1));
  EXPECT_TRUE(scalar_slices_equal(one, {}, 0));
}

TEST(ColumnViewsQuestions, DenseCycle) {
  struct Case {
    std::vector<std::int64_t> values;
    std::optional<DenseCycle> expect;
  };
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const std::vector<Case> cases = {
      {{5, 6, 7, 5, 6, 7, 5}, DenseCycle{true, 5, 3, 7}},
      {{5, 6, 8}, std::nullopt},
      {{5, 6, 5, 7}, std::nullopt},
      {{3}, DenseCycle{true, 3, 1, 1}},
      {{0, 1, 0, 1, 0}, DenseCycle{true, 0, 2, 5}},
      {{0, 0}, DenseCycle{true, 0, 1, 2}},
      {{}, std::nullopt},
      {{big - 1, big}, DenseCycle{true, big - 1, 2, 2}},
      {{big, big - 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    for (Column col : {column_from_i64_values(c.values), column_from_i64_vec(c.values)}) {
      auto got = column_i64_dense_cycle(col);
      ASSERT_EQ(got.has_value(), c.expect.has_value());
      if (got) {
        EXPECT_EQ(got->start, c.expect->start);
        EXPECT_EQ(got->period, c.expect->period);
        EXPECT_EQ(got->len, c.expect->len);
      }
    }
  }
  auto data = share_vec(std::vector<std::int64_t>{1, 2, 1, 2});
  EXPECT_EQ(column_i64_dense_cycle(column_from_i64_chunks({{data, 0, 4}, {data, 0, 2}}, 6))->period, 2u);
  EXPECT_FALSE(column_i64_dense_cycle(column_new(DTypeKind::Int64, {Scalar::int64(1), Scalar::null()})));
}

TEST(ColumnViewsQuestions, WeightedSumPendingWeights) {
  auto w1 = share_vec(std::vector<double>{1, 2});
  auto w2 = share_vec(std::vector<double>{3});
  auto cols = share_vec(std::vector<F64ColumnSlice>{{share_vec(std::vector<double>{1, 1}), 0}});
  StoragePtr a = make_storage(F64WeightedSum{.columns = cols, .weights = w1, .rows = 2});
  StoragePtr b = make_storage(F64WeightedSum{.columns = cols, .weights = w2, .rows = 2});
  StoragePtr other = column_from_f64_vec({1}).storage_ptr();
  backing_typed_values(*b->get_if<F64WeightedSum>());  // b's cell is filled
  const ColumnStorage* list[] = {a.get(), other.get(), b.get()};
  auto pending = weighted_sum_pending_weights(list);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].first, w1->data());
  EXPECT_EQ(pending[0].second, 2u);
}

TEST(ColumnViewsConcurrency, TypedCellFilledOnce) {
  auto data = share_vec(std::vector<double>(1000, 2.0));
  Column c = column_from_f64_chunks({{data, 0, 1000}, {data, 0, 1000}}, 2000);
  std::vector<const double*> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { seen[t] = column_f64_slice(c)->data(); });
  for (auto& t : threads) t.join();
  for (const double* p : seen) EXPECT_EQ(p, seen[0]);
}
