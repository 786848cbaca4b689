#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "columnar/storage/strided.h"
#include "types/error.h"

using namespace qv::columnar;
using qv::columnar::testing::dbg;
using qv::columnar::testing::panic_message;
using qv::columnar::testing::utf8_column;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kU64Max;

std::string bits(const Column& c) {
  std::string out;
  for (std::uint64_t i = 0; i < c.validity().len(); ++i) out += validity_is_valid(c.validity(), i) ? '1' : '0';
  return out;
}

StorageTag tag(const Column& c) { return c.storage().tag(); }

std::vector<std::uint64_t> iota_positions(std::uint64_t start, std::uint64_t n, std::uint64_t step = 1) {
  std::vector<std::uint64_t> p(n);
  for (std::uint64_t i = 0; i < n; ++i) p[i] = start + i * step;
  return p;
}

std::vector<double> ramp(std::uint64_t n) {
  std::vector<double> v(n);
  std::iota(v.begin(), v.end(), 0.0);
  return v;
}

std::vector<std::int64_t> iramp(std::uint64_t n) {
  std::vector<std::int64_t> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// A mask over `s`: '1' valid, '0' missing.
ValidityMask mask_from_bits(const std::string& s) {
  WordVec w(word_count_for(s.size()), 0ULL);
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '1') w[i >> 6] |= 1ULL << (i & 63);
  return validity_from_words(std::move(w), s.size());
}

Column categorical(std::vector<std::int32_t> codes, bool ordered = false) {
  return column_from_codes_and_categories(std::move(codes),
                                          CategoricalMeta{{Scalar::utf8("a"), Scalar::utf8("b")}, ordered});
}

const double* f64_data(const Column& c) {
  if (const auto* b = c.storage().get_if<F64Buffer>()) return b->data->data();
  if (const auto* b = c.storage().get_if<F64Window>()) return b->data->data();
  if (const auto* b = c.storage().get_if<F64Strided>()) return b->data->data();
  return nullptr;
}

std::vector<OptPosition> opt(std::initializer_list<std::int64_t> entries) {
  std::vector<OptPosition> out;
  for (std::int64_t e : entries) out.push_back(e < 0 ? OptPosition{} : OptPosition{static_cast<std::uint64_t>(e)});
  return out;
}

}  // namespace

// ---- gathering by positions ----

TEST(GatherPositions, EmptyPositionsKeepTheDtypeAndTypedStorage) {
  const std::vector<std::uint64_t> none;
  const Column f = column_take(column_from_f64_vec({1.0, 2.0}), none);
  EXPECT_EQ(f.dtype(), DType(DTypeKind::Float64));
  EXPECT_EQ(tag(f), StorageTag::F64SharedVec);
  EXPECT_EQ(column_len(f), 0u);
  EXPECT_EQ(tag(column_take(column_from_i64_values({1, 2}), none)), StorageTag::I64SharedVec);
  EXPECT_EQ(tag(column_take(column_from_bool_vec({1, 0}), none)), StorageTag::BoolBuffer);
  const Column u = column_take(utf8_column({"x"}), none);
  EXPECT_EQ(u.dtype(), DType(DTypeKind::Utf8));
  EXPECT_EQ(column_len(u), 0u);
}

TEST(GatherPositions, ConsecutivePositionsFromSixtyFourShareTheBuffer) {
  const Column src = column_from_f64_vec(ramp(200));
  const Column win = column_take(src, iota_positions(10, 100));
  ASSERT_EQ(tag(win), StorageTag::F64Window);
  EXPECT_EQ(f64_data(win), f64_data(src));
  EXPECT_EQ(win.storage().get_if<F64Window>()->offset, 10u);
  EXPECT_EQ(dbg(win).front(), "Float64(10.0)");
  EXPECT_EQ(dbg(win).back(), "Float64(109.0)");
  EXPECT_TRUE(validity_all_valid(win.validity()));

  // A window of a window adds the offsets.
  const Column again = column_take(win, iota_positions(5, 64));
  ASSERT_EQ(tag(again), StorageTag::F64Window);
  EXPECT_EQ(again.storage().get_if<F64Window>()->offset, 15u);
  EXPECT_EQ(f64_data(again), f64_data(src));

  const Column copy = column_take(src, iota_positions(10, 63));
  EXPECT_EQ(tag(copy), StorageTag::F64SharedVec);
  EXPECT_EQ(dbg(copy).back(), "Float64(72.0)");
}

