#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "types/error.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::dbg;
using qv::columnar::testing::mask_of;
using qv::columnar::testing::panic_message;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
using qv::columnar::testing::kU64Max;

using qv::columnar::testing::buf;
SharedBuf<char> text_buf(std::string_view s) { return share_vec(std::vector<char>(s.begin(), s.end())); }
SharedBuf<Scalar> utf8s(std::initializer_list<const char*> v) {
  std::vector<Scalar> out;
  for (const char* s : v) out.push_back(Scalar::utf8(s));
  return share_vec(std::move(out));
}

// The values cell of a backing, when it has one, is still empty.
bool values_cell_empty(const ColumnStorage& s) {
  return std::visit(
      [](const auto& b) {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, MaterializedScalars>) {
          return true;
        } else if constexpr (std::is_same_v<B, CategoricalCodes>) {
          return b.scalars->get() == nullptr;
        } else {
          return b.scalars.get() == nullptr;
        }
      },
      s.backing);
}

struct Case {
  StoragePtr storage;
  std::vector<std::string> expected;
  bool direct = false;  // single rows read without materialising
};

DenseCycleKey key(std::int64_t base, std::uint64_t period, std::uint64_t rows) { return {base, period, rows}; }

template <class B>
StoragePtr span_payload(DenseCycleKey left, DenseCycleKey right, std::int64_t start, std::uint64_t keys,
                        std::uint64_t rows, SharedBuf<std::int64_t> values) {
  B b;
  b.left = left;
  b.right = right;
  b.span_start = start;
  b.span_keys = keys;
  b.rows = rows;
  b.values = std::move(values);
  return make_storage(std::move(b));
}

template <class B>
StoragePtr cycle_payload(DenseCycleKey left, DenseCycleKey right, std::uint64_t rows,
                         SharedBuf<std::int64_t> values) {
  B b;
  b.left = left;
  b.right = right;
  b.rows = rows;
  b.values = std::move(values);
  return make_storage(std::move(b));
}

std::shared_ptr<const CovCorrInput> preset_matrix(std::vector<double> matrix, std::uint64_t order) {
  auto input = std::make_shared<CovCorrInput>();
  input->ncols = order;
  input->matrix.set(share_vec(std::move(matrix)));
  return input;
}

