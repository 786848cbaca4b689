#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/decision_ledger.h"
#include "frame/binary/series_arith.h"
#include "series_arith_support.h"

namespace qv::frame {
namespace {

using namespace series_testing;
using types::DTypeKind;
using types::Scalar;

TEST(SeriesArithOpNames, ExactNamesOnly) {
  const std::pair<const char*, ArithOp> good[] = {{"add", ArithOp::add}, {"sub", ArithOp::sub},
                                                  {"mul", ArithOp::mul}, {"div", ArithOp::div},
                                                  {"mod", ArithOp::mod}, {"pow", ArithOp::pow},
                                                  {"floordiv", ArithOp::floordiv}};
  for (const auto& [text, op] : good) {
    EXPECT_EQ(parse_arith_op_name(text), op) << text;
    EXPECT_EQ(arith_op_name(op), text);
  }
  const std::string bad[] = {"Add", "add ", "", "truediv", "radd", "divmod", "floordi", "FLOORDIV", "ad"};
  for (const auto& text : bad)
    EXPECT_EQ(rejection_of([&] { parse_arith_op_name(text); }), "unknown arithmetic operation '" + text + "'");
}

TEST(SeriesArithString, ConcatenationAndRepetition) {
  // Concatenation: a missing value on either side is a missing row.
  const Series a = on_range(texts({"a", std::nullopt, "c"}));
  const Series b = on_range(texts({"x", "y", std::nullopt}));
  const Series cat = series_add_core(a, b);
  const auto v = columnar::column_values(cat.values);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].as_utf8(), "ax");
  EXPECT_TRUE(v[1].is_missing());
  EXPECT_TRUE(v[2].is_missing());

  // Repetition, text on either side, Bool or Int64 counts.
  struct Case {
    Column left, right;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({texts({"ab"}), i64s({3}), "ababab"});
  cases.push_back({texts({"ab"}), i64s({-2}), ""});
  cases.push_back({texts({"ab"}), i64s({0}), ""});
  cases.push_back({texts({"ab"}), bools({1}), "ab"});
  cases.push_back({texts({"ab"}), bools({0}), ""});
  cases.push_back({i64s({2}), texts({"x"}), "xx"});
  cases.push_back({texts({""}), i64s({5}), ""});
  for (auto& c : cases) {
    const Series r = series_mul_core(on_range(c.left), on_range(c.right));
    const auto out = columnar::column_values(r.values);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].is(types::ScalarTag::Utf8));
    EXPECT_EQ(out[0].as_utf8(), c.expected);
  }
}

TEST(SeriesArithString, HugeRepeatFailsInsteadOfAllocating) {
  const std::int64_t count = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(rejection_of([&] { series_mul_core(on_range(texts({"ab"})), on_range(i64s({count}))); }),
            "cannot allocate memory for a string repeated 9223372036854775807 times");
}

TEST(SeriesArithString, TextTimesTextIsNotRepetition) {
  // Not a string operation: the general column arithmetic decides (and refuses).
  const Series a = on_range(texts({"ab"}));
  EXPECT_THROW(series_mul_core(a, a), qv::Error);
}

TEST(SeriesArithNames, EqualNamesKeptOthersDropped) {
  const Series a1 = on_range(f64s({1.0}), "a");
  const Series a2 = on_range(f64s({2.0}), "a");
  const Series b = on_range(f64s({3.0}), "b");
  EXPECT_EQ(series_add_core(a1, a2).name.text, "a");
  EXPECT_EQ(series_add_core(a1, b).name.text, "");
  EXPECT_FALSE(series_add_core(a1, b).name.label.has_value());
  // Same text from an integer label is not the same name.
  Series n1 = on_range(f64s({1.0}));
  n1.name = index::label_name_from_label(types::IndexLabel::int64(1));
  const Series t1 = on_range(f64s({1.0}), "1");
  EXPECT_EQ(series_add_core(n1, t1).name.text, "");
}