TEST(GatherPositions, WindowsNeverReachPastTheColumnInsideTheirBuffer) {
  // A 100-row window onto a 200-value buffer: rows 50..149 exist in the buffer only.
  const Column win = column_take(column_from_f64_vec(ramp(200)), iota_positions(0, 100));
  ASSERT_EQ(tag(win), StorageTag::F64Window);
  EXPECT_EQ(panic_message([&] { column_take(win, iota_positions(50, 100)); }),
            "index out of bounds: the len is 100 but the index is 100");
  const Column text = column_take(utf8_column(std::vector<std::string>(200, "t")), iota_positions(0, 100));
  ASSERT_EQ(tag(text), StorageTag::Utf8Window);
  EXPECT_EQ(panic_message([&] { column_take(text, iota_positions(60, 64)); }),
            "index out of bounds: the len is 100 but the index is 100");
}

TEST(GatherPositions, ProgressionsFromTenTwentyFourGoStrided) {
  const Column src = column_from_i64_values(iramp(4096));
  const Column even = column_take(src, iota_positions(0, 1024, 2));
  ASSERT_EQ(tag(even), StorageTag::I64Strided);
  const auto* s = even.storage().get_if<I64Strided>();
  EXPECT_EQ(s->step, 2);
  EXPECT_EQ(s->data, src.storage().get_if<I64Buffer>()->data);
  EXPECT_EQ(dbg(even)[1023], "Int64(2046)");

  auto repeated = iota_positions(0, 1024, 2);
  repeated[500] = repeated[499];
  EXPECT_EQ(tag(column_take(src, repeated)), StorageTag::I64SharedVec);
  std::vector<std::uint64_t> decreasing = iota_positions(0, 1024, 2);
  std::reverse(decreasing.begin(), decreasing.end());
  EXPECT_EQ(tag(column_take(src, decreasing)), StorageTag::I64SharedVec);
  EXPECT_EQ(tag(column_take(src, iota_positions(0, 1023, 2))), StorageTag::I64SharedVec);
  // The last position at the length is an out-of-range position, not a window.
  EXPECT_EQ(panic_message([&] { column_take(src, iota_positions(4096 - 1023 * 4, 1024, 4)); }),
            "index out of bounds: the len is 4096 but the index is 4096");
}

TEST(GatherPositions, CategoricalCodesStayCodedAndShareCategories) {
  const Column src = categorical({0, -1, 1, 0}, true);
  const Column got = column_take(src, std::vector<std::uint64_t>{1, 2, 1, 3});
  ASSERT_EQ(tag(got), StorageTag::CategoricalCodes);
  EXPECT_EQ(got.storage().get_if<CategoricalCodes>()->categories,
            src.storage().get_if<CategoricalCodes>()->categories);
  EXPECT_EQ(*got.storage().get_if<CategoricalCodes>()->codes, (std::vector<std::int32_t>{-1, 1, -1, 0}));
  EXPECT_EQ(bits(got), "0101");
  ASSERT_NE(got.categories(), nullptr);
  EXPECT_TRUE(got.categories()->ordered);
  EXPECT_EQ(dbg(got), (std::vector<std::string>{"Null(NaN)", "Utf8(\"b\")", "Null(NaN)", "Utf8(\"a\")"}));
}

TEST(GatherPositions, NaNIsMissingOnlyWhereTheSourceHasMissingRows) {
  // All valid (the builder trusts the caller): a NaN stays a valid value.
  const Column trusted = column_from_f64_vec_hinted({1.0, kNaN, 3.0}, false);
  const Column a = column_take(trusted, std::vector<std::uint64_t>{1, 0});
  EXPECT_EQ(bits(a), "11");
  EXPECT_TRUE(std::isnan(column_f64_slice(a)->front()));

  // With missing rows a NaN value becomes a missing row, also where the mask says valid.
  std::vector<double> v{1.0, kNaN, 3.0, 4.0};
  const Column masked(DType(DTypeKind::Float64), f64_buffer_storage_maybe_nan(share_vec(v), FiniteHint::Unknown),
                      mask_from_bits("1110"));
  const Column b = column_take(masked, std::vector<std::uint64_t>{1, 3, 2, 0});
  EXPECT_EQ(bits(b), "0011");
  EXPECT_EQ(dbg(b)[2], "Float64(3.0)");
  // The same rows described by a run of missing rows.
  const Column runs(DType(DTypeKind::Float64), f64_buffer_storage_maybe_nan(share_vec(v), FiniteHint::Unknown),
                    validity_with_runs(std::make_shared<const NullRunList>(NullRunList{{3, 1}}), 4));
  EXPECT_EQ(bits(column_take(runs, std::vector<std::uint64_t>{1, 3, 2, 0})), "0011");
}