// One small column per backing, in tag order, with its expected values.
std::vector<Case> all_backings() {
  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const PeriodFreq daily{PeriodFreqKind::Daily, 0};
  const auto left = key(0, 2, 4), right = key(1, 2, 3);
  std::vector<Case> c;
  c.push_back({materialized_scalars_storage({Scalar::int64(1), Scalar::utf8("x"), Scalar::null()}),
               {"Int64(1)", "Utf8(\"x\")", "Null(Null)"}, true});
  c.push_back({make_storage(I64Buffer{.data = buf<std::int64_t>({1, 2})}), {"Int64(1)", "Int64(2)"}, true});
  c.push_back({make_storage(I64SharedVecWindow{.offset = 1, .length = 2, .data = buf<std::int64_t>({1, 2, 3, 4})}),
               {"Int64(2)", "Int64(3)"}, true});
  c.push_back({make_storage(I64Window{
                   .kind = I64Kind::Datetime64, .offset = 1, .length = 2, .data = buf<std::int64_t>({10, 20, 30})}),
               {"Datetime64(20)", "Datetime64(30)"}, true});
  c.push_back({make_storage(I64Strided{.kind = I64Kind::Timedelta64,
                                       .data = buf<std::int64_t>({0, 1, 2, 3, 4, 5}),
                                       .start = 4,
                                       .step = -2,
                                       .length = 3}),
               {"Timedelta64(4)", "Timedelta64(2)", "Timedelta64(0)"}, true});
  c.push_back({make_storage(ConcatI64Slices{.pieces = buf<I64SliceRecord>({{buf<std::int64_t>({1, 2, 3}), 1, 2},
                                                                          {buf<std::int64_t>({9}), 0, 1}}),
                                            .total = 3}),
               {"Int64(2)", "Int64(3)", "Int64(9)"}});
  c.push_back({make_storage(I64SharedVec{.data = buf<std::int64_t>({7})}), {"Int64(7)"}, true});
  c.push_back({make_storage(DatetimeBuffer{.data = buf<std::int64_t>({5})}), {"Datetime64(5)"}, true});
  c.push_back({make_storage(DatetimeSharedVec{.data = buf<std::int64_t>({6})}), {"Datetime64(6)"}, true});
  c.push_back({make_storage(TimedeltaSharedVec{.data = buf<std::int64_t>({8})}), {"Timedelta64(8)"}, true});
  c.push_back({make_storage(PeriodSharedVec{.freq = monthly, .ordinals = buf<std::int64_t>({600})}),
               {"Period(Period { ordinal: 600, freq: Monthly })"}, true});
  c.push_back({make_storage(CategoricalCodes{.codes = buf<std::int32_t>({1, -1, 5, 0}), .categories = utf8s({"a", "b"})}),
               {"Utf8(\"b\")", "Null(NaN)", "Null(NaN)", "Utf8(\"a\")"}, true});
  c.push_back({make_storage(DatetimeNullableVec{.validity = mask_of({1, 0}), .data = {5, 6}}),
               {"Datetime64(5)", "Null(NaT)"}});
  c.push_back({make_storage(TimedeltaNullableVec{.validity = mask_of({0, 1}), .data = {5, 6}}),
               {"Null(NaT)", "Timedelta64(6)"}});
  c.push_back({make_storage(PeriodNullableVec{
                   .freq = daily, .missing_freq = monthly, .validity = mask_of({0, 1}), .ordinals = {1, 2}}),
               {"Period(Period { ordinal: -9223372036854775808, freq: Monthly })",
                "Period(Period { ordinal: 2, freq: Daily })"}});
  c.push_back({f64_buffer_storage_maybe_nan(buf<double>({1.5, kNaN}), FiniteHint::Unknown),
               {"Float64(1.5)", "Float64(NaN)"}, true});
  c.push_back({make_storage(F64SharedVec{.data = buf<double>({2.5})}), {"Float64(2.5)"}, true});
  c.push_back({make_storage(ConcatF64Slices{
                   .pieces = buf<F64SliceRecord>({{buf<double>({1.0, kNaN}), 0, 2}, {buf<double>({3.0}), 0, 1}}),
                   .total = 3}),
               {"Float64(1.0)", "Float64(NaN)", "Float64(3.0)"}});
  c.push_back({f64_window_storage(buf<double>({1, 2, 3}), 1, 2, FiniteHint::Unknown),
               {"Float64(2.0)", "Float64(3.0)"}, true});
  c.push_back({make_storage(F64WeightedSum{
                   .columns = buf<F64ColumnSlice>({{buf<double>({1, 2, 3}), 0}, {buf<double>({10, 20, 30, 40}), 1}}),
                   .weights = buf<double>({1.0, 0.5, 99.0}),
                   .rows = 3}),
               {"Float64(11.0)", "Float64(17.0)", "Float64(23.0)"}});
  c.push_back({make_storage(MatrixColumn{.column = 1, .stride = 2, .input = preset_matrix({1, 2, 2, 4}, 2)}),
               {"Float64(2.0)", "Float64(4.0)"}});
  c.push_back({make_storage(RowAcrossColumns{.row = 1,
                                             .slices = buf<F64ColumnSlice>({{buf<double>({0, 1, 2}), 0},
                                                                            {buf<double>({0, 0, 0, 0, 0, 5, 6}), 5},
                                                                            {buf<double>({0, 0, 2, 3}), 2}})}),
               {"Float64(1.0)", "Float64(6.0)", "Float64(3.0)"}});
  c.push_back({make_storage(F64FillMissing{.rows = 3,
                                           .primary = buf<double>({1, 5, kNaN}),
                                           .fallback = buf<double>({9, 8, 7}),
                                           .primary_words = buf<std::uint64_t>({0b101})}),
               {"Float64(1.0)", "Float64(8.0)", "Float64(7.0)"}});
  c.push_back({make_storage(F64Strided{.start = 0, .step = 2, .length = 2, .data = buf<double>({1, 2, 3})}),
               {"Float64(1.0)", "Float64(3.0)"}});
  c.push_back({make_storage(F64Gather{
                   .base = 1, .data = buf<double>({0, 10, 20, 30}), .positions = buf<std::uint64_t>({2, 0})}),
               {"Float64(30.0)", "Float64(10.0)"}});
  c.push_back({make_storage(F64NullableVec{
                   .offset = 1, .length = 3, .data = buf<double>({0, 1.5, kNaN, 2.5}), .validity = mask_of({0, 0, 1})}),
               {"Null(NaN)", "Float64(NaN)", "Float64(2.5)"}});
  c.push_back({make_storage(I64NullableVec{.validity = mask_of({1, 0}), .data = {3, 4}}), {"Int64(3)", "Null(Null)"}});
  c.push_back({make_storage(BoolNullableBytes{.validity = mask_of({0, 1}), .data = {1, 0}}),
               {"Null(Null)", "Bool(false)"}});
  c.push_back({make_storage(BoolBuffer{.data = buf<std::uint8_t>({1, 0, 2})}),
               {"Bool(true)", "Bool(false)", "Bool(true)"}, true});
  c.push_back({make_storage(BoolShifted{.fill = true, .shift = 1, .length = 3, .data = buf<std::uint8_t>({0, 0, 1})}),
               {"Bool(true)", "Bool(false)", "Bool(false)"}});
  c.push_back({make_storage(BoolStrided{.start = 2, .step = -1, .length = 3, .data = buf<std::uint8_t>({1, 0, 0})}),
               {"Bool(false)", "Bool(false)", "Bool(true)"}});
  c.push_back({make_storage(Utf8Buffer{.bytes = text_buf("ab\xC3\xA9"), .offsets = buf<std::uint64_t>({0, 1, 1, 4})}),
               {"Utf8(\"a\")", "Utf8(\"\")", "Utf8(\"b\xC3\xA9\")"}, true});
  c.push_back({make_storage(Utf8HexSequence{.start = 254, .digits = 2, .rows = 3, .prefix = text_buf("id")}),
               {"Utf8(\"idfe\")", "Utf8(\"idff\")", "Utf8(\"id00\")"}});
  c.push_back({make_storage(Utf8NullableBuffer{.null_kind = qv::types::NullKind::NaN,
                                               .bytes = text_buf("ab"),
                                               .offsets = buf<std::uint64_t>({0, 1, 2}),
                                               .validity = mask_of({1, 0})}),
               {"Utf8(\"a\")", "Null(NaN)"}});
  c.push_back({make_storage(ScalarsTakeOrNull{.null_kind = qv::types::NullKind::NaT,
                                              .source = utf8s({"x", "y"}),
                                              .positions = buf<std::uint64_t>({1, kU64Max, 0})}),
               {"Utf8(\"y\")", "Null(NaT)", "Utf8(\"x\")"}});
  c.push_back({make_storage(ScalarsPadded{.null_kind = qv::types::NullKind::NaN,
                                          .window_len = 1,
                                          .source_offset = 1,
                                          .leading = 2,
                                          .trailing = 1,
                                          .source = utf8s({"a", "b"})}),
               {"Null(NaN)", "Null(NaN)", "Utf8(\"b\")", "Null(NaN)"}});
  c.push_back({make_storage(RepeatRuns{.rows = 5, .runs = {{7, 3}, {-1, 0}, {2, 2}}}),
               {"Int64(7)", "Int64(7)", "Int64(7)", "Int64(2)", "Int64(2)"}});
  c.push_back({make_storage(RepeatValues{.rows = 3, .counts = buf<std::uint64_t>({2, 1}), .values = {1, 2, 3}}),
               {"Int64(1)", "Int64(1)", "Int64(2)"}});
  c.push_back({make_storage(RepeatedSlicesI64{.rows = 3, .slices = buf<PositionRun>({{1, 2}, {0, 1}}), .source = {1, 2, 3}}),
               {"Int64(2)", "Int64(3)", "Int64(1)"}});
  c.push_back({make_storage(RepeatValuesF64{.rows = 3, .counts = buf<std::uint64_t>({1, 2}), .values = {0.5, 1.5}}),
               {"Float64(0.5)", "Float64(1.5)", "Float64(1.5)"}});
  c.push_back({make_storage(RepeatedSlicesF64{.rows = 5, .slices = buf<PositionRun>({{0, 3}, {1, 2}}), .source = {1, 2, 3}}),
               {"Float64(1.0)", "Float64(2.0)", "Float64(3.0)", "Float64(2.0)", "Float64(3.0)"}});
  c.push_back({make_storage(I64NullableSliceRuns{
                   .rows = 5, .runs = buf<PositionRun>({{0, 2}, {kU64Max, 2}, {2, 1}}), .values = {5, 6, 7}}),
               {"Int64(5)", "Int64(6)", "Null(Null)", "Null(Null)", "Int64(7)"}});
  c.push_back({make_storage(F64NullableSliceRuns{
                   .rows = 4, .runs = buf<PositionRun>({{kU64Max, 1}, {1, 2}, {0, 1}}), .values = {5, 6, 7}}),
               {"Null(NaN)", "Float64(6.0)", "Float64(7.0)", "Float64(5.0)"}});
  c.push_back({make_storage(F64NullableRepeatValues{.rows = 3,
                                                    .valid = buf<std::uint8_t>({1, 0}),
                                                    .counts = buf<std::uint64_t>({2, 1}),
                                                    .values = {1.5, 2.5}}),
               {"Float64(1.5)", "Float64(1.5)", "Null(NaN)"}});
  c.push_back({make_storage(F64NullablePositionRuns{.rows = 3,
                                                    .runs = buf<PositionRun>({{1, 2}, {kU64Max, 1}}),
                                                    .positions = buf<std::uint64_t>({0, 2, 1}),
                                                    .values = buf<double>({10, 20, 30})}),
               {"Float64(30.0)", "Float64(20.0)", "Null(NaN)"}});
  c.push_back({span_payload<DenseCycleOuterRight>(key(0, 1, 2), key(1, 1, 1), 0, 2, 3, buf<std::int64_t>({3})),
               {"Null(NaN)", "Null(NaN)", "Float64(3.0)"}});
  c.push_back({span_payload<DenseCycleOuterLeft>(key(0, 1, 2), key(1, 1, 1), 0, 2, 3, buf<std::int64_t>({1, 2})),
               {"Float64(1.0)", "Float64(2.0)", "Null(NaN)"}});
  const std::vector<std::string> left_repeat{"Int64(1)", "Int64(2)", "Int64(2)", "Int64(3)", "Int64(4)", "Int64(4)"};
  const std::vector<std::string> right_by_key{"Null(Null)", "Int64(10)", "Int64(12)",
                                              "Null(Null)", "Int64(10)", "Int64(12)"};
  c.push_back({cycle_payload<DenseCycleLeftRepeat>(left, right, 6, buf<std::int64_t>({1, 2, 3, 4})), left_repeat});
  c.push_back({cycle_payload<DenseCycleLeftRepeatView>(left, right, 6, buf<std::int64_t>({1, 2, 3, 4})), left_repeat});
  c.push_back({cycle_payload<DenseCycleRightByKey>(left, right, 6, buf<std::int64_t>({10, 11, 12})), right_by_key});
  c.push_back({cycle_payload<DenseCycleRightByKeyView>(left, right, 6, buf<std::int64_t>({10, 11, 12})), right_by_key});
  c.push_back({make_storage(F64NullableGatherRepeat{.rows = 3,
                                                    .positions = buf<std::uint64_t>({1, 0}),
                                                    .valid = buf<std::uint8_t>({1, 0}),
                                                    .counts = buf<std::uint64_t>({2, 1}),
                                                    .values = buf<double>({5, 6})}),
               {"Float64(6.0)", "Float64(6.0)", "Null(NaN)"}});
  c.push_back({make_storage(Utf8Window{
                   .offset = 1, .length = 2, .bytes = text_buf("abbc"), .offsets = buf<std::uint64_t>({0, 1, 3, 4})}),
               {"Utf8(\"bb\")", "Utf8(\"c\")"}, true});
  return c;
}

}  // namespace

