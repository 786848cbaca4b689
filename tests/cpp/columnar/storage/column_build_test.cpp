#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/categorical_codes.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "types/error.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::dbg;
using qv::columnar::testing::mask_of;
using qv::columnar::testing::panic_message;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;
using qv::types::TypesError;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
using qv::types::kNaT;

std::vector<int> bits(const ValidityMask& m) {
  std::vector<int> out;
  for (std::uint64_t i = 0; i < m.len(); ++i) out.push_back(validity_is_valid(m, i) ? 1 : 0);
  return out;
}

Scalar f(double x) { return Scalar::float64(x); }
Scalar i(std::int64_t x) { return Scalar::int64(x); }
Scalar s(const char* x) { return Scalar::utf8(x); }
Scalar b(bool x) { return Scalar::boolean(x); }
Scalar null(NullKind k = NullKind::Null) { return Scalar::null(k); }

}  // namespace

// ---- column_new ----

TEST(ColumnBuildNew, LossyFloatIntoIntFailsWithTheValue) {
  try {
    column_new(DTypeKind::Int64, {i(1), f(1.5)});
    FAIL() << "expected LossyFloatToInt";
  } catch (const TypesError& e) {
    EXPECT_EQ(e.kind(), TypesError::Kind::LossyFloatToInt);
    EXPECT_EQ(e.number_a(), 1.5);
  }
  // The first failing value in row order decides.
  try {
    column_new(DTypeKind::Int64Nullable, {f(2.5), s("x")});
    FAIL();
  } catch (const TypesError& e) {
    EXPECT_EQ(e.kind(), TypesError::Kind::LossyFloatToInt);
    EXPECT_EQ(e.number_a(), 2.5);
  }
}

TEST(ColumnBuildNew, IntegralFloatIntoIntGivesTypedBuffer) {
  Column c = column_new(DTypeKind::Int64, {f(2.0), i(3)});
  EXPECT_EQ(c.storage().tag(), StorageTag::I64Buffer);
  EXPECT_EQ(dbg(column_values(c)), dbg({i(2), i(3)}));
  ASSERT_NE(c.dense_cache(), nullptr);
  // The typed backing shares the dense cache's array.
  EXPECT_EQ(c.storage().get_if<I64Buffer>()->data, c.dense_cache()->i64);
  EXPECT_TRUE(c.validity().is_all_valid_form());
}

TEST(ColumnBuildNew, NanIntoIntStaysMissingWithDenseCache) {
  Column c = column_new(DTypeKind::Int64, {f(kNaN), i(1)});
  EXPECT_EQ(c.storage().tag(), StorageTag::MaterializedScalars);
  EXPECT_EQ(dbg(column_values(c)), dbg({f(kNaN), i(1)}));
  EXPECT_EQ(bits(c.validity()), (std::vector<int>{0, 1}));
  ASSERT_NE(c.dense_cache(), nullptr);
  EXPECT_EQ(c.dense_cache()->kind, DenseKind::I64);
  EXPECT_EQ(*c.dense_cache()->i64, (std::vector<std::int64_t>{0, 1}));
}

TEST(ColumnBuildNew, TextColumnsMixedOrConverted) {
  struct Case {
    std::vector<Scalar> in;
    std::vector<Scalar> out;
  };
  const std::vector<Case> cases = {
      {{s("a"), i(1)}, {s("a"), i(1)}},              // text beside a number: mixed, kept
      {{i(1), i(2)}, {s("1"), s("2")}},              // converted
      {{b(true), i(1)}, {b(true), i(1)}},            // bool beside a number: mixed
      {{b(true)}, {s("True")}},                      // converted
      {{s("a"), null()}, {s("a"), null()}},          // nothing to convert
      {{i(1), null(NullKind::NaN)}, {s("1"), s("nan")}},  // missing values into text are converted
  };
  for (const Case& c : cases) {
    Column col = column_new(DTypeKind::Utf8, c.in);
    EXPECT_EQ(dbg(column_values(col)), dbg(c.out)) << dbg(c.in)[0];
    EXPECT_EQ(col.dense_cache(), nullptr);
    EXPECT_FALSE(col.utf8_flag());
  }
}