TEST(GatherPositions, MissingRowsOfNullableVectorsFollowTheColumnMask) {
  std::vector<std::uint64_t> pos{2, 0, 2, 1};
  const Column i = column_from_i64_vec_with_validity({7, 8, 9}, mask_from_bits("101"));
  const Column gi = column_take(i, pos);
  EXPECT_EQ(tag(gi), StorageTag::I64NullableVec);
  EXPECT_EQ(bits(gi), "1110");
  EXPECT_EQ(dbg(gi), (std::vector<std::string>{"Int64(9)", "Int64(7)", "Int64(9)", "Null(Null)"}));

  const Column b = column_from_bool_vec_with_validity({1, 0, 1}, mask_from_bits("011"));
  EXPECT_EQ(bits(column_take(b, pos)), "1011");

  const Column d = column_with_dtype(column_from_datetime_vec_with_validity({10, 20, 30}, mask_from_bits("110")),
                                     DType::datetime64("Asia/Tokyo"));
  const Column gd = column_take(d, pos);
  EXPECT_EQ(gd.dtype(), DType::datetime64("Asia/Tokyo"));
  EXPECT_EQ(bits(gd), "0101");

  // Only the nullable form of the built dtype is restored: Int64Nullable stays Int64Nullable.
  const Column n = column_with_dtype(i, DType(DTypeKind::Int64Nullable));
  EXPECT_EQ(column_take(n, pos).dtype(), DType(DTypeKind::Int64Nullable));
}

TEST(GatherPositions, TextRowsAreCopiedPerPosition) {
  const Column src = column_with_utf8_flag(utf8_column({"ab", "", "cde"}));
  const Column got = column_take(src, std::vector<std::uint64_t>{2, 2, 1, 0});
  ASSERT_EQ(tag(got), StorageTag::Utf8Buffer);
  const auto* b = got.storage().get_if<Utf8Buffer>();
  EXPECT_EQ(std::string(b->bytes->begin(), b->bytes->end()), "cdecdeab");
  EXPECT_EQ(*b->offsets, (std::vector<std::uint64_t>{0, 3, 6, 6, 8}));
  EXPECT_TRUE(got.utf8_flag());

  const Column win = column_take(src, std::vector<std::uint64_t>{1, 2});
  EXPECT_EQ(dbg(win), (std::vector<std::string>{"Utf8(\"\")", "Utf8(\"cde\")"}));

  const Column long_src = utf8_column(std::vector<std::string>(100, "xy"));
  const Column w = column_take(long_src, iota_positions(20, 64));
  ASSERT_EQ(tag(w), StorageTag::Utf8Window);
  EXPECT_EQ(w.storage().get_if<Utf8Window>()->offset, 20u);

  // Nullable text keeps its null kind and its mask.
  const Column nullable = column_from_utf8_parts_with_validity({'a', 'b'}, {0, 1, 2}, mask_from_bits("01"), NullKind::NaN);
  const Column gn = column_take(nullable, std::vector<std::uint64_t>{1, 0, 1});
  EXPECT_EQ(dbg(gn), (std::vector<std::string>{"Utf8(\"b\")", "Null(NaN)", "Utf8(\"b\")"}));
}

TEST(GatherPositions, ObjectColumnsFallBackToScalarsKeepingFlags) {
  const Column src =
      column_with_utf8_flag(column_object_from_scalars({Scalar::int64(1), Scalar::utf8("x"), Scalar::null()}));
  const Column got = column_take(src, std::vector<std::uint64_t>{2, 1, 0});
  EXPECT_EQ(tag(got), StorageTag::MaterializedScalars);
  EXPECT_TRUE(got.utf8_flag());
  EXPECT_EQ(bits(got), "011");
  EXPECT_EQ(dbg(got), (std::vector<std::string>{"Null(Null)", "Utf8(\"x\")", "Int64(1)"}));
}