TEST(ColumnRecord, EveryBackingMaterialisesInTagOrder) {
  const auto cases = all_backings();
  ASSERT_EQ(cases.size(), 53u);
  for (std::size_t tag = 0; tag < cases.size(); ++tag) {
    SCOPED_TRACE("backing tag " + std::to_string(tag));
    const Case& c = cases[tag];
    const ColumnStorage& s = *c.storage;
    EXPECT_EQ(static_cast<std::size_t>(s.tag()), tag);
    const std::uint64_t n = c.expected.size();
    EXPECT_EQ(column_storage_len(s), n);

    // Single rows first: direct backings must not fill their values cell.
    std::vector<std::string> rows;
    for (std::uint64_t r = 0; r < n; ++r) {
      auto v = column_storage_scalar_at(s, r);
      ASSERT_TRUE(v.has_value());
      rows.push_back(qv::types::scalar_debug(*v));
    }
    EXPECT_FALSE(column_storage_scalar_at(s, n).has_value());
    EXPECT_EQ(rows, c.expected);
    if (c.direct) {
      EXPECT_TRUE(values_cell_empty(s));
    } else if (n > 0) {
      EXPECT_FALSE(values_cell_empty(s)) << "lazy rows are read through the values";
    }

    const auto values = column_storage_values(s);
    EXPECT_EQ(dbg(values), c.expected);
    EXPECT_EQ(column_storage_values(s).data(), values.data()) << "values are built once";

    // A clone recomputes its own values, except the shared array (0) and the shared
    // categorical cell (11).
    StoragePtr clone = column_storage_clone(s);
    EXPECT_EQ(clone->tag(), s.tag());
    const auto cloned = column_storage_values(*clone);
    EXPECT_EQ(dbg(cloned), c.expected);
    const bool shares = tag == 0 || tag == 11;
    if (n > 0) {
      EXPECT_EQ(cloned.data() == values.data(), shares);
    }
  }
}