TEST(SeriesArithBool, FastPathLogicAndRefusals) {
  const Series a = on_range(bools({1, 1, 0, 0}));
  const Series b = on_range(bools({1, 0, 1, 0}));
  const Series sum = series_add_core(a, b);
  EXPECT_TRUE(sum.values.dtype().is(DTypeKind::Bool));
  const auto s = *columnar::column_bool_slice(sum.values);
  EXPECT_EQ(std::vector<std::uint8_t>(s.begin(), s.end()), (std::vector<std::uint8_t>{1, 1, 1, 0}));
  const Series prod = series_mul_core(a, b);
  const auto p = *columnar::column_bool_slice(prod.values);
  EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.end()), (std::vector<std::uint8_t>{1, 0, 0, 0}));

  EXPECT_EQ(rejection_of([&] { series_sub_core(a, b); }),
            "numpy boolean subtract, the `-` operator, is not supported, use the bitwise_xor, the `^` operator, or "
            "the logical_xor function instead.");
  EXPECT_EQ(rejection_of([&] { series_div_core(a, b); }), "operator 'truediv' not implemented for bool dtypes");
  EXPECT_EQ(rejection_of([&] { series_pow_core(a, b); }), "operator 'pow' not implemented for bool dtypes");
  EXPECT_EQ(rejection_of([&] { series_floordiv_core(a, b); }), "operator 'floordiv' not implemented for bool dtypes");
  // mod has no fast path: the general routes take it, never the bool refusal.
  EXPECT_EQ(rejection_of([&] { series_arith_by_op(false, ArithOp::mod, a, b); }).find("bool dtypes"),
            std::string::npos);
}

TEST(SeriesArithBool, NullableKeepsMissingRowsPlainWithMissingSkipsFastPath) {
  const Column nullable =
      columnar::column_new(types::DType(DTypeKind::BoolNullable), {Scalar::boolean(true), Scalar::null()});
  const Series r = series_add_core(on_range(nullable), on_range(bools({0, 1})));
  EXPECT_TRUE(r.values.dtype().is(DTypeKind::BoolNullable));
  const auto v = columnar::column_values(r.values);
  EXPECT_TRUE(v[0].as_bool());
  EXPECT_TRUE(v[1].is_missing());

  // Two plain Bool columns with a missing row skip the fast path: no numpy refusal.
  const Column holed = columnar::column_from_bool_vec_with_validity({1, 0}, [] {
    columnar::ValidityMask m = columnar::validity_new_all_valid(2);
    columnar::validity_set(m, 1, false);
    return m;
  }());
  const std::string err = rejection_of([&] { series_sub_core(on_range(holed), on_range(bools({1, 1}))); });
  EXPECT_EQ(err.find("numpy boolean subtract"), std::string::npos) << err;
}

TEST(SeriesArithIdentity, EqualIndexesPairByPositionDuplicatesIncluded) {
  const Index idx = int_index({1, 1, 2});
  const Series a = named("v", idx, f64s({1.0, 2.0, 3.0}));
  const Series b = named("v", idx, f64s({10.0, 20.0, std::nan("")}));
  const Series r = series_add_core(a, b);
  EXPECT_EQ(index_texts(r.index), (std::vector<std::string>{"1", "1", "2"}));
  EXPECT_EQ(r.name.text, "v");
  const auto d = as_doubles(r.values);
  EXPECT_EQ(d[0], 11.0);
  EXPECT_EQ(d[1], 22.0);
  EXPECT_TRUE(std::isnan(d[2]));
  EXPECT_TRUE(columnar::column_any_missing(r.values));

  // Int64 pairs go through the column arithmetic and keep its dtype.
  const Series ia = on_range(i64s({7, -7}));
  const Series ib = on_range(i64s({2, 2}));
  const Series fl = series_floordiv_core(ia, ib);
  EXPECT_TRUE(fl.values.dtype().is(DTypeKind::Int64));
  EXPECT_EQ(as_doubles(fl.values), (std::vector<double>{3.0, -4.0}));
  // Reversed operands.
  EXPECT_EQ(as_doubles(series_arith_by_op(true, ArithOp::sub, ia, ib).values), (std::vector<double>{-5.0, 9.0}));
}

