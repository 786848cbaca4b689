#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/backing_reads.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/gather/element_services.h"
#include "columnar/gather/merge_output.h"
#include "parallel_test_support.h"
#include "types/scalar.h"

using namespace qv::columnar;
using qv::columnar::testing::dbg;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::utf8_column;
using qv::columnar::testing::valid_rows;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;
using qv::types::ScalarTag;

namespace {

using qv::columnar::testing::kU64Max;

// Text held as materialised Scalars.
Column text_scalars(const std::vector<std::optional<std::string>>& rows) {
  std::vector<Scalar> values;
  for (const auto& r : rows) values.push_back(r ? Scalar::utf8(*r) : Scalar::null(NullKind::NaN));
  return Column(DType(DTypeKind::Utf8), materialized_scalars_storage(values), validity_from_scalars(values));
}

void expect_plain_result(const Column& c) {
  EXPECT_EQ(c.dense_cache(), nullptr);
  EXPECT_EQ(c.categories(), nullptr);
  EXPECT_FALSE(c.utf8_flag());
  EXPECT_FALSE(c.narrow_width().has_value());
}

}  // namespace

TEST(MergeOutput, PatternBuilders) {
  struct Case {
    std::string name;
    Column column;
    DTypeKind dtype;
    StorageTag tag;
    std::vector<Scalar> values;
  };
  const auto i = [](std::int64_t v) { return Scalar::int64(v); };
  const auto f = [](double v) { return Scalar::float64(v); };
  const DenseCycleKey left{0, 2, 4}, right{1, 2, 3};
  Case cases[] = {
      {"runs", column_from_repeat_runs({{7, 3}, {-1, 0}, {2, 2}}), DTypeKind::Int64, StorageTag::RepeatRuns,
       {i(7), i(7), i(7), i(2), i(2)}},
      {"values", column_from_repeat_values({1, 2}, share_vec<std::uint64_t>({0, 3})), DTypeKind::Int64,
       StorageTag::RepeatValues, {i(2), i(2), i(2)}},
      {"values f64", column_from_repeat_values_f64({1.5, 2.5}, share_vec<std::uint64_t>({2, 1})), DTypeKind::Float64,
       StorageTag::RepeatValuesF64, {f(1.5), f(1.5), f(2.5)}},
      {"slices i64", column_from_repeated_slices_i64({10, 11, 12, 13}, share_vec<PositionRun>({{1, 2}, {0, 1}}), 3),
       DTypeKind::Int64, StorageTag::RepeatedSlicesI64, {i(11), i(12), i(10)}},
      {"slices f64", column_from_repeated_slices_f64({0.5, 1.5}, share_vec<PositionRun>({{1, 1}, {0, 2}}), 3),
       DTypeKind::Float64, StorageTag::RepeatedSlicesF64, {f(1.5), f(0.5), f(1.5)}},
      {"dense cycle", column_from_dense_cycle_left_repeat(share_vec<std::int64_t>({10, 20, 30, 40}), left, right, 6),
       DTypeKind::Int64, StorageTag::DenseCycleLeftRepeat, {i(10), i(20), i(20), i(30), i(40), i(40)}},
      {"dense cycle view",
       column_from_dense_cycle_left_repeat_view(share_vec<std::int64_t>({10, 20, 30, 40}), left, right, 6),
       DTypeKind::Int64, StorageTag::DenseCycleLeftRepeatView, {i(10), i(20), i(20), i(30), i(40), i(40)}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.column.dtype().is(c.dtype));
    EXPECT_EQ(c.column.storage().tag(), c.tag);
    EXPECT_EQ(column_len(c.column), c.values.size());
    EXPECT_TRUE(c.column.validity().is_all_valid_form());
    EXPECT_EQ(c.column.validity().len(), c.values.size());
    expect_plain_result(c.column);
    EXPECT_EQ(dbg(c.column), dbg(c.values));
  }
}

TEST(MergeOutput, RepeatCountsThatOverflowPanic) {
  EXPECT_EQ(panic_text([] { column_from_repeat_runs({{1, kU64Max}, {2, 1}}); }), "repeat counts overflow the row count");
  EXPECT_EQ(panic_text([] { column_from_repeat_values({1, 2}, share_vec<std::uint64_t>({kU64Max, 2})); }),
            "repeat counts overflow the row count");
}

TEST(MergeOutput, NullableSliceRuns) {
  const Column c =
      column_from_nullable_slice_runs({10, 11, 12, 13, 14, 15}, share_vec<PositionRun>({{0, 2}, {kU64Max, 3}, {5, 1}}), 6);
  EXPECT_TRUE(c.dtype().is(DTypeKind::Int64));
  EXPECT_EQ(valid_rows(c), (std::vector<bool>{true, true, false, false, false, true}));
  EXPECT_EQ(dbg(c), dbg({Scalar::int64(10), Scalar::int64(11), Scalar::null(), Scalar::null(), Scalar::null(),
                            Scalar::int64(15)}));
  // A zero-length missing run marks nothing; no missing run gives the all-valid form.
  const Column none = column_from_nullable_slice_runs({1, 2}, share_vec<PositionRun>({{kU64Max, 0}, {0, 2}}), 2);
  EXPECT_TRUE(none.validity().is_all_valid_form());
  EXPECT_NE(panic_text([] { column_from_nullable_slice_runs({}, share_vec<PositionRun>({{kU64Max, 3}}), 2); }), "");
}