TEST(ColumnRecord, ColumnReadsAndNulls) {
  Column col(DType(DTypeKind::Int64), make_storage(I64NullableVec{.validity = mask_of({1, 0, 1}), .data = {4, 5, 6}}),
             mask_of({1, 0, 1}));
  EXPECT_EQ(column_len(col), 3u);
  EXPECT_TRUE(column_has_nulls(col));
  EXPECT_EQ(column_dtype(col), DType(DTypeKind::Int64));
  ASSERT_NE(column_value_at(col, 1), nullptr);
  EXPECT_EQ(qv::types::scalar_debug(*column_value_at(col, 1)), "Null(Null)");
  EXPECT_EQ(column_value_at(col, 3), nullptr);
  EXPECT_FALSE(column_scalar_at(col, 3).has_value());
  EXPECT_EQ(qv::types::scalar_debug(*column_scalar_at(col, 2)), "Int64(6)");

  // Spans stay valid when the column moves: the storage is shared, not moved.
  const auto values = column_values(col);
  Column moved = std::move(col);
  EXPECT_EQ(column_values(moved).data(), values.data());

  Column full(DType(DTypeKind::Float64), f64_buffer_storage(buf<double>({1.0}), FiniteHint::Finite),
              validity_new_all_valid(1));
  EXPECT_FALSE(column_has_nulls(full));
  EXPECT_THROW(Column(ColumnParts{}), qv::Panic);
}

