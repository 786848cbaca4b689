#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "columnar/gather/element_services.h"
#include "columnar/gather/gather.h"
#include "parallel_test_support.h"
#include "types/scalar.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::dbg;
using qv::columnar::testing::error_text;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::valid_rows;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kMin;

// The ColumnError that `fn` throws, as (kind, left, right).
struct Mismatch {
  std::uint64_t left, right;
  friend bool operator==(const Mismatch&, const Mismatch&) = default;
};
std::optional<Mismatch> length_mismatch(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ColumnError& e) {
    if (e.kind() == ColumnError::Kind::LengthMismatch) return Mismatch{e.number_a(), e.number_b()};
  }
  return std::nullopt;
}

Column f64_range(std::uint64_t n) {
  std::vector<double> v(n);
  for (std::uint64_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
  return column_from_f64_vec(std::move(v));
}

std::vector<double> f64_values(const Column& c) {
  std::vector<double> out;
  for (const auto& v : column_values(c)) out.push_back(v.as_f64());
  return out;
}

}  // namespace

TEST(ElementServices, InvertTypedAndMaterialisedColumns) {
  EXPECT_EQ(dbg(column_invert(column_from_i64_vec({0, -1, 5, kMin}))),
            dbg({Scalar::int64(-1), Scalar::int64(0), Scalar::int64(-6), Scalar::int64(INT64_MAX)}));
  EXPECT_EQ(dbg(column_invert(column_from_bool_vec({1, 0, 2}))),
            dbg({Scalar::boolean(false), Scalar::boolean(true), Scalar::boolean(false)}));

  const Column bools = column_new(DType(DTypeKind::Bool), {Scalar::boolean(true), Scalar::null()});
  const Column inv_bools = column_invert(bools);
  EXPECT_EQ(valid_rows(inv_bools), (std::vector<bool>{true, false}));
  EXPECT_EQ(column_values(inv_bools)[0].as_bool(), false);

  // Typed Int64 with a missing row: every value complemented, the mask shared.
  const Column held = column_from_i64_vec_with_validity({3, 99}, validity_from_words({0b01}, 2));
  const Column inv = column_invert(held);
  EXPECT_TRUE(inv.dtype().is(DTypeKind::Int64));
  EXPECT_EQ(valid_rows(inv), (std::vector<bool>{true, false}));
  EXPECT_TRUE(inv.validity().shares_words_with(held.validity()));
  ASSERT_NE(inv.storage().get_if<I64NullableVec>(), nullptr);
  EXPECT_EQ(inv.storage().get_if<I64NullableVec>()->data, (std::vector<std::int64_t>{-4, -100}));
}

TEST(ElementServices, InvertRefusesNonIntegerValues) {
  EXPECT_EQ(error_text([] { column_invert(column_from_f64_vec({1.5})); }), "value 1.5 has non-numeric dtype Float64");
  try {
    column_invert(column_from_utf8_buffer({'a'}, {0, 1}));
    ADD_FAILURE() << "no error";
  } catch (const qv::types::TypesError& e) {
    EXPECT_EQ(e.kind(), qv::types::TypesError::Kind::NonNumericValue);
  }
}

TEST(ElementServices, FillMissingFrom) {
  const Column a = column_new(DType(DTypeKind::Float64), {Scalar::float64(kNaN), Scalar::float64(2)});
  const Column filled = column_fill_missing_from(a, column_from_i64_vec({7, 8}));
  EXPECT_EQ(dbg(filled), dbg({Scalar::float64(7), Scalar::float64(2)}));
  EXPECT_EQ(length_mismatch([&] { column_fill_missing_from(a, column_from_i64_vec({1, 2, 3})); }), (Mismatch{2, 3}));
  EXPECT_EQ(error_text([&] { column_fill_missing_from(a, column_from_i64_vec({1, 2, 3})); }),
            "column length mismatch: left=2, right=3");
  // The fill value must convert to the column's dtype.
  const Column ints = column_new(DType(DTypeKind::Int64), {Scalar::null(), Scalar::int64(1)});
  EXPECT_NE(error_text([&] { column_fill_missing_from(ints, column_from_utf8_buffer({'x', 'y'}, {0, 1, 2})); }), "");
  // A fill whose own row is missing leaves the row missing.
  const Column holes = column_new(DType(DTypeKind::Float64), {Scalar::null(NullKind::NaN), Scalar::float64(1)});
  EXPECT_EQ(valid_rows(column_fill_missing_from(a, holes)), (std::vector<bool>{false, true}));
}