TEST(MergeOutput, Utf8PaddedWindowAndTakeOrNull) {
  const Column src = text_scalars({"a", "b", "c", "d"});
  const auto padded = column_utf8_padded_window(src, 2, 3, 1, 1);
  ASSERT_TRUE(padded.has_value());
  EXPECT_EQ(padded->storage().tag(), StorageTag::ScalarsPadded);
  EXPECT_EQ(valid_rows(*padded), (std::vector<bool>{false, false, true, true, true, false}));
  const auto nan = Scalar::null(NullKind::NaN);
  EXPECT_EQ(dbg(*padded), dbg({nan, nan, Scalar::utf8("b"), Scalar::utf8("c"), Scalar::utf8("d"), nan}));
  EXPECT_FALSE(column_utf8_padded_window(src, 2, 3, 2, 1).has_value()) << "window past the source";
  EXPECT_FALSE(column_utf8_padded_window(src, kU64Max, 1, 0, 0).has_value());
  EXPECT_FALSE(column_utf8_padded_window(src, 1, 1, kU64Max, 0).has_value());
  const auto bare = column_utf8_padded_window(src, 0, 4, 0, 0);
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->validity().is_all_valid_form());

  const auto taken = column_utf8_take_or_null(src, share_vec<std::uint64_t>({2, kMissingPosition, 0}),
                                              validity_from_words({0b101}, 3));
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(dbg(*taken), dbg({Scalar::utf8("c"), nan, Scalar::utf8("a")}));
  EXPECT_EQ(valid_rows(*taken), (std::vector<bool>{true, false, true}));
  EXPECT_NE(panic_text([&] { column_utf8_take_or_null(src, share_vec<std::uint64_t>({0}), validity_new_all_valid(2)); }),
            "");
  // A position past the source is caught when the rows are read.
  const auto past = column_utf8_take_or_null(src, share_vec<std::uint64_t>({9}), validity_new_all_valid(1));
  ASSERT_TRUE(past.has_value());
  EXPECT_NE(panic_text([&] { column_values(*past); }), "");

  // Not eligible: a missing row, or text not held as Scalars.
  const Column holed = text_scalars({"a", std::nullopt});
  EXPECT_FALSE(column_utf8_padded_window(holed, 0, 1, 0, 0).has_value());
  EXPECT_FALSE(column_utf8_take_or_null(holed, share_vec<std::uint64_t>({0}), validity_new_all_valid(1)).has_value());
  const Column buffer = utf8_column({"a", "b"});
  EXPECT_FALSE(column_utf8_padded_window(buffer, 0, 1, 0, 0).has_value());
}

TEST(MergeOutput, TextKeyViews) {
  struct Case {
    std::vector<std::string> rows;
    bool ascending;
    std::optional<std::uint64_t> width;
    std::optional<CounterPattern> pattern;
  };
  const Case cases[] = {
      {{"a", "b", "b"}, false, std::nullopt, std::nullopt},
      {{"b", "a"}, false, std::nullopt, std::nullopt},
      {{"a", "bb"}, true, std::nullopt, std::nullopt},
      {{"ab", "ac", "b\xc3\xa9"}, true, std::nullopt, std::nullopt},
      {{"id-00a", "id-00b"}, true, 6, CounterPattern{3, 3, 10}},
      {{"id-009", "id-010"}, true, 6, std::nullopt},
      {{"abc"}, true, 3, std::nullopt},
      {{"x1"}, true, 2, CounterPattern{1, 1, 1}},
      {{}, true, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.empty() ? std::string("<no rows>") : c.rows.front());
    const Column col = utf8_column(c.rows);
    const auto asc = column_utf8_ascending_view(col);
    EXPECT_EQ(asc.has_value(), c.ascending);
    if (asc) {
      EXPECT_EQ(asc->offsets.size(), c.rows.size() + 1);
    }
    const auto fixed = column_utf8_ascending_fixed_width_view(col);
    EXPECT_EQ(fixed.has_value(), c.ascending && c.width.has_value());
    if (fixed) {
      EXPECT_EQ(fixed->width, *c.width);
    }
    const auto counter = column_utf8_counter_view(col);
    EXPECT_EQ(counter.has_value(), c.ascending && c.pattern.has_value());
    if (counter && c.pattern) {
      EXPECT_EQ(counter->pattern.prefix_len, c.pattern->prefix_len);
      EXPECT_EQ(counter->pattern.digits, c.pattern->digits);
      EXPECT_EQ(counter->pattern.first, c.pattern->first);
    }
  }
}