TEST(ColumnRecord, EdgeRowsAndEmptyWindows) {
  // One offset: no rows. A zero-length window never reads its (absent) array.
  EXPECT_EQ(column_storage_len(*make_storage(Utf8Buffer{.bytes = text_buf(""), .offsets = buf<std::uint64_t>({0})})),
            0u);
  EXPECT_EQ(column_storage_len(*make_storage(Utf8Buffer{.bytes = text_buf(""), .offsets = buf<std::uint64_t>({})})),
            0u);
  EXPECT_TRUE(column_storage_values(*f64_window_storage(nullptr, 99, 0, FiniteHint::Unknown)).empty());
  EXPECT_TRUE(column_storage_values(*make_storage(I64Window{.kind = I64Kind::Int64, .offset = 7, .length = 0, .data = nullptr})).empty());

  // A window with a shared whole-buffer cell materialises the buffer once for every
  // window (and clone) over it.
  auto whole = std::make_shared<ValuesCell>();
  auto data = buf<double>({1, 2, 3, 4});
  auto w1 = make_storage(F64Window{.offset = 1, .length = 2, .whole = whole, .data = data});
  auto w2 = make_storage(F64Window{.offset = 3, .length = 1, .whole = whole, .data = data});
  EXPECT_EQ(dbg(column_storage_values(*w1)), (std::vector<std::string>{"Float64(2.0)", "Float64(3.0)"}));
  EXPECT_EQ(dbg(column_storage_values(*w2)), (std::vector<std::string>{"Float64(4.0)"}));
  ASSERT_NE(whole->get(), nullptr);
  EXPECT_EQ(column_storage_values(*w1).data(), whole->get()->data() + 1);
  EXPECT_EQ(column_storage_values(*column_storage_clone(*w1)).data(), whole->get()->data() + 1);
}