TEST(GatherPositions, DatetimeZoneSurvivesTheTake) {
  const Column src = column_with_dtype(column_from_datetime_vec({1, 2, 3}), DType::datetime64("UTC"));
  const Column got = column_take(src, std::vector<std::uint64_t>{2, 0});
  EXPECT_EQ(got.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(tag(got), StorageTag::DatetimeSharedVec);
  EXPECT_EQ(dbg(got), (std::vector<std::string>{"Datetime64(3)", "Datetime64(1)"}));
}

TEST(GatherPositions, OutOfRangePositionFailsOnEveryPath) {
  struct Case {
    const char* name;
    Column column;
  };
  const std::vector<Case> cases = {
      {"f64 buffer", column_from_f64_vec({1, 2, 3})},
      {"f64 with missing", column_from_f64_vec({1, kNaN, 3})},
      {"i64 buffer", column_from_i64_values({1, 2, 3})},
      {"i64 nullable", column_from_i64_vec_with_validity({1, 2, 3}, mask_from_bits("101"))},
      {"bool", column_from_bool_vec({1, 0, 1})},
      {"utf8", utf8_column({"a", "b", "c"})},
      {"utf8 nullable", column_from_utf8_parts_with_validity({'a', 'b', 'c'}, {0, 1, 2, 3}, mask_from_bits("011"),
                                                             NullKind::Null)},
      {"categorical", categorical({0, 1, 0})},
      {"object", column_object_from_scalars({Scalar::int64(1), Scalar::utf8("x"), Scalar::null()})},
      {"period", column_from_period_ordinals({1, 2, 3}, PeriodFreq{})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(panic_message([&] { column_take(c.column, std::vector<std::uint64_t>{0, 3}); }),
              "index out of bounds: the len is 3 but the index is 3");
    // The source is unharmed and still gathers.
    EXPECT_EQ(column_len(column_take(c.column, std::vector<std::uint64_t>{2, 0})), 2u);
  }
}

// ---- contiguous ranges ----

TEST(GatherRange, BoundsAreCheckedBeforeAnyRead) {
  const Column src = column_from_f64_vec({1, 2, 3});
  EXPECT_EQ(column_len(column_slice_range(src, 3, 0)), 0u);
  EXPECT_EQ(panic_message([&] { column_slice_range(src, 3, 1); }), "contiguous range end must be within column length");
  EXPECT_EQ(panic_message([&] { column_slice_range(src, kU64Max - 1, 5); }), "contiguous range end must not overflow");
}

TEST(GatherRange, SharedBuffersBecomeWindows) {
  const Column f = column_from_f64_vec(ramp(10));
  const Column one = column_slice_range(f, 4, 1);
  ASSERT_EQ(tag(one), StorageTag::F64Window);
  EXPECT_EQ(f64_data(one), f64_data(f));
  const Column outer = column_slice_range(f, 2, 6);
  const Column inner = column_slice_range(outer, 3, 2);
  ASSERT_EQ(tag(inner), StorageTag::F64Window);
  EXPECT_EQ(inner.storage().get_if<F64Window>()->offset, 5u);
  EXPECT_EQ(dbg(inner), (std::vector<std::string>{"Float64(5.0)", "Float64(6.0)"}));

  const Column shared = column_from_i64_vec(iramp(10));
  const Column iw = column_slice_range(column_slice_range(shared, 1, 8), 2, 3);
  ASSERT_EQ(tag(iw), StorageTag::I64SharedVecWindow);
  EXPECT_EQ(iw.storage().get_if<I64SharedVecWindow>()->offset, 3u);
  EXPECT_EQ(tag(column_slice_range(column_from_i64_values(iramp(10)), 1, 2)), StorageTag::I64Window);

  const Column text = column_slice_range(column_slice_range(utf8_column({"a", "bb", "ccc", "d"}), 1, 3), 1, 2);
  ASSERT_EQ(tag(text), StorageTag::Utf8Window);
  EXPECT_EQ(dbg(text), (std::vector<std::string>{"Utf8(\"ccc\")", "Utf8(\"d\")"}));

  const Column tz = column_with_dtype(column_from_datetime_vec({5, 6, 7}), DType::datetime64("UTC"));
  const Column dw = column_slice_range(tz, 1, 2);
  EXPECT_EQ(tag(dw), StorageTag::I64Window);
  EXPECT_EQ(dw.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(dbg(dw), (std::vector<std::string>{"Datetime64(6)", "Datetime64(7)"}));
}

TEST(GatherRange, MaterialisedFloatsWithoutDenseCacheGoThroughTheGather) {
  const Column src(DType(DTypeKind::Float64),
                   materialized_scalars_storage({Scalar::float64(1), Scalar::float64(2), Scalar::float64(3)}),
                   validity_new_all_valid(3));
  const Column got = column_slice_range(src, 1, 2);
  EXPECT_EQ(tag(got), StorageTag::MaterializedScalars);
  EXPECT_EQ(dbg(got), (std::vector<std::string>{"Float64(2.0)", "Float64(3.0)"}));
}

TEST(GatherRange, FloatMasksAreSlicedAndWindowsKeptWhereMissingRowsHoldNaN) {
  // The builder marks NaN rows missing: the range shares the buffer with a shifted mask.
  std::vector<double> v = ramp(130);
  v[70] = kNaN;
  const Column f = column_from_f64_vec(v);
  const Column w = column_slice_range(f, 65, 10);
  ASSERT_EQ(tag(w), StorageTag::F64Window);
  EXPECT_EQ(bits(w), "1111101111");

  // Materialised values with a dense cache: NaN under every missing row keeps a window,
  // a real number under a missing row forces a copy.
  auto with_cache = [](std::vector<double> cache) {
    ColumnParts p{.dtype = DType(DTypeKind::Float64),
                  .dense_cache = std::make_shared<const DenseCache>(DenseCache::of_f64(share_vec(cache))),
                  .storage = materialized_scalars_storage(
                      {Scalar::float64(1), Scalar::null(NullKind::NaN), Scalar::float64(3)}),
                  .validity = mask_from_bits("101")};
    return Column(std::move(p));
  };
  const Column nan_cache = column_slice_range(with_cache({1, kNaN, 3}), 0, 3);
  EXPECT_EQ(tag(nan_cache), StorageTag::F64Window);
  EXPECT_EQ(bits(nan_cache), "101");
  const Column zero_cache = column_slice_range(with_cache({1, 0, 3}), 0, 3);
  EXPECT_EQ(tag(zero_cache), StorageTag::F64NullableVec);
  EXPECT_EQ(dbg(zero_cache), (std::vector<std::string>{"Float64(1.0)", "Null(NaN)", "Float64(3.0)"}));

  // A nullable vector is windowed in place, carrying the range's mask.
  const Column nv = column_from_f64_vec_with_validity({1, 2, 3, 4}, mask_from_bits("1011"));
  const Column nw = column_slice_range(nv, 1, 2);
  ASSERT_EQ(tag(nw), StorageTag::F64NullableVec);
  EXPECT_EQ(nw.storage().get_if<F64NullableVec>()->offset, 1u);
  EXPECT_EQ(nw.storage().get_if<F64NullableVec>()->data, nv.storage().get_if<F64NullableVec>()->data);
  EXPECT_EQ(bits(nw), "01");
}

TEST(GatherRange, TextWithAContiguousViewCopiesOnlyTheRange) {
  auto storage = make_storage(
      Utf8HexSequence{.start = 0xfe, .digits = 2, .rows = 4, .prefix = share_vec(std::vector<char>{'k'})});
  const Column hex(DType(DTypeKind::Utf8), std::move(storage), validity_new_all_valid(4));
  const Column got = column_slice_range(hex, 1, 2);
  ASSERT_EQ(tag(got), StorageTag::Utf8Buffer);
  const auto* b = got.storage().get_if<Utf8Buffer>();
  EXPECT_EQ(std::string(b->bytes->begin(), b->bytes->end()), "kffk00");
  EXPECT_EQ(*b->offsets, (std::vector<std::uint64_t>{0, 3, 6}));
}

TEST(GatherRange, CategoricalAndObjectColumnsUseTheGather) {
  const Column cat = column_slice_range(categorical({1, 0, -1}), 1, 2);
  EXPECT_EQ(tag(cat), StorageTag::CategoricalCodes);
  EXPECT_EQ(bits(cat), "10");
  const Column obj = column_slice_range(column_object_from_scalars({Scalar::int64(1), Scalar::utf8("x")}), 1, 1);
  EXPECT_EQ(dbg(obj), (std::vector<std::string>{"Utf8(\"x\")"}));
}

// ---- runs of positions ----

TEST(GatherRuns, RunsAreCheckedOnceAgainstTheColumn) {
  const Column src = column_from_i64_values(iramp(8));
  EXPECT_EQ(column_len(column_take_position_runs(src, std::vector<PositionRun>{{0, 2}, {5, 3}}, 5)), 5u);
  EXPECT_EQ(panic_message([&] { column_take_position_runs(src, std::vector<PositionRun>{{0, 1}, {5, 4}}, 5); }),
            "position run end must be in bounds");
  EXPECT_EQ(panic_message([&] { column_take_position_runs(src, std::vector<PositionRun>{{0, 1}, {kU64Max, 2}}, 3); }),
            "position run end must not overflow");
  EXPECT_EQ(panic_message([&] { column_take_position_runs(src, std::vector<PositionRun>{{0, 1}, {2, 2}}, 5); }),
            "position run total must equal the sum of the run lengths");
}

TEST(GatherRuns, TypedColumnsCopyOneRunAtATime) {
  const Column src = column_from_i64_values(iramp(8));
  const Column got = column_take_position_runs(src, std::vector<PositionRun>{{0, 2}, {5, 3}}, 5);
  EXPECT_EQ(tag(got), StorageTag::I64Buffer);
  EXPECT_EQ(*got.storage().get_if<I64Buffer>()->data, (std::vector<std::int64_t>{0, 1, 5, 6, 7}));

  const Column empty = column_take_position_runs(column_from_bool_vec({1, 0}), {}, 0);
  EXPECT_EQ(empty.dtype(), DType(DTypeKind::Bool));
  EXPECT_EQ(column_len(empty), 0u);

  // One run is a slice, window included.
  const Column f = column_from_f64_vec(ramp(10));
  const Column one = column_take_position_runs(f, std::vector<PositionRun>{{3, 5}}, 5);
  ASSERT_EQ(tag(one), StorageTag::F64Window);
  EXPECT_EQ(f64_data(one), f64_data(f));

  const Column tz = column_with_dtype(column_from_datetime_vec({1, 2, 3, 4}), DType::datetime64("UTC"));
  const Column gd = column_take_position_runs(tz, std::vector<PositionRun>{{3, 1}, {0, 2}}, 3);
  EXPECT_EQ(gd.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(dbg(gd), (std::vector<std::string>{"Datetime64(4)", "Datetime64(1)", "Datetime64(2)"}));
}

TEST(GatherRuns, FloatRunsBuildTheMaskFromTheFirstMissingRow) {
  const std::vector<double> v{1, 2, kNaN, 4, 5, 6};
  const Column src(DType(DTypeKind::Float64), f64_buffer_storage_maybe_nan(share_vec(v), FiniteHint::Unknown),
                   mask_from_bits("111101"));
  const Column got = column_take_position_runs(src, std::vector<PositionRun>{{0, 3}, {3, 3}}, 6);
  EXPECT_EQ(bits(got), "110101");
  EXPECT_EQ(dbg(got)[3], "Float64(4.0)");

  // No missing row met: no bitmap at all.
  const Column clean = column_take_position_runs(src, std::vector<PositionRun>{{0, 2}, {5, 1}}, 3);
  EXPECT_TRUE(clean.validity().is_all_valid_form());

  // A Float64Nullable column keeps its dtype through the run copy.
  const Column nullable = column_with_dtype(src, DType(DTypeKind::Float64Nullable));
  EXPECT_EQ(column_take_position_runs(nullable, std::vector<PositionRun>{{0, 1}, {2, 2}}, 3).dtype(),
            DType(DTypeKind::Float64Nullable));
}

TEST(GatherRuns, OtherColumnsGatherTheExpandedPositions) {
  const std::vector<PositionRun> runs{{2, 1}, {0, 2}};
  const Column t = column_take_position_runs(utf8_column({"a", "b", "c"}), runs, 3);
  EXPECT_EQ(dbg(t), (std::vector<std::string>{"Utf8(\"c\")", "Utf8(\"a\")", "Utf8(\"b\")"}));
  const Column c = column_take_position_runs(categorical({1, -1, 0}), std::vector<PositionRun>{{1, 2}, {0, 1}}, 3);
  EXPECT_EQ(tag(c), StorageTag::CategoricalCodes);
  EXPECT_EQ(bits(c), "011");
}

// ---- optional positions ----

TEST(GatherOptional, AbsentAndOutOfRangeEntriesGiveMissingRows) {
  const Column src = column_from_i64_values({10, 20});
  const Column got = column_take_or_null(src, opt({0, -1, 1, 2}));
  EXPECT_EQ(tag(got), StorageTag::I64NullableVec);
  EXPECT_EQ(bits(got), "1010");
  EXPECT_EQ(dbg(got), (std::vector<std::string>{"Int64(10)", "Null(Null)", "Int64(20)", "Null(Null)"}));

  const Column empty = column_take_or_null(column_from_f64_vec({1}), {});
  EXPECT_EQ(empty.dtype(), DType(DTypeKind::Float64));
  EXPECT_EQ(column_len(empty), 0u);
}

TEST(GatherOptional, TypedSourcesGiveTypedNullableResults) {
  struct Case {
    const char* name;
    Column source;
    StorageTag expected;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"float64", column_from_f64_vec({1.5, 2.5}), StorageTag::F64NullableVec,
       {"Float64(2.5)", "Null(NaN)", "Float64(1.5)"}},
      {"bool", column_from_bool_vec({1, 0}), StorageTag::BoolNullableBytes, {"Bool(false)", "Null(Null)", "Bool(true)"}},
      {"bool nullable", column_from_bool_vec_with_validity({1, 0}, mask_from_bits("10")), StorageTag::BoolNullableBytes,
       {"Null(Null)", "Null(Null)", "Bool(true)"}},
      {"timedelta", column_from_timedelta_vec_with_validity({5, 6}, validity_new_all_valid(2)),
       StorageTag::TimedeltaNullableVec, {"Timedelta64(6)", "Null(NaT)", "Timedelta64(5)"}},
      {"period", column_from_period_ordinals({3, 4}, PeriodFreq{PeriodFreqKind::Monthly, 0}),
       StorageTag::PeriodNullableVec, {}},
      {"utf8 buffer", utf8_column({"p", "q"}), StorageTag::Utf8NullableBuffer,
       {"Utf8(\"q\")", "Null(NaN)", "Utf8(\"p\")"}},
      {"utf8 window", column_slice_range(utf8_column(std::vector<std::string>{"o", "p", "q"}), 1, 2),
       StorageTag::Utf8NullableBuffer, {"Utf8(\"q\")", "Null(NaN)", "Utf8(\"p\")"}},
      {"utf8 scalars", column_object_from_scalars({Scalar::utf8("p"), Scalar::utf8("q")}),
       StorageTag::ScalarsTakeOrNull, {"Utf8(\"q\")", "Null(NaN)", "Utf8(\"p\")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Column got = column_gather_optional_positions(c.source, opt({1, -1, 0}), NullKind::NaN);
    EXPECT_EQ(tag(got), c.expected);
    EXPECT_EQ(column_len(got), 3u);
    EXPECT_EQ(validity_is_valid(got.validity(), 1), false);
    if (!c.rows.empty()) {
      EXPECT_EQ(dbg(got), c.rows);
    }
  }
}

TEST(GatherOptional, CategoriesAndZonesComeThrough) {
  const Column cat = column_take_or_null(categorical({1, 0}, true), opt({1, -1}));
  ASSERT_NE(cat.categories(), nullptr);
  EXPECT_TRUE(cat.categories()->ordered);
  EXPECT_EQ(cat.categories()->categories.size(), 2u);
  EXPECT_EQ(dbg(cat), (std::vector<std::string>{"Utf8(\"a\")", "Null(Null)"}));

  const Column tz = column_with_dtype(column_from_datetime_vec({1, 2}), DType::datetime64("UTC"));
  const Column got = column_take_or_null(tz, opt({-1, 1}));
  EXPECT_EQ(got.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(tag(got), StorageTag::DatetimeNullableVec);
  EXPECT_EQ(bits(got), "01");
}

// ---- fill values ----

TEST(GatherFill, TheFillIsUsedOnlyWhereNoRowIsNamed) {
  const Column src = column_from_i64_values({10, 20});
  const Column all = column_take_with_fill(src, opt({1, 0}), Scalar::int64(-7));
  EXPECT_EQ(dbg(all), (std::vector<std::string>{"Int64(20)", "Int64(10)"}));

  const Column zero = column_take_with_fill(src, opt({1, -1, 5}), Scalar::int64(0));
  EXPECT_EQ(bits(zero), "111");
  EXPECT_EQ(dbg(zero), (std::vector<std::string>{"Int64(20)", "Int64(0)", "Int64(0)"}));
}

TEST(GatherFill, MissingFillsKeepTypedStorage) {
  const Column f = column_from_f64_vec({1.5, 2.5});
  const Column by_null = column_take_with_fill(f, opt({0, -1}), Scalar::null(NullKind::NaN));
  const Column by_nan = column_take_with_fill(f, opt({0, -1}), Scalar::float64(kNaN));
  EXPECT_EQ(tag(by_null), StorageTag::F64NullableVec);
  EXPECT_EQ(tag(by_nan), StorageTag::MaterializedScalars);
  EXPECT_EQ(bits(by_null), "10");
  EXPECT_EQ(bits(by_nan), "10");

  const Column text = column_take_with_fill(utf8_column({"a"}), opt({-1, 0}), Scalar::null(NullKind::Null));
  EXPECT_EQ(tag(text), StorageTag::Utf8NullableBuffer);
  EXPECT_EQ(dbg(text), (std::vector<std::string>{"Null(Null)", "Utf8(\"a\")"}));
}

TEST(GatherFill, RealFillsKeepCategories) {
  const Column got = column_take_with_fill(categorical({1, 0}, true), opt({-1, 0}), Scalar::utf8("a"));
  EXPECT_EQ(tag(got), StorageTag::MaterializedScalars);
  ASSERT_NE(got.categories(), nullptr);
  EXPECT_TRUE(got.categories()->ordered);
  EXPECT_EQ(dbg(got), (std::vector<std::string>{"Utf8(\"a\")", "Utf8(\"b\")"}));
}

// ---- strided windows ----

TEST(GatherStrided, WindowsStartAtTenTwentyFourRows) {
  const Column f = column_from_f64_vec(ramp(4096));
  EXPECT_FALSE(column_take_strided(f, 0, 2, 1023).has_value());
  const auto w = column_take_strided(f, 0, 2, 1024);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(tag(*w), StorageTag::F64Strided);
  EXPECT_EQ(f64_data(*w), f64_data(f));
  EXPECT_EQ((*column_f64_slice(*w))[1023], 2046.0);
}

TEST(GatherStrided, NegativeStepsAndNestedWindowsCompose) {
  const Column f = column_from_f64_vec(ramp(4096));
  const auto rev = column_take_strided(f, 4095, -1, 4096);
  ASSERT_TRUE(rev.has_value());
  EXPECT_EQ(column_f64_slice(*rev)->front(), 4095.0);
  EXPECT_EQ(column_f64_slice(*rev)->back(), 0.0);

  const auto outer = column_take_strided(f, 1, 3, 1365);  // rows 1, 4, ..., 4093
  ASSERT_TRUE(outer.has_value());
  const auto inner = column_take_strided(*outer, 1364, -1, 1100);
  ASSERT_TRUE(inner.has_value());
  const auto* s = inner->storage().get_if<F64Strided>();
  EXPECT_EQ(s->start, 4093u);
  EXPECT_EQ(s->step, -3);
  EXPECT_EQ(f64_data(*inner), f64_data(f));
  EXPECT_EQ((*column_f64_slice(*inner))[1099], 4093.0 - 3 * 1099);
}

TEST(GatherStrided, RefusesWhatWouldReadOutsideTheColumn) {
  const Column f = column_from_f64_vec(ramp(4096));
  EXPECT_FALSE(column_take_strided(f, 0, 4, 1025).has_value());       // last row 4096
  EXPECT_FALSE(column_take_strided(f, 1023, -1, 1025).has_value());   // row -1
  EXPECT_FALSE(column_take_strided(f, -1, 1, 1024).has_value());
  EXPECT_FALSE(column_take_strided(f, 0, std::numeric_limits<std::int64_t>::max(), 1024).has_value());
  EXPECT_FALSE(column_take_strided(f, 0, 0, 1024).has_value());
  // A window onto part of a buffer: the buffer goes on, the column does not.
  const Column part = column_slice_range(f, 0, 2000);
  EXPECT_FALSE(column_take_strided(part, 0, 2, 1024).has_value());
  EXPECT_TRUE(column_take_strided(part, 0, 1, 2000).has_value());
}

TEST(GatherStrided, ValidityDecidesWhichSourcesQualify) {
  std::vector<std::int64_t> iv = iramp(2048);
  const Column with_missing = column_from_i64_vec_with_validity(iv, validity_new_all_invalid(2048));
  EXPECT_FALSE(column_take_strided(with_missing, 0, 1, 1024).has_value());
  EXPECT_FALSE(column_take_strided(categorical(std::vector<std::int32_t>(2048, 0)), 0, 1, 1024).has_value());

  std::vector<double> v = ramp(2048);
  v[2] = kNaN;
  const Column f = column_from_f64_vec(v);  // NaN-free buffer, row 2 missing
  const auto w = column_take_strided(f, 0, 2, 1024);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(bits(*w).substr(0, 4), "1011");

  const Column b = column_from_bool_vec(std::vector<std::uint8_t>(2048, 1));
  const auto bw = column_take_strided(b, 2047, -2, 1024);
  ASSERT_TRUE(bw.has_value());
  EXPECT_EQ(tag(*bw), StorageTag::BoolStrided);

  const Column tz = column_with_dtype(column_from_datetime_vec(iramp(2048)), DType::datetime64("UTC"));
  const auto dw = column_take_strided(tz, 1, 2, 1024);
  ASSERT_TRUE(dw.has_value());
  EXPECT_EQ(dw->dtype(), DType::datetime64("UTC"));
  EXPECT_EQ((*column_datetime_i64_slice(*dw))[1], 3);
}