TEST(ElementServices, SetAtPositions) {
  struct Case {
    std::string name;
    Column column;
    std::vector<std::uint64_t> positions;
    std::vector<Scalar> values;
    std::vector<Scalar> expect;
  };
  const auto f = [](double v) { return Scalar::float64(v); };
  const auto i = [](std::int64_t v) { return Scalar::int64(v); };
  const auto b = [](bool v) { return Scalar::boolean(v); };
  Case cases[] = {
      {"later writes win", f64_range(3), {1, 1}, {f(5), f(6)}, {f(0), f(6), f(2)}},
      {"no writes", f64_range(2), {}, {}, {f(0), f(1)}},
      {"int64", column_from_i64_vec({1, 2, 3}), {2, 0}, {i(30), i(10)}, {i(10), i(2), i(30)}},
      {"bool", column_from_bool_vec({0, 0}), {1}, {b(true)}, {b(false), b(true)}},
      // An Int64 value on a Float64 column takes the general path and converts.
      {"general", f64_range(2), {0}, {i(4)}, {f(4), f(1)}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Column r = column_set_at_positions(c.column, c.positions, c.values);
    EXPECT_EQ(dbg(r), dbg(c.expect));
    EXPECT_EQ(r.dtype(), c.column.dtype());
  }

  // NaN goes through column_new, where it becomes a missing row.
  const Column with_nan = column_set_at_positions(f64_range(2), std::vector<std::uint64_t>{1}, std::vector{f(kNaN)});
  EXPECT_EQ(valid_rows(with_nan), (std::vector<bool>{true, false}));

  EXPECT_EQ(length_mismatch([] { column_set_at_positions(f64_range(3), std::vector<std::uint64_t>{0, 1},
                                                         std::vector{Scalar::float64(1)}); }),
            (Mismatch{2, 1}));
  EXPECT_EQ(length_mismatch([] { column_set_at_positions(f64_range(3), std::vector<std::uint64_t>{0, 3},
                                                         std::vector{Scalar::float64(1), Scalar::float64(2)}); }),
            (Mismatch{3, 3}));
  EXPECT_NE(error_text([] { column_set_at_positions(column_from_i64_vec({1}), std::vector<std::uint64_t>{0},
                                                    std::vector{Scalar::utf8("x")}); }),
            "");
}

TEST(ElementServices, TakeChecked) {
  const Column src = column_new(DType::datetime64("UTC"), {Scalar::datetime64(1), Scalar::datetime64(2)});
  const Column r = column_take_checked(src, std::vector<std::uint64_t>{1, 1, 0});
  EXPECT_EQ(dbg(r), dbg({Scalar::datetime64(2), Scalar::datetime64(2), Scalar::datetime64(1)}));
  EXPECT_EQ(r.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(length_mismatch([&] { column_take_checked(src, std::vector<std::uint64_t>{0, 2}); }), (Mismatch{2, 2}));
}

TEST(ElementServices, TakeWithStrideHint) {
  const Column src = f64_range(3000);
  std::vector<std::uint64_t> forward, backward;
  for (std::uint64_t k = 0; k < 1024; ++k) {
    forward.push_back(10 + 2 * k);
    backward.push_back(2999 - k);
  }
  const Column strided = column_take_with_stride_hint(src, forward, 10, 2);
  EXPECT_EQ(strided.storage().tag(), StorageTag::F64Strided);
  const auto fv = f64_values(strided);
  EXPECT_EQ(fv.front(), 10.0);
  EXPECT_EQ(fv.back(), 10.0 + 2 * 1023);

  // A negative step never asks for a window: the positions are gathered.
  const Column reversed = column_take_with_stride_hint(src, backward, 2999, -1);
  EXPECT_NE(reversed.storage().tag(), StorageTag::F64Strided);
  const auto rv = f64_values(reversed);
  EXPECT_EQ(rv.front(), 2999.0);
  EXPECT_EQ(rv.back(), 2999.0 - 1023);

  // Too few rows for a window: gathered and finished like the source.
  const Column zoned = column_new(DType::datetime64("UTC"), {Scalar::datetime64(5), Scalar::datetime64(6)});
  const Column small = column_take_with_stride_hint(zoned, std::vector<std::uint64_t>{0, 1}, 0, 1);
  EXPECT_EQ(small.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(dbg(small), dbg(zoned));
}

TEST(ElementServices, F64RangesShareTheBuffer) {
  const Column src = f64_range(10);
  const std::vector<PositionRun> ranges{{2, 3}, {7, 2}};
  const auto r = column_f64_ranges(src, ranges, 5);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->storage().tag(), StorageTag::ConcatF64Slices);
  EXPECT_EQ(f64_values(*r), (std::vector<double>{2, 3, 4, 7, 8}));

  // A window reads from its own offset.
  const auto* buf = src.storage().get_if<F64Buffer>();
  ASSERT_NE(buf, nullptr);
  const Column window(DType(DTypeKind::Float64), f64_window_storage(buf->data, 3, 5, FiniteHint::Unknown),
                      validity_new_all_valid(5));
  const auto w = column_f64_ranges(window, std::vector<PositionRun>{{1, 2}}, 2);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(f64_values(*w), (std::vector<double>{4, 5}));

  const auto empty = column_f64_ranges(src, {}, 0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(column_len(*empty), 0u);
  EXPECT_TRUE(empty->dtype().is(DTypeKind::Float64));

  EXPECT_FALSE(column_f64_ranges(column_from_i64_vec({1, 2}), ranges, 5).has_value());
  EXPECT_FALSE(column_f64_ranges(column_new(DType(DTypeKind::Float64), {Scalar::float64(1)}), {}, 0).has_value());
  // Missing rows would come back valid: declined.
  const Column masked(DType(DTypeKind::Float64), buf ? make_storage(F64Buffer{.nan_free = 1, .data = buf->data}) : nullptr,
                      validity_from_words({0b1111111110}, 10));
  EXPECT_FALSE(column_f64_ranges(masked, ranges, 5).has_value());
  // Ranges outside the column, or a total that disagrees with them, are broken invariants.
  EXPECT_NE(panic_text([&] { column_f64_ranges(window, std::vector<PositionRun>{{4, 2}}, 2); }), "");
  EXPECT_NE(panic_text([&] { column_f64_ranges(src, ranges, 6); }), "");
}

TEST(ElementServices, FastPathQuestions) {
  EXPECT_EQ(column_finite_hint(column_from_f64_vec_flagged({1.0, 2.0}, false, true)), FiniteHint::Finite);
  EXPECT_EQ(column_finite_hint(column_from_f64_vec_flagged({1.0, INFINITY}, false, false)), FiniteHint::NotFinite);
  EXPECT_EQ(column_finite_hint(column_new(DType(DTypeKind::Float64), {Scalar::float64(1)})), FiniteHint::Unknown);
  EXPECT_EQ(column_finite_hint(column_from_i64_vec({1})), FiniteHint::Unknown);

  struct Case {
    std::string name;
    Column column;
    bool expect;
  };
  Case cases[] = {
      {"f64", column_from_f64_vec({1.0}), true},
      {"i64", column_from_i64_vec({1}), true},
      {"bool", column_from_bool_vec({1}), true},
      {"period", column_from_period_ordinals({1, 2}, qv::types::kDailyFreq), true},
      {"text", column_from_utf8_buffer({'a'}, {0, 1}), false},
      {"f64 with missing", column_from_f64_vec_with_validity({1.0, 2.0}, validity_from_words({0b01}, 2)), true},
      {"i64 with missing", column_from_i64_vec_with_validity({1, 2}, validity_from_words({0b01}, 2)), false},
  };
  for (Case& c : cases) EXPECT_EQ(column_has_typed_missing_test(c.column), c.expect) << c.name;
}

TEST(ElementServices, Utf8BufferPartsAndUtf8Parts) {
  const Column text = column_from_utf8_buffer({'a', 'b', 'c'}, {0, 1, 3});
  const auto parts = column_utf8_buffer_parts(text);
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->bytes, text.storage().get_if<Utf8Buffer>()->bytes);
  EXPECT_EQ(parts->offsets->size(), 3u);

  const Column holed = column_from_utf8_parts({'a', 'b', 'c'}, {0, 1, 3}, validity_from_words({0b10}, 2));
  EXPECT_EQ(holed.storage().tag(), StorageTag::Utf8NullableBuffer);
  EXPECT_EQ(dbg(holed), dbg({Scalar::null(), Scalar::utf8("bc")}));
  EXPECT_FALSE(column_utf8_buffer_parts(holed).has_value());
  EXPECT_FALSE(column_utf8_buffer_parts(column_from_i64_vec({1})).has_value());
  const Column plain = column_from_utf8_parts({'a'}, {0, 1}, validity_new_all_valid(1));
  EXPECT_EQ(plain.storage().tag(), StorageTag::Utf8Buffer);

  // Bytes from outside are checked where they enter; a missing row's bytes are not read.
  EXPECT_EQ(panic_text([] { column_from_utf8_parts({'\xff'}, {0, 1}, validity_new_all_valid(1)); }),
            "contiguous utf8 buffer is valid by construction");
  EXPECT_EQ(panic_text([] { column_from_utf8_parts({'a', '\xff'}, {0, 1, 2}, validity_from_words({0b10}, 2)); }),
            "nullable utf8 buffer is valid by construction");
  EXPECT_EQ(panic_text([] { column_from_utf8_parts({'a', '\xff'}, {0, 1, 2}, validity_from_words({0b01}, 2)); }), "");
  EXPECT_NE(panic_text([] { column_from_utf8_parts({'a', 'b'}, {0, 2, 1}, validity_new_all_valid(2)); }), "");
  EXPECT_NE(panic_text([] { column_from_utf8_parts({'a'}, {0, 4}, validity_new_all_valid(1)); }), "");
  EXPECT_NE(panic_text([] { column_from_utf8_parts({'a'}, {0, 1}, validity_new_all_valid(2)); }), "");
}

TEST(ElementServices, PromoteNullable) {
  struct Case {
    std::string name;
    Column column;
    DTypeKind expect;
  };
  Case cases[] = {
      {"int64 with missing", column_from_i64_vec_with_validity({1, 2}, validity_from_words({0b01}, 2)),
       DTypeKind::Int64Nullable},
      {"float64 with missing", column_from_f64_vec_with_validity({1.0, 2.0}, validity_from_words({0b10}, 2)),
       DTypeKind::Float64Nullable},
      {"bool with missing", column_new(DType(DTypeKind::Bool), {Scalar::boolean(true), Scalar::null()}),
       DTypeKind::BoolNullable},
      {"int64 all valid", column_from_i64_vec({1, 2}), DTypeKind::Int64},
      {"text with missing", column_from_utf8_parts({'a'}, {0, 1, 1}, validity_from_words({0b01}, 2)),
       DTypeKind::Utf8},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Column r = column_promote_nullable(c.column);
    EXPECT_TRUE(r.dtype().is(c.expect));
    EXPECT_EQ(valid_rows(r), valid_rows(c.column));
    EXPECT_EQ(dbg(r), dbg(c.column));
    EXPECT_FALSE(r.utf8_flag());
  }
  const Column src = cases[0].column;
  const Column promoted = column_promote_nullable(src);
  EXPECT_TRUE(promoted.validity().shares_words_with(src.validity()));
  EXPECT_NE(promoted.storage_ptr(), src.storage_ptr()) << "the storage is cloned";
}