TEST(ColumnRecord, BrokenInvariantsPanicAndCellsStayRetryable) {
  const std::string contiguous = "contiguous utf8 buffer is valid by construction";
  struct Bad {
    StoragePtr storage;
    std::string text;  // empty: any bounds panic
  };
  const std::vector<Bad> bad = {
      {make_storage(Utf8Buffer{.bytes = text_buf("a\xFF"), .offsets = buf<std::uint64_t>({0, 2})}), contiguous},
      {make_storage(Utf8Window{.offset = 0, .length = 1, .bytes = text_buf("\xC3"), .offsets = buf<std::uint64_t>({0, 1})}),
       contiguous},
      {make_storage(Utf8NullableBuffer{.null_kind = qv::types::NullKind::Null,
                                       .bytes = text_buf("\xED\xA0\x80"),
                                       .offsets = buf<std::uint64_t>({0, 3}),
                                       .validity = mask_of({1})}),
       "nullable utf8 buffer is valid by construction"},
      {make_storage(Utf8Buffer{.bytes = text_buf("abc"), .offsets = buf<std::uint64_t>({0, 2, 1})}), ""},
      {make_storage(Utf8Buffer{.bytes = text_buf("abc"), .offsets = buf<std::uint64_t>({0, 4})}), ""},
      {make_storage(I64Window{.kind = I64Kind::Int64, .offset = 2, .length = 2, .data = buf<std::int64_t>({1, 2, 3})}), ""},
      {make_storage(I64SharedVecWindow{.offset = kU64Max, .length = 2, .data = buf<std::int64_t>({1})}), ""},
      {make_storage(ScalarsTakeOrNull{.null_kind = qv::types::NullKind::Null,
                                      .source = utf8s({"a"}),
                                      .positions = buf<std::uint64_t>({1})}),
       ""},
      {make_storage(F64NullablePositionRuns{
           .rows = 1, .runs = buf<PositionRun>({{0, 1}}), .positions = buf<std::uint64_t>({5}), .values = buf<double>({1})}),
       ""},
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const ColumnStorage& s = *bad[i].storage;
    const std::string first = panic_message([&] { column_storage_values(s); });
    EXPECT_NE(first, "<no panic>");
    if (!bad[i].text.empty()) {
      EXPECT_EQ(first, bad[i].text);
    }
    // The failed computation leaves the cell empty; the next read tries again.
    EXPECT_TRUE(values_cell_empty(s));
    EXPECT_EQ(panic_message([&] { column_storage_values(s); }), first);
  }
  // The single-row read checks text too.
  EXPECT_EQ(panic_message([&] { column_storage_scalar_at(*bad[0].storage, 0); }), contiguous);
}