TEST(MergeOutput, TextKeyViewsOfHexSequencesAndIneligibleColumns) {
  const auto hex = column_from_counter_pattern(std::string_view("k"), 14, 2, 1);
  ASSERT_TRUE(hex.has_value());
  const auto fixed = column_utf8_ascending_fixed_width_view(*hex);
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(fixed->width, 2u);
  EXPECT_EQ(std::string(fixed->bytes.begin(), fixed->bytes.end()), "kekf");
  const auto counter = column_utf8_counter_view(*hex);
  ASSERT_TRUE(counter.has_value());
  EXPECT_EQ(counter->pattern.prefix_len, 1u);
  EXPECT_EQ(counter->pattern.digits, 1u);
  EXPECT_EQ(counter->pattern.first, 14u);
  const auto empty_hex = column_from_counter_pattern(std::string_view("k"), 0, 0, 1);
  ASSERT_TRUE(empty_hex.has_value());
  EXPECT_TRUE(column_utf8_ascending_view(*empty_hex).has_value());
  EXPECT_FALSE(column_utf8_counter_view(*empty_hex).has_value());

  const Column holed =
      column_from_utf8_parts({'a', 'b'}, {0, 1, 2}, validity_from_words({0b01}, 2));
  EXPECT_FALSE(column_utf8_ascending_view(holed).has_value());
  EXPECT_FALSE(column_utf8_ascending_fixed_width_view(holed).has_value());
  EXPECT_FALSE(column_utf8_counter_view(holed).has_value());
  EXPECT_FALSE(column_utf8_ascending_view(text_scalars({"a", "b"})).has_value());
  EXPECT_FALSE(column_utf8_ascending_view(column_from_i64_vec({1, 2})).has_value());
}

TEST(MergeOutput, BufferFactsAreCachedAndCheckTheOffsets) {
  const Column col = utf8_column({"id-00a", "id-00b"});
  const auto* b = col.storage().get_if<Utf8Buffer>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->facts->strictly_ascending.get(), nullptr);
  ASSERT_TRUE(column_utf8_counter_view(col).has_value());
  ASSERT_NE(b->facts->strictly_ascending.get(), nullptr);
  ASSERT_NE(b->facts->counter_pattern.get(), nullptr);
  EXPECT_TRUE(b->facts->counter_pattern.get()->has_value());

  // Offsets out of order, or past the bytes, are a broken invariant.
  const Column bad_order(DType(DTypeKind::Utf8),
                         make_storage(Utf8Buffer{.bytes = share_vec<char>({'a', 'b', 'c'}),
                                                 .offsets = share_vec<std::uint64_t>({0, 3, 1})}),
                         validity_new_all_valid(2));
  EXPECT_NE(panic_text([&] { column_utf8_ascending_view(bad_order); }), "");
  const Column past_end(DType(DTypeKind::Utf8),
                        make_storage(Utf8Buffer{.bytes = share_vec<char>({'a'}),
                                                .offsets = share_vec<std::uint64_t>({0, 5})}),
                        validity_new_all_valid(1));
  EXPECT_NE(panic_text([&] { column_utf8_ascending_view(past_end); }), "");
}

TEST(MergeOutput, TakeOptionalToF64) {
  using Opt = std::optional<std::uint64_t>;
  const std::vector<Opt> positions{1, std::nullopt, 7};
  const auto from_int = column_take_optional_to_f64(column_from_i64_vec({5, 6}), positions);
  ASSERT_TRUE(from_int.has_value());
  EXPECT_TRUE(from_int->dtype().is(DTypeKind::Float64));
  EXPECT_EQ(valid_rows(*from_int), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(column_values(*from_int)[0].as_f64(), 6.0);

  const auto from_float = column_take_optional_to_f64(column_from_f64_vec({0.5, 1.5, 2.5}), std::vector<Opt>{2, 0});
  ASSERT_TRUE(from_float.has_value());
  EXPECT_TRUE(from_float->validity().is_all_valid_form());
  EXPECT_EQ(dbg(*from_float), dbg({Scalar::float64(2.5), Scalar::float64(0.5)}));

  // Exact for integers up to 2^53, round to nearest beyond.
  const std::int64_t big = (std::int64_t{1} << 53) + 1;
  const auto rounded = column_take_optional_to_f64(column_from_i64_vec({big}), std::vector<Opt>{0});
  EXPECT_EQ(column_values(*rounded)[0].as_f64(), 9007199254740992.0);

  EXPECT_FALSE(column_take_optional_to_f64(utf8_column({"a"}), positions).has_value());
  EXPECT_FALSE(column_take_optional_to_f64(column_from_f64_vec_with_validity({1.0, 2.0}, validity_from_words({0b01}, 2)),
                                           positions)
                   .has_value());
}