TEST(ColumnBuildNew, MissingValuesNormalisedPerDtype) {
  Column f64 = column_new(DTypeKind::Float64, {f(1.0), null()});
  EXPECT_EQ(dbg(column_values(f64)), dbg({f(1.0), null(NullKind::NaN)}));
  EXPECT_EQ(bits(f64.validity()), (std::vector<int>{1, 0}));

  Column dt = column_new(DType::datetime64(), {Scalar::datetime64(5), null(), f(kNaN)});
  EXPECT_EQ(dbg(column_values(dt)), dbg({Scalar::datetime64(5), Scalar::datetime64(kNaT), null(NullKind::NaT)}));
  EXPECT_EQ(bits(dt.validity()), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(dt.storage().tag(), StorageTag::MaterializedScalars);

  Column i64 = column_new(DTypeKind::Int64, {i(1), null()});
  EXPECT_EQ(i64.storage().tag(), StorageTag::MaterializedScalars);
  EXPECT_EQ(bits(i64.validity()), (std::vector<int>{1, 0}));
}

TEST(ColumnBuildNew, TypedBackingsForAllValidColumns) {
  Column bo = column_new(DTypeKind::Bool, {b(true), b(false)});
  EXPECT_EQ(bo.storage().tag(), StorageTag::BoolBuffer);
  EXPECT_EQ(dbg(column_values(bo)), dbg({b(true), b(false)}));

  Column dt = column_new(DType::datetime64(), {Scalar::datetime64(1), Scalar::datetime64(2)});
  EXPECT_EQ(dt.storage().tag(), StorageTag::DatetimeBuffer);

  // Into a zoned dtype every Datetime64 value is converted; the dtype keeps its zone.
  Column z = column_new(DType::datetime64("UTC"), {Scalar::datetime64(1)});
  EXPECT_EQ(z.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(z.storage().tag(), StorageTag::DatetimeBuffer);

  // Nullable and Float64 dtypes keep their Scalars.
  EXPECT_EQ(column_new(DTypeKind::Int64Nullable, {i(1)}).storage().tag(), StorageTag::MaterializedScalars);
  Column f64 = column_new(DTypeKind::Float64, {i(1)});
  EXPECT_EQ(f64.storage().tag(), StorageTag::MaterializedScalars);
  EXPECT_EQ(dbg(column_values(f64)), dbg({f(1.0)}));
  EXPECT_EQ(column_new(DTypeKind::Float64Nullable, {f(1.0)}).dense_cache(), nullptr);
}

TEST(ColumnBuildNew, Categorical) {
  Column c = column_new(DTypeKind::Categorical, {f(0.0), f(-0.0), f(kNaN), null()});
  ASSERT_NE(c.categories(), nullptr);
  EXPECT_EQ(dbg(c.categories()->categories), dbg({f(0.0)}));
  EXPECT_FALSE(c.categories()->ordered);
  EXPECT_EQ(dbg(column_values(c)), dbg({f(0.0), f(-0.0), null(NullKind::NaN), null(NullKind::NaN)}));
  EXPECT_EQ(bits(c.validity()), (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(c.dense_cache(), nullptr);

  Column empty = column_new(DTypeKind::Categorical, {});
  ASSERT_NE(empty.categories(), nullptr);
  EXPECT_TRUE(empty.categories()->categories.empty());
  EXPECT_EQ(column_len(empty), 0u);

  // Distinct in first-met order, then sorted; Null, NaT and intervals never become categories.
  const PeriodFreq daily{PeriodFreqKind::Daily, 0};
  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  Column t = column_new(DTypeKind::Categorical,
                        {s("b"), s("a"), s("b"), Scalar::datetime64(kNaT), Scalar::interval(0, 1, qv::types::IntervalClosed::Right)});
  EXPECT_EQ(dbg(t.categories()->categories), dbg({s("a"), s("b")}));
  EXPECT_EQ(dbg(column_values(t))[3], qv::types::scalar_debug(null(NullKind::NaN)));
  Column p = column_new(DTypeKind::Categorical, {Scalar::period(3, monthly), Scalar::period(3, daily)});
  EXPECT_EQ(dbg(p.categories()->categories), dbg({Scalar::period(3, monthly)}));
}

// ---- column_from_scalars ----

TEST(ColumnBuildFromScalars, Roads) {
  Column empty = column_from_scalars({});
  EXPECT_EQ(empty.dtype(), DType(DTypeKind::Null));
  EXPECT_EQ(column_len(empty), 0u);

  // All Float64: the fast path.
  Column fast = column_from_scalars({f(1.0), f(kNaN)});
  const auto* buf = fast.storage().get_if<F64Buffer>();
  ASSERT_NE(buf, nullptr);
  ASSERT_NE(buf->finite.get(), nullptr);
  EXPECT_FALSE(*buf->finite.get());
  EXPECT_EQ(bits(fast.validity()), (std::vector<int>{1, 0}));

  // Leaves the fast path, infers Float64, exact: an uncopied vector.
  Column mixed = column_from_scalars({f(1.0), i(2)});
  EXPECT_EQ(mixed.dtype(), DType(DTypeKind::Float64));
  EXPECT_EQ(mixed.storage().tag(), StorageTag::F64SharedVec);
  EXPECT_TRUE(validity_all_valid(mixed.validity()));
  EXPECT_EQ(dbg(column_values(mixed)), dbg({f(1.0), f(2.0)}));

  // A missing row keeps the exact road: the nullable vector.
  Column withnull = column_from_scalars({i(1), null(), f(2.5)});
  EXPECT_EQ(withnull.storage().tag(), StorageTag::F64NullableVec);
  EXPECT_EQ(bits(withnull.validity()), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(dbg(column_values(withnull)), dbg({f(1.0), null(NullKind::NaN), f(2.5)}));

  // A NaN payload clears the exact flag: Scalars with a Float64 dense cache.
  Column nanrow = column_from_scalars({i(1), f(kNaN)});
  EXPECT_EQ(nanrow.storage().tag(), StorageTag::MaterializedScalars);
  ASSERT_NE(nanrow.dense_cache(), nullptr);
  EXPECT_EQ(nanrow.dense_cache()->kind, DenseKind::F64);
  EXPECT_EQ(bits(nanrow.validity()), (std::vector<int>{1, 0}));

  // Other dtypes go to column_new.
  Column ints = column_from_scalars({i(1), i(2)});
  EXPECT_EQ(ints.dtype(), DType(DTypeKind::Int64));
  EXPECT_EQ(ints.storage().tag(), StorageTag::I64Buffer);

  // Incompatible values become an object column exactly as given.
  Column obj = column_from_scalars({Scalar::timedelta64(1), i(1), null()});
  EXPECT_EQ(obj.dtype(), DType(DTypeKind::Utf8));
  EXPECT_EQ(dbg(column_values(obj)), dbg({Scalar::timedelta64(1), i(1), null()}));
  EXPECT_EQ(bits(obj.validity()), (std::vector<int>{1, 1, 0}));
}

// ---- typed constructors ----

TEST(ColumnBuildF64, FlagsAndBackings) {
  struct Case {
    std::vector<double> in;
    bool finite;
    std::vector<int> valid;
  };
  for (const Case& c : std::vector<Case>{{{1.0, 2.0}, true, {1, 1}},
                                         {{1.0, kInf}, false, {1, 1}},
                                         {{kNaN, 1.0, -kInf}, false, {0, 1, 1}},
                                         {{}, true, {}}}) {
    Column col = column_from_f64_vec(c.in);
    const auto* buf = col.storage().get_if<F64Buffer>();
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->nan_free, 1);
    ASSERT_NE(buf->finite.get(), nullptr);
    EXPECT_EQ(*buf->finite.get(), c.finite);
    EXPECT_EQ(bits(col.validity()), c.valid);
  }
  // Long input: the block scan finds a NaN far from the start.
  std::vector<double> many(5000, 1.0);
  many[4321] = kNaN;
  Column col = column_from_f64_vec(many);
  EXPECT_EQ(validity_count_invalid(col.validity()), 1u);
  EXPECT_FALSE(validity_is_valid(col.validity(), 4321));
}

TEST(ColumnBuildF64, VectorIsNotCopied) {
  std::vector<double> v = {1.0, 2.0, 3.0};
  const double* data = v.data();
  Column col = column_from_f64_vec(std::move(v));
  EXPECT_EQ(col.storage().get_if<F64Buffer>()->data->data(), data);
  EXPECT_TRUE(col.validity().is_all_valid_form());
}

TEST(ColumnBuildF64, HintedAndValidity) {
  // The hint is trusted: a NaN stays a valid row.
  Column trusted = column_from_f64_vec_hinted({kNaN, 1.0}, false);
  EXPECT_EQ(trusted.storage().tag(), StorageTag::F64SharedVec);
  EXPECT_TRUE(validity_all_valid(trusted.validity()));

  Column scanned = column_from_f64_vec_nan_scan({kNaN, 1.0});
  EXPECT_EQ(scanned.storage().tag(), StorageTag::F64Buffer);
  EXPECT_EQ(bits(scanned.validity()), (std::vector<int>{0, 1}));

  Column allvalid = column_from_f64_vec_with_validity({1.0, 2.0}, validity_new_all_valid(2));
  EXPECT_EQ(allvalid.storage().tag(), StorageTag::F64SharedVec);

  std::vector<double> v = {1.0, 99.0, kNaN};
  const double* data = v.data();
  Column nullable = column_from_f64_vec_with_validity(std::move(v), mask_of({1, 0, 0}));
  const auto* nv = nullable.storage().get_if<F64NullableVec>();
  ASSERT_NE(nv, nullptr);
  EXPECT_EQ(nv->data->data(), data);
  EXPECT_EQ(bits(nullable.validity()), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(dbg(column_values(nullable)), dbg({f(1.0), null(NullKind::NaN), f(kNaN)}));

  EXPECT_NE(panic_message([] { column_from_f64_vec_with_validity({1.0}, mask_of({1, 0})); }), "<no panic>");

  Column values = column_from_f64_values({kNaN});
  const auto* buf = values.storage().get_if<F64Buffer>();
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf->nan_free, 0);
  EXPECT_EQ(buf->finite.get(), nullptr);
  EXPECT_TRUE(validity_all_valid(values.validity()));
}

TEST(ColumnBuildChunks, ConcatenatedSlices) {
  auto a = share_vec(std::vector<double>{1, 2, 3});
  auto b2 = share_vec(std::vector<double>{4, 5});
  Column c = column_from_f64_chunks({{a, 1, 2}, {b2, 0, 2}}, 4);
  EXPECT_EQ(c.storage().tag(), StorageTag::ConcatF64Slices);
  EXPECT_EQ(dbg(column_values(c)), dbg({f(2), f(3), f(4), f(5)}));

  auto ia = share_vec(std::vector<std::int64_t>{7, 8});
  Column ic = column_from_i64_chunks({{ia, 0, 2}, {ia, 1, 1}}, 3);
  EXPECT_EQ(dbg(column_values(ic)), dbg({i(7), i(8), i(8)}));
  // A row count that disagrees with the records is refused before any read.
  EXPECT_NE(panic_message([&] { column_from_i64_chunks({{ia, 0, 2}}, 3); }), "<no panic>");
  EXPECT_NE(panic_message([&] {
              column_from_f64_chunks({{a, 0, ~std::uint64_t{0}}, {a, 0, 2}}, 1);
            }),
            "<no panic>");
}

TEST(ColumnBuildTyped, IntBoolAndTimes) {
  Column iv = column_from_i64_vec({1, 2});
  EXPECT_EQ(iv.storage().tag(), StorageTag::I64SharedVec);
  Column ival = column_from_i64_values({1, 2});
  EXPECT_EQ(ival.storage().tag(), StorageTag::I64Buffer);
  EXPECT_EQ(dbg(column_values(ival)), dbg({i(1), i(2)}));

  Column bo = column_from_bool_vec({1, 0});
  EXPECT_EQ(bo.storage().tag(), StorageTag::BoolBuffer);
  Column bn = column_from_bool_vec_with_validity({1, 0, 1}, mask_of({1, 0, 1}));
  EXPECT_EQ(bn.storage().tag(), StorageTag::BoolNullableBytes);
  EXPECT_EQ(dbg(column_values(bn)), dbg({b(true), null(), b(true)}));
  EXPECT_EQ(column_from_bool_vec_with_validity({1}, mask_of({1})).storage().tag(), StorageTag::BoolBuffer);

  Column dt = column_from_datetime_vec({5});
  EXPECT_EQ(dt.storage().tag(), StorageTag::DatetimeBuffer);
  EXPECT_EQ(dt.dtype(), DType::datetime64());

  Column dv = column_from_datetime_vec_with_validity({5, 6}, mask_of({1, 1}));
  EXPECT_EQ(dv.storage().tag(), StorageTag::DatetimeSharedVec);
  Column dn = column_from_datetime_vec_with_validity({5, 6}, mask_of({0, 1}));
  EXPECT_EQ(dn.storage().tag(), StorageTag::DatetimeNullableVec);
  EXPECT_EQ(dbg(column_values(dn)), dbg({null(NullKind::NaT), Scalar::datetime64(6)}));

  Column tn = column_from_timedelta_vec_with_validity({5, 6}, mask_of({1, 0}));
  EXPECT_EQ(tn.storage().tag(), StorageTag::TimedeltaNullableVec);
  EXPECT_EQ(tn.dtype(), DType(DTypeKind::Timedelta64));
  EXPECT_EQ(dbg(column_values(tn)), dbg({Scalar::timedelta64(5), null(NullKind::NaT)}));
  EXPECT_EQ(column_from_timedelta_vec_with_validity({1}, validity_new_all_valid(1)).storage().tag(),
            StorageTag::TimedeltaSharedVec);
  EXPECT_NE(panic_message([] { column_from_timedelta_vec_with_validity({1, 2}, validity_new_all_valid(3)); }),
            "<no panic>");
}

TEST(ColumnBuildUtf8, RowsAndChecks) {
  Column none = column_from_utf8_buffer({}, {});
  EXPECT_EQ(column_len(none), 0u);
  Column two = column_from_utf8_buffer({'a', 'b', 'c'}, {0, 1, 3});
  EXPECT_EQ(column_len(two), 2u);
  EXPECT_EQ(two.storage().tag(), StorageTag::Utf8Buffer);
  EXPECT_EQ(dbg(column_values(two)), dbg({s("a"), s("bc")}));
  const std::string e = "\xc3\xa9";  // é
  Column accent = column_from_utf8_buffer({e[0], e[1], 'x'}, {0, 2, 3});
  EXPECT_EQ(dbg(column_values(accent)), dbg({s("\xc3\xa9"), s("x")}));

  // Bad input from outside is refused where it enters; the process survives.
  struct Bad {
    std::vector<char> bytes;
    std::vector<std::uint64_t> offsets;
  };
  for (const Bad& bad : std::vector<Bad>{
           {{'a', 'b'}, {1, 2}},                 // does not start at 0
           {{'a', 'b'}, {0, 2, 1}},              // decreasing
           {{'a', 'b'}, {0, 1}},                 // does not end at the byte length
           {{'a'}, {0, 5}},                      // past the bytes
           {{'\xff'}, {0, 1}},                   // not UTF-8
           {{e[0], e[1]}, {0, 1, 2}},            // splits a character
       }) {
    EXPECT_NE(panic_message([&] { column_from_utf8_buffer(bad.bytes, bad.offsets); }), "<no panic>");
  }
  EXPECT_EQ(panic_message([] { column_from_utf8_buffer({'\xff'}, {0, 1}); }),
            "contiguous utf8 buffer is valid by construction");
}

TEST(ColumnBuildObject, KeepsValuesAsGiven) {
  Column c = column_object_from_scalars({i(1), s("a"), f(kNaN), null()});
  EXPECT_EQ(c.dtype(), DType(DTypeKind::Utf8));
  EXPECT_EQ(dbg(column_values(c)), dbg({i(1), s("a"), f(kNaN), null()}));
  EXPECT_EQ(bits(c.validity()), (std::vector<int>{1, 1, 0, 0}));
}

// ---- categorical codes ----

TEST(ColumnBuildCodes, CodesOutsideTheCategoriesAreMissing) {
  Column c = column_from_codes_and_categories({0, 2, -1, 5}, CategoricalMeta{{s("a"), s("b"), s("c")}, true});
  EXPECT_EQ(c.dtype(), DType(DTypeKind::Categorical));
  ASSERT_NE(c.categories(), nullptr);
  EXPECT_TRUE(c.categories()->ordered);
  EXPECT_EQ(dbg(column_values(c)), dbg({s("a"), s("c"), null(NullKind::NaN), null(NullKind::NaN)}));
  EXPECT_EQ(*c.storage().get_if<CategoricalCodes>()->codes, (std::vector<std::int32_t>{0, 2, -1, -1}));
  EXPECT_EQ(bits(c.validity()), (std::vector<int>{1, 1, 0, 0}));
  EXPECT_FALSE(c.narrow_width().has_value());

  Column placeholders = column_from_category_codes(DTypeKind::Categorical, std::vector<std::int32_t>(70, -1), {});
  EXPECT_EQ(column_len(placeholders), 70u);
  EXPECT_EQ(validity_count_valid(placeholders.validity()), 0u);
  EXPECT_EQ(placeholders.categories(), nullptr);
}

TEST(ColumnBuildCodes, WithCategoriesSharesBuffers) {
  Column c = column_from_category_codes(DTypeKind::Categorical, {1, 0}, {s("x"), s("y")});
  Column meta = column_with_categories(c, CategoricalMeta{{s("x"), s("y")}, false});
  ASSERT_NE(meta.categories(), nullptr);
  const auto* a = c.storage().get_if<CategoricalCodes>();
  const auto* m = meta.storage().get_if<CategoricalCodes>();
  EXPECT_EQ(a->codes, m->codes);
  EXPECT_EQ(a->categories, m->categories);
  // Materialising one fills the shared values cell of both.
  EXPECT_EQ(column_values(meta).data(), column_values(c).data());

  Column cleared = column_with_categories(meta, std::nullopt);
  EXPECT_EQ(cleared.categories(), nullptr);
  EXPECT_EQ(dbg(column_values(cleared)), dbg({s("y"), s("x")}));
}

// ---- finishing ----

namespace {
Column with_cast_flags(Column c, std::optional<NarrowWidth> w, bool utf8 = false) {
  ColumnParts p = std::move(c).into_parts();
  p.narrow_width = w;
  p.utf8_flag = utf8;
  return Column(std::move(p));
}
}  // namespace

TEST(ColumnBuildFinish, NarrowWidthCarriesOnlyWhereItFits) {
  const Column int8_src = with_cast_flags(column_from_i64_vec({1}), NarrowWidth::Int8);
  const Column f32_src = with_cast_flags(column_from_f64_vec({1.0}), NarrowWidth::Float32);
  struct Case {
    Column result;
    const Column* source;
    std::optional<NarrowWidth> expect;
  };
  std::vector<Case> cases;
  cases.push_back({column_new(DTypeKind::Int64, {i(1), null()}), &int8_src, std::nullopt});
  cases.push_back({column_new(DTypeKind::Int64Nullable, {i(1), null()}), &int8_src, NarrowWidth::Int8});
  cases.push_back({column_from_i64_vec({4}), &int8_src, NarrowWidth::Int8});
  cases.push_back({column_from_f64_vec({4}), &int8_src, std::nullopt});
  cases.push_back({column_from_f64_vec({4}), &f32_src, NarrowWidth::Float32});
  cases.push_back({column_new(DTypeKind::Float64Nullable, {f(1)}), &f32_src, NarrowWidth::Float32});
  cases.push_back({column_from_i64_vec({4}), &f32_src, std::nullopt});
  for (Case& c : cases) {
    EXPECT_EQ(column_finish_like(std::move(c.result), *c.source).narrow_width(), c.expect);
  }
}

TEST(ColumnBuildFinish, FlagsAndZone) {
  const Column text_src = with_cast_flags(column_from_utf8_buffer({'a'}, {0, 1}), std::nullopt, true);
  EXPECT_TRUE(column_finish_like(column_from_utf8_buffer({'b'}, {0, 1}), text_src).utf8_flag());
  EXPECT_FALSE(column_finish_like(column_from_i64_vec({1}), text_src).utf8_flag());

  const Column zoned = column_new(DType::datetime64("Europe/Paris"), {Scalar::datetime64(1)});
  EXPECT_EQ(column_finish_like(column_from_datetime_vec({2}), zoned).dtype(), DType::datetime64("Europe/Paris"));
  EXPECT_EQ(column_finish_like(column_from_i64_vec({2}), zoned).dtype(), DType(DTypeKind::Int64));

  EXPECT_TRUE(column_with_utf8_flag(column_from_utf8_buffer({}, {0})).utf8_flag());
  EXPECT_FALSE(column_with_utf8_flag(with_cast_flags(column_from_i64_vec({1}), std::nullopt, true)).utf8_flag());
}

TEST(ColumnBuildFinish, InheritFlagsRechecksWidth) {
  const Column u8 = with_cast_flags(column_from_i64_vec({1}), NarrowWidth::UInt8);
  EXPECT_EQ(column_inherit_flags(column_from_i64_vec({0, 255}), u8).narrow_width(), NarrowWidth::UInt8);
  EXPECT_EQ(column_inherit_flags(column_from_i64_vec({0, 256}), u8).narrow_width(), std::nullopt);
  // A result that already has a width keeps it untouched.
  EXPECT_EQ(column_inherit_flags(with_cast_flags(column_from_i64_vec({999}), NarrowWidth::Int16), u8).narrow_width(),
            NarrowWidth::Int16);
  // The text flag is set, never cleared.
  const Column text_src = with_cast_flags(column_from_utf8_buffer({'a'}, {0, 1}), std::nullopt, true);
  EXPECT_TRUE(column_inherit_flags(column_from_utf8_buffer({}, {0}), text_src).utf8_flag());
  const Column plain = column_from_utf8_buffer({}, {0});
  EXPECT_TRUE(column_inherit_flags(with_cast_flags(column_from_utf8_buffer({}, {0}), std::nullopt, true), plain).utf8_flag());
}

TEST(ColumnBuildFinish, WithDtype) {
  Column src = with_cast_flags(column_new(DTypeKind::Int64Nullable, {i(1), null()}), NarrowWidth::Int16);
  Column as_int = column_with_dtype(src, DTypeKind::Int64);
  EXPECT_EQ(as_int.dtype(), DType(DTypeKind::Int64));
  EXPECT_EQ(as_int.narrow_width(), NarrowWidth::Int16);  // no all-valid condition here
  EXPECT_EQ(as_int.dense_cache(), nullptr);
  EXPECT_TRUE(as_int.validity().shares_words_with(src.validity()));
  EXPECT_EQ(column_with_dtype(src, DTypeKind::Float64).narrow_width(), std::nullopt);

  Column cat = column_new(DTypeKind::Categorical, {s("a")});
  EXPECT_NE(column_with_dtype(cat, DTypeKind::Categorical).categories(), nullptr);
  EXPECT_EQ(column_with_dtype(cat, DTypeKind::Utf8).categories(), nullptr);
}

// ---- value helpers ----

TEST(ColumnBuildValues, NormalizeMissing) {
  struct Case {
    Scalar in;
    DType target;
    Scalar out;
  };
  const std::vector<Case> cases = {
      {f(kNaN), DType::datetime64(), null(NullKind::NaT)},
      {f(kNaN), DTypeKind::Timedelta64, null(NullKind::NaT)},
      {null(NullKind::NaN), DType::datetime64("UTC"), null(NullKind::NaT)},
      {null(), DTypeKind::Timedelta64, Scalar::timedelta64(kNaT)},
      {null(), DTypeKind::Float64, null(NullKind::NaN)},
      {null(), DTypeKind::Int64, null()},
      {null(NullKind::NaT), DTypeKind::Int64, null(NullKind::NaT)},
      {f(kNaN), DTypeKind::Int64, f(kNaN)},
      {i(3), DType::datetime64(), i(3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::types::scalar_debug(scalar_normalize_missing(c.in, c.target)), qv::types::scalar_debug(c.out))
        << qv::types::scalar_debug(c.in) << " -> " << qv::types::dtype_debug(c.target);
  }
}

TEST(ColumnBuildValues, DenseCacheFromScalars) {
  const std::vector<Scalar> v = {b(true), i(7), f(2.5), null()};
  DenseCache bo = dense_cache_from_scalars(v, DTypeKind::BoolNullable);
  EXPECT_EQ(*bo.bytes, (std::vector<std::uint8_t>{1, 0, 0, 0}));
  DenseCache in = dense_cache_from_scalars(v, DTypeKind::Int64);
  EXPECT_EQ(*in.i64, (std::vector<std::int64_t>{1, 7, 0, 0}));
  DenseCache fl = dense_cache_from_scalars(v, DTypeKind::Float64);
  EXPECT_EQ(*fl.f64, (std::vector<double>{1.0, 7.0, 2.5, 0.0}));
  DenseCache cat = dense_cache_from_scalars(v, DTypeKind::Categorical);
  EXPECT_EQ(*cat.i64, (std::vector<std::int64_t>{-1, 7, -1, -1}));

  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const std::vector<Scalar> pv = {null(), Scalar::period(4, monthly), i(9)};
  DenseCache per = dense_cache_from_scalars(pv, DTypeKind::Period);
  EXPECT_EQ(per.kind, DenseKind::Period);
  EXPECT_EQ(*per.i64, (std::vector<std::int64_t>{kNaT, 4, 9}));
  EXPECT_EQ(per.freq, monthly);
  EXPECT_EQ(dense_cache_from_scalars({}, DTypeKind::Period).freq, (PeriodFreq{PeriodFreqKind::Daily, 0}));
  const std::vector<Scalar> dv = {Scalar::datetime64(3), s("x")};
  DenseCache dt = dense_cache_from_scalars(dv, DType::datetime64());
  EXPECT_EQ(dt.kind, DenseKind::Datetime);
  EXPECT_EQ(*dt.i64, (std::vector<std::int64_t>{3, kNaT}));
}