TEST(ColumnRecord, ConcurrentFirstReadsBuildOnce) {
  auto storage = make_storage(RepeatRuns{.rows = 100000, .runs = {{3, 50000}, {4, 50000}}});
  std::vector<const Scalar*> seen(8);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] { seen[t] = column_storage_values(*storage).data(); });
  }
  for (const Scalar* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(ColumnRecord, CloneRules) {
  // An all-valid Float64 column with a dense cache becomes an F64Buffer whose finite
  // flag says whether every value is finite.
  auto scalars = materialized_scalars_storage({Scalar::float64(1.0), Scalar::float64(kInf)});
  Column f(ColumnParts{.dtype = DType(DTypeKind::Float64),
                       .dense_cache = std::make_shared<const DenseCache>(DenseCache::of_f64(buf<double>({1.0, kInf}))),
                       .storage = scalars,
                       .validity = validity_new_all_valid(2),
                       .narrow_width = qv::types::NarrowWidth::Float32});
  Column fc = column_clone(f);
  const auto* fb = fc.storage().get_if<F64Buffer>();
  ASSERT_NE(fb, nullptr);
  ASSERT_NE(fb->finite.get(), nullptr);
  EXPECT_FALSE(*fb->finite.get());
  EXPECT_EQ(fb->data, f.dense_cache()->f64) << "the cache array is shared";
  EXPECT_EQ(fc.dense_cache(), nullptr);
  EXPECT_EQ(fc.narrow_width(), qv::types::NarrowWidth::Float32);

  // Int64 with missing rows keeps its scalars and its I64 cache; all valid it becomes
  // an I64Buffer and drops the cache.
  auto i64_cache = std::make_shared<const DenseCache>(DenseCache::of_i64(DenseKind::I64, buf<std::int64_t>({0, 1})));
  Column with_nan(ColumnParts{.dtype = DType(DTypeKind::Int64),
                              .dense_cache = i64_cache,
                              .storage = materialized_scalars_storage({Scalar::float64(kNaN), Scalar::int64(1)}),
                              .validity = mask_of({0, 1})});
  Column wc = column_clone(with_nan);
  EXPECT_EQ(wc.storage().tag(), StorageTag::MaterializedScalars);
  EXPECT_EQ(wc.dense_cache_ptr(), i64_cache);
  EXPECT_TRUE(wc.validity().shares_words_with(with_nan.validity()));
  Column all_valid(ColumnParts{.dtype = DType(DTypeKind::Int64),
                               .dense_cache = i64_cache,
                               .storage = materialized_scalars_storage({Scalar::int64(0), Scalar::int64(1)}),
                               .validity = validity_new_all_valid(2)});
  Column ac = column_clone(all_valid);
  EXPECT_EQ(ac.storage().tag(), StorageTag::I64Buffer);
  EXPECT_EQ(ac.dense_cache(), nullptr);

  // A Float64 cache under a Timedelta64 dtype serves no backing: the storage is cloned
  // and the cache dropped.
  Column td(ColumnParts{.dtype = DType(DTypeKind::Timedelta64),
                        .dense_cache = std::make_shared<const DenseCache>(DenseCache::of_f64(buf<double>({1.0}))),
                        .storage = materialized_scalars_storage({Scalar::timedelta64(1)}),
                        .validity = validity_new_all_valid(1)});
  EXPECT_EQ(column_clone(td).dense_cache(), nullptr);

  // Period: the cache becomes Period scalars and survives.
  auto pcache = std::make_shared<const DenseCache>(
      DenseCache::of_period(buf<std::int64_t>({3}), PeriodFreq{PeriodFreqKind::Monthly, 0}));
  Column p(ColumnParts{.dtype = DType(DTypeKind::Period),
                       .dense_cache = pcache,
                       .storage = make_storage(PeriodSharedVec{.freq = PeriodFreq{PeriodFreqKind::Monthly, 0},
                                                               .ordinals = buf<std::int64_t>({3})}),
                       .validity = validity_new_all_valid(1)});
  Column pc = column_clone(p);
  EXPECT_EQ(pc.storage().tag(), StorageTag::MaterializedScalars);
  EXPECT_EQ(pc.dense_cache_ptr(), pcache);
  EXPECT_EQ(dbg(column_values(pc)), dbg(column_values(p)));

  // F64Buffer keeps its NaN-free byte and a known finite flag; a ConcatI64Slices clone
  // takes the computed typed buffer along.
  auto nan_free = f64_buffer_storage(buf<double>({1.0}), FiniteHint::Finite);
  const StoragePtr nan_free_clone = column_storage_clone(*nan_free);
  const auto* nc = nan_free_clone->get_if<F64Buffer>();
  ASSERT_NE(nc, nullptr);
  EXPECT_EQ(nc->nan_free, 1);
  EXPECT_EQ(finite_hint_of(nc->finite), FiniteHint::Finite);
  auto concat = make_storage(
      ConcatI64Slices{.pieces = buf<I64SliceRecord>({{buf<std::int64_t>({1, 2}), 0, 2}}), .total = 2});
  const auto& typed = backing_typed_values(*concat->get_if<ConcatI64Slices>());
  auto concat_clone = column_storage_clone(*concat);
  ASSERT_NE(concat_clone->get_if<ConcatI64Slices>()->typed.get(), nullptr);
  EXPECT_EQ(concat_clone->get_if<ConcatI64Slices>()->typed.get()->get(), &typed);

  // Owned vectors are copied, shared buffers shared; text facts are shared.
  auto runs = make_storage(RepeatRuns{.rows = 1, .runs = {{5, 1}}});
  EXPECT_NE(column_storage_clone(*runs)->get_if<RepeatRuns>()->runs.data(), runs->get_if<RepeatRuns>()->runs.data());
  auto text = make_storage(Utf8Buffer{.bytes = text_buf("a"), .offsets = buf<std::uint64_t>({0, 1})});
  auto text_clone = column_storage_clone(*text);
  EXPECT_EQ(text_clone->get_if<Utf8Buffer>()->facts, text->get_if<Utf8Buffer>()->facts);
  EXPECT_EQ(text_clone->get_if<Utf8Buffer>()->bytes, text->get_if<Utf8Buffer>()->bytes);
}

TEST(ColumnError, MessagesTagsAndCategories) {
  using qv::ErrorCategory;
  struct Row {
    ColumnError error;
    std::string message;
    std::string debug;
    std::uint8_t tag;
    ErrorCategory category;
  };
  const std::vector<Row> rows = {
      {ColumnError::length_mismatch(3, 5), "column length mismatch: left=3, right=5",
       "LengthMismatch { left: 3, right: 5 }", 12, ErrorCategory::ValueError},
      {ColumnError::invalid_length("take", 1, 2), "take requires exactly 1 element(s), got 2",
       "InvalidLength { operation: \"take\", expected: 1, actual: 2 }", 13, ErrorCategory::ValueError},
      {ColumnError::invalid_sorter(4, "duplicate position"),
       "invalid sorter permutation for column of length 4: duplicate position",
       "InvalidSorter { len: 4, reason: \"duplicate position\" }", 14, ErrorCategory::ValueError},
      {ColumnError::invalid_mask_type(DType(DTypeKind::Int64)), "mask must be Bool dtype; found Int64",
       "InvalidMaskType { dtype: Int64 }", 15, ErrorCategory::TypeError},
      {ColumnError::dtype_mismatch(DType(DTypeKind::Int64), DType::datetime64()),
       "column dtype mismatch: left=Int64, right=Datetime64 { tz: None }",
       "DTypeMismatch { left: Int64, right: Datetime64 { tz: None } }", 16, ErrorCategory::TypeError},
      {ColumnError::negative_integer_power(), "Integers to negative integer powers are not allowed.",
       "NegativeIntegerPower", 17, ErrorCategory::ValueError},
      {ColumnError::uint64_out_of_range(18446744073709551615ULL),
       "uint64 value 18446744073709551615 is at or above 2**63, which a column cannot hold yet",
       "UInt64OutOfRange { value: 18446744073709551615 }", 18, ErrorCategory::ValueError},
      {ColumnError::int_casting_nan(), "Cannot convert non-finite values (NA or inf) to integer", "IntCastingNaN",
       19, ErrorCategory::ValueError},
      {ColumnError::unsupported_cast(""), "", "UnsupportedCast(\"\")", 20, ErrorCategory::ValueError},
      {ColumnError::unsupported_cast("no cast"), "no cast", "UnsupportedCast(\"no cast\")", 20,
       ErrorCategory::ValueError},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.debug);
    std::string sink = "> ";
    column_error_display(r.error, sink);
    EXPECT_EQ(sink, "> " + r.message);
    EXPECT_STREQ(r.error.what(), r.message.c_str());
    EXPECT_EQ(r.error.debug(), r.debug);
    EXPECT_EQ(column_error_tag(r.error), r.tag);
    EXPECT_EQ(r.error.category(), r.category);
  }
  // A scalar-level error passes through unwrapped: same text, its own tag.
  const auto te = qv::types::TypesError::lossy_float_to_int(1.5);
  std::string sink;
  column_error_display(te, sink);
  EXPECT_EQ(sink, te.message());
  EXPECT_EQ(column_error_tag(te), 2);
  // Thrown and caught as the engine error base.
  try {
    throw ColumnError::length_mismatch(1, 2);
  } catch (const qv::Error& e) {
    EXPECT_EQ(column_error_tag(e), 12);
  }
}