TEST(SeriesArithIdentity, InputsAreNotChanged) {
  const Series a = on_range(f64s({1.0, 2.0}), "a");
  const Series b = on_range(f64s({3.0, 4.0}), "a");
  (void)series_mul_core(a, b);
  EXPECT_EQ(as_doubles(a.values), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(as_doubles(b.values), (std::vector<double>{3.0, 4.0}));
}

TEST(SeriesArithTz, NaiveAgainstAwareDatetimeIndexFails) {
  const Index naive = index::index_from_datetime_ns({0, 1});
  const Index aware = index::index_with_tz(index::index_from_datetime_ns({0, 1}), "UTC");
  const Series a = named("", naive, f64s({1.0, 2.0}));
  const Series b = named("", aware, f64s({1.0, 2.0}));
  EXPECT_EQ(rejection_of([&] { series_add_core(a, b); }), "Cannot join tz-naive with tz-aware DatetimeIndex");
  EXPECT_EQ(rejection_of([&] { series_add_core(b, a); }), "Cannot join tz-naive with tz-aware DatetimeIndex");
}

TEST(SeriesArithAdmission, RowBudgetRejectsUnderModeZeroOnly) {
  const Series a = on_range(f64s({1.0, 2.0, 3.0}));
  const Series b = on_range(f64s({1.0, 1.0, 1.0}));
  struct Case {
    std::optional<std::uint64_t> budget;
    std::uint8_t mode;
    bool rejected;
  };
  const Case cases[] = {{2, 0, true}, {2, 1, false}, {3, 0, false}, {std::nullopt, 0, false}, {0, 1, false}};
  for (const Case& c : cases) {
    RuntimePolicy policy;
    policy.row_budget = c.budget;
    policy.mode = c.mode;
    DecisionLedger ledger;
    const std::string err = rejection_of([&] { eval_series_add(a, b, policy, ledger); });
    EXPECT_EQ(err, c.rejected ? "runtime policy rejected alignment admission" : "no error");
  }
}

TEST(SeriesArithAdmission, LedgerGetsOneDecisionAndTheOperationLabel) {
  const Series a = on_range(f64s({1.0, 2.0}));
  const Series b = on_range(f64s({1.0, 1.0}));
  DecisionLedger ledger;
  (void)eval_series_floordiv(a, b, RuntimePolicy{}, ledger);
  EXPECT_EQ(ledger.decisions.size(), 1u);
  EXPECT_TRUE(ledger.evidence.empty());  // recording off
  ledger.recording = true;
  RuntimePolicy tight;
  tight.row_budget = 1;
  EXPECT_EQ(rejection_of([&] { eval_series_floordiv(a, b, tight, ledger); }),
            "runtime policy rejected alignment admission");
  EXPECT_EQ(ledger.decisions.size(), 2u);
  ASSERT_EQ(ledger.evidence.size(), 1u);
  EXPECT_EQ(ledger.evidence[0].operation, "series.floordiv");
}

TEST(SeriesArithAdmission, EveryModeRunsTheTimeKernels) {
  // mode only decides admission; instants minus instants are durations either way.
  const Series a = on_range(columnar::column_from_datetime_vec({10, 20}));
  const Series b = on_range(columnar::column_from_datetime_vec({3, 5}));
  for (std::uint8_t mode : {0, 1}) {
    RuntimePolicy policy;
    policy.mode = mode;
    DecisionLedger ledger;
    const Series r = eval_series_sub(a, b, policy, ledger);
    EXPECT_TRUE(r.values.dtype().is(DTypeKind::Timedelta64)) << int(mode);
    EXPECT_EQ(as_nanos(r.values), (std::vector<std::optional<std::int64_t>>{7, 15}));
  }
}

TEST(SeriesArithColumnPair, CombinesByPositionAndChecksLengths) {
  const Column r = column_pair_arith(f64s({1.0, 2.0}), f64s({0.5, 4.0}), ArithOp::mul);
  EXPECT_EQ(as_doubles(r), (std::vector<double>{0.5, 8.0}));
  const Column t = column_pair_arith(texts({"a"}), i64s({2}), ArithOp::mul);
  EXPECT_EQ(columnar::column_values(t)[0].as_utf8(), "aa");
  try {
    column_pair_arith(f64s({1.0, 2.0}), f64s({1.0}), ArithOp::add);
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::LengthMismatch);
    EXPECT_EQ(e.index_len(), 2u);
    EXPECT_EQ(e.column_len(), 1u);
  }
}

TEST(SeriesArithFillna, KeepsNameIndexAndPresentValues) {
  const Series s = named("f", text_index({"a", "b"}), f64s({1.0, std::nan("")}));
  const Series r = series_fillna_scalar(s, Scalar::float64(9.0));
  EXPECT_EQ(r.name.text, "f");
  EXPECT_EQ(index_texts(r.index), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(as_doubles(r.values), (std::vector<double>{1.0, 9.0}));
  const Series full = named("g", text_index({"a"}), f64s({2.0}));
  EXPECT_EQ(as_doubles(series_fillna_scalar(full, Scalar::float64(9.0)).values), (std::vector<double>{2.0}));
}

TEST(SeriesArithPctChange, PadsGapsAndKeepsNameAndIndex) {
  const Series s = named("p", text_index({"a", "b", "c", "d"}), f64s({1.0, 2.0, std::nan(""), 4.0}));
  const Series r = eval_series_pct_change(s, 1);
  EXPECT_EQ(r.name.text, "p");
  EXPECT_EQ(index_texts(r.index), (std::vector<std::string>{"a", "b", "c", "d"}));
  const auto v = as_doubles(r.values);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_TRUE(std::isnan(v[0]));
  EXPECT_EQ(v[1], 1.0);
  EXPECT_EQ(v[2], 0.0);
  EXPECT_EQ(v[3], 1.0);
}

}  // namespace
}  // namespace qv::frame
