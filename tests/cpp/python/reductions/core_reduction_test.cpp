// The reduction core's engine-side helpers that no Python method reaches on its own yet:
// std/var/sem of frames, the dispatcher, the count rules, the dtype rules and the small
// shared helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "python_test_support.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "frame/model/column_convert.h"
#include "python/reductions/empty_frames.h"
#include "python/reductions/engine_reduce.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/reduction_small_helpers.h"
#include "python/reductions/row_count_rules.h"
#include "types/dtype_rules.h"

namespace qv::py::test {

namespace {
namespace core_reduction_test_local {

using columnar::Column;
using frame::DataFrame;
using frame::testing::frame_of;
using frame::testing::kNaN;
using frame::testing::rejection_of;
using frame::testing::values_of;
using types::DType;
using types::DTypeKind;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column ints(std::vector<std::int64_t> v) { return columnar::column_from_i64_vec(std::move(v)); }
Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }
Column texts(std::vector<Scalar> v) { return columnar::column_object_from_scalars(std::move(v)); }
Column seconds(std::vector<std::int64_t> s) {
  for (auto& x : s) x *= 1'000'000'000;
  const auto n = s.size();
  return columnar::column_from_timedelta_vec_with_validity(std::move(s), columnar::validity_new_all_valid(n));
}

TEST(CoreStdVarSem, RowsAndColumns) {
  struct Case {
    const char* what;
    DataFrame frame;
    std::string op;
    int axis;
    bool skipna;
    std::uint64_t ddof;
    bool numeric_only;
    std::string want;  // values, or the rejection text
  };
  const Scalar text = Scalar::utf8("x");
  std::vector<Case> cases;
  cases.push_back({"durations along rows", frame_of({{"a", seconds({1})}, {"b", seconds({3})}}), "std", 1, true, 1,
                   false, "Timedelta64(1414213562)"});
  cases.push_back({"var of durations", frame_of({{"a", seconds({1, 2})}}), "var", 0, true, 1, false,
                   "'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'var'"});
  cases.push_back({"text quoted", frame_of({{"n", floats({1, 2})}, {"t", texts({Scalar::null(), text})}}), "std", 0,
                   true, 1, false, "could not convert string to float: 'x'"});
  cases.push_back({"all-missing text", frame_of({{"t", texts({Scalar::null(), Scalar::null()})}}), "std", 1, true, 1,
                   false, "could not convert string to float: ''"});
  cases.push_back({"durations beside floats", frame_of({{"a", seconds({1})}, {"f", floats({1})}}), "std", 1, true, 1,
                   false, "float() argument must be a string or a real number, not 'Timedelta'"});
  cases.push_back({"one value per row", frame_of({{"f", floats({1, 2})}}), "sem", 1, true, 1, false, "NaN,NaN"});
  cases.push_back({"skipna off", frame_of({{"f", floats({1, kNaN})}, {"g", floats({3, 5})}}), "var", 1, false, 1,
                   false, "2,NaN"});
  cases.push_back({"skipna on", frame_of({{"f", floats({1, kNaN})}, {"g", floats({3, 5})}}), "var", 1, true, 0,
                   false, "1,0"});
  cases.push_back({"masked ints beside floats",
                   frame_of({{"m", columnar::column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1), Scalar::null()})},
                             {"g", floats({3, 5})}}),
                   "var", 1, true, 0, false, "1,0"});
  cases.push_back({"masked ints, skipna off",
                   frame_of({{"m", columnar::column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1), Scalar::null()})},
                             {"g", floats({3, 5})}}),
                   "std", 1, false, 1, false, "1.4142135623730951,NaN"});
  cases.push_back({"nothing taken", frame_of({{"t", texts({text, text})}}), "std", 1, true, 1, true, "NaN,NaN"});
  cases.push_back({"columns, bools taken", frame_of({{"f", floats({1, 3})}, {"b", bools({1, 0})}}), "std", 0, true,
                   0, false, "1,0.5"});
  for (Case& c : cases) {
    std::string got = rejection_of([&] {
      const frame::Series s = frame_std_var_sem(c.frame, c.op, c.axis, c.skipna, c.ddof, c.numeric_only);
      const auto values = columnar::column_values(s.values);
      if (!values.empty() && values[0].is(types::ScalarTag::Timedelta64)) {
        throw frame::FrameError::compatibility_rejected("Timedelta64(" +
                                                        std::to_string(values[0].as_timedelta_ns()) + ")");
      }
      throw frame::FrameError::compatibility_rejected(values_of(s));
    });
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(CoreDispatcher, RoutesByName) {
  const DataFrame f = frame_of({{"x", floats({1, 3})}, {"y", floats({2, kNaN})}});
  EXPECT_EQ(values_of(reduce_by_op_name(f, "std", 0, true, 0)), "1,0");
  EXPECT_EQ(values_of(reduce_by_op_name(f, "var", 0, true, 1)), "2,NaN");
  EXPECT_EQ(values_of(reduce_by_op_name(f, "max", 1, true, 7)), "2,3");
  EXPECT_EQ(values_of(reduce_by_op_name(f, "max", 1, false, 7)), "2,NaN");
  EXPECT_EQ(values_of(reduce_by_op_name(f, "mean", 0, false, 0)), "2,NaN");
  const DataFrame t = frame_of({{"x", floats({1, 3})}, {"s", texts({Scalar::utf8("a"), Scalar::utf8("b")})}});
  EXPECT_EQ(rejection_of([&] { engine_reduce_kurt(t, 0, false); }),
            "could not convert column 's' to numeric for kurtosis");
  EXPECT_EQ(rejection_of([&] { engine_reduce_kurt(t, 1, false); }),
            "kurt cannot reduce non-numeric columns across axis=1 without numeric_only=True");
  EXPECT_EQ(values_of(engine_reduce_min(t, 1, true, true)), "1,3");
  // Both refusals are type faults of the call.
  for (int axis : {0, 1}) {
    try {
      engine_reduce_mean(t, axis, true, false);
      ADD_FAILURE() << "no refusal along axis " << axis;
    } catch (const frame::FrameError& e) {
      EXPECT_EQ(e.category(), ErrorCategory::TypeError) << axis;
    }
  }
}

TEST(CoreCountRules, MinCountAndSkipna) {
  const DataFrame f = frame_of({{"i", ints({1, 2, 3})},
                                {"f", floats({1, kNaN, kNaN})},
                                {"o", texts({Scalar::utf8("a"), Scalar::null(), Scalar::null()})}});
  frame::Series sums = frame::series_from_vectors(
      "", {types::IndexLabel::utf8("i"), types::IndexLabel::utf8("f"), types::IndexLabel::utf8("o")},
      {Scalar::int64(6), Scalar::float64(1), Scalar::utf8("a")});
  const frame::Series out = apply_min_count_rule(f, frame::series_clone(sums), 0, false, 2);
  const auto v = columnar::column_values(out.values);
  ASSERT_EQ(v.size(), 3U);
  EXPECT_TRUE(v[1].is(types::ScalarTag::Null) && v[1].null_kind() == types::NullKind::NaN);
  EXPECT_TRUE(v[2].is(types::ScalarTag::Null) && v[2].null_kind() == types::NullKind::Null);
  // An integer result with a value made missing becomes Float64.
  const DataFrame g = frame_of({{"i", ints({1, 2})}, {"j", ints({3, 4})}});
  frame::Series isums = frame::series_from_vectors("", {types::IndexLabel::utf8("i"), types::IndexLabel::utf8("j")},
                                                   {Scalar::int64(3), Scalar::int64(7)});
  EXPECT_EQ(apply_min_count_rule(g, frame::series_clone(isums), 0, false, 3).values.dtype().kind(),
            DTypeKind::Float64);
  EXPECT_EQ(apply_min_count_rule(g, frame::series_clone(isums), 0, false, 2).values.dtype().kind(), DTypeKind::Int64);
  // Datetime results become NaT, the others NaN.
  const DataFrame d = frame_of({{"t", columnar::column_new(DType::datetime64(), {Scalar::datetime64(5), Scalar::null(types::NullKind::NaT)})}, {"f", floats({1, 2})}});
  frame::Series mins = frame::series_from_vectors("", {types::IndexLabel::utf8("t"), types::IndexLabel::utf8("f")},
                                                  {Scalar::datetime64(5), Scalar::float64(1)});
  const frame::Series ruled = apply_skipna_rule(d, frame::series_clone(mins), 0, false, false);
  EXPECT_TRUE(columnar::column_values(ruled.values)[0].is_missing());
  EXPECT_EQ(types::scalar_debug(columnar::column_values(ruled.values)[0]), "Null(NaT)");
  EXPECT_EQ(apply_skipna_rule(d, frame::series_clone(mins), 0, false, true).values.dtype(), mins.values.dtype());
  frame::Series other = frame::series_from_vectors("", {types::IndexLabel::utf8("t"), types::IndexLabel::utf8("g")},
                                                   {Scalar::datetime64(5), Scalar::float64(1)});
  EXPECT_EQ(rejection_of([&] { apply_skipna_rule(d, frame::series_clone(other), 0, false, false); }),
            "skipna: the reduction and its counts cover different labels");
  EXPECT_EQ(rejection_of([&] { apply_min_count_rule(d, frame::series_clone(other), 0, false, 1); }),
            "min_count: the reduction and its counts cover different labels");
}

TEST(CoreDtypeRules, CommonAndResultDtypes) {
  const DType B(DTypeKind::Bool), BN(DTypeKind::BoolNullable), I(DTypeKind::Int64), IN(DTypeKind::Int64Nullable),
      F(DTypeKind::Float64), FN(DTypeKind::Float64Nullable), T(DTypeKind::Utf8);
  struct Common {
    std::vector<DType> in;
    std::optional<DType> want;
  };
  const std::vector<Common> commons = {
      {{}, std::nullopt}, {{I, I}, I},   {{B, BN}, BN},   {{B, B}, B},  {{I, F}, F},
      {{I, IN}, IN},      {{IN, F}, FN}, {{B, I}, std::nullopt}, {{BN, IN}, std::nullopt},
  };
  for (const Common& c : commons) EXPECT_EQ(common_numeric_dtype(c.in), c.want);
  struct Rule {
    DType in;
    const char* op;
    std::optional<DType> want;
  };
  const std::vector<Rule> rules = {
      {B, "sum", I},   {B, "max", B},     {B, "mean", F},    {BN, "prod", IN}, {BN, "min", BN}, {BN, "std", FN},
      {I, "min", I},   {I, "median", F},  {IN, "sum", IN},   {IN, "kurt", FN}, {F, "sum", F},   {FN, "max", FN},
      {T, "sum", std::nullopt},
  };
  for (const Rule& r : rules) EXPECT_EQ(reduction_result_dtype_rule(r.in, r.op), r.want) << r.op;

  const DataFrame missing_bool =
      frame_of({{"b", columnar::column_new(B, {Scalar::boolean(true), Scalar::null()})}, {"i", ints({1, 2})}});
  EXPECT_FALSE(selected_numeric_dtypes(missing_bool, false, false).has_value());
  EXPECT_EQ(selected_numeric_dtypes(missing_bool, true, false), std::vector<DType>{I});
  EXPECT_FALSE(selected_numeric_dtypes(missing_bool, true, true).has_value());
  EXPECT_TRUE(rows_bool_mix_eligible(frame_of({{"b", bools({1, 0})}, {"i", ints({1, 2})}}), 1, false));
  EXPECT_FALSE(rows_bool_mix_eligible(frame_of({{"b", bools({1, 0})}, {"c", bools({1, 0})}}), 1, false));
  EXPECT_FALSE(rows_bool_mix_eligible(frame_of({{"b", bools({1, 0})}, {"i", ints({1, 2})}}), 0, false));
}

TEST(CoreSmallHelpers, CastScalarToDtype) {
  const DType I(DTypeKind::Int64), IN(DTypeKind::Int64Nullable), F(DTypeKind::Float64), FN(DTypeKind::Float64Nullable),
      BN(DTypeKind::BoolNullable);
  struct Case {
    Scalar in;
    DType to;
    std::string want;
  };
  const std::vector<Case> cases = {
      {Scalar::float64(3.0), I, "Int64(3)"},
      {Scalar::float64(3.5), I, "Float64(3.5)"},
      {Scalar::float64(1e19), I, "Float64(1e19)"},
      {Scalar::float64(-8.9e18), IN, "Int64(-8900000000000000000)"},
      {Scalar::float64(kNaN), IN, types::scalar_debug(types::dtype_missing_scalar(IN))},
      {Scalar::boolean(true), FN, "Float64(1.0)"},
      {Scalar::boolean(true), I, "Int64(1)"},
      {Scalar::int64(0), BN, "Bool(false)"},
      {Scalar::int64(7), F, "Float64(7.0)"},
      {Scalar::utf8("a"), I, "Utf8(\"a\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(types::scalar_debug(cast_scalar_to_dtype(c.in, c.to)), c.want);
}

TEST(CoreSmallHelpers, InfoTableRowAndRefusedDtypes) {
  const std::vector<std::uint64_t> order{0, 1};
  const std::vector<std::uint64_t> widths{3, 1};
  EXPECT_EQ(info_table_row({"a", "bb"}, order, widths), "a    bb\n");
  EXPECT_EQ(info_table_row({"a", "bb"}, std::vector<std::uint64_t>{1, 0}, widths), "bb  a  \n");
  EXPECT_EQ(info_table_row({"a"}, {}, {}), "\n");
  EXPECT_EQ(info_table_row({"é", "x"}, order, std::vector<std::uint64_t>{2, 1}), "é   x\n");

  columnar::CategoricalMeta meta;
  meta.categories = {Scalar::utf8("p")};
  EXPECT_EQ(nlargest_refused_dtype(columnar::column_from_codes_and_categories({0, 0}, meta)), "category");
  EXPECT_EQ(nlargest_refused_dtype(texts({Scalar::utf8("a")})), "object");
  EXPECT_EQ(nlargest_refused_dtype(columnar::column_with_dtype(columnar::column_from_datetime_vec({1}),
                                                               DType::datetime64("UTC"))),
            std::nullopt);
  EXPECT_EQ(nlargest_refused_dtype(ints({1})), std::nullopt);
  EXPECT_EQ(nlargest_refused_dtype(seconds({1})), std::nullopt);
}

TEST(CoreCallHelpers, KeywordDictsAndMethodCalls) {
  const nb::object probe = eval("type('P', (), {'f': lambda self, **k: sorted(k.items())})()");
  EXPECT_EQ(repr_of(call_method_kwargs(probe, "f", reduction_kwargs_dict(false, std::nullopt))),
            "[('skipna', False)]");
  const std::pair<std::string_view, std::uint64_t> extra{"min_count", std::uint64_t{1} << 63};
  EXPECT_EQ(repr_of(call_method_kwargs(probe, "f", reduction_kwargs_dict(true, extra))),
            "[('min_count', 9223372036854775808), ('skipna', True)]");
  EXPECT_EQ(error_of([&] { call_method_kwargs(probe, "g", nb::dict()); }),
            "AttributeError: 'P' object has no attribute 'g'");
  // Only an explicit None reduces every value or warns; an absent axis or 0 does neither.
  const DataFrame f = frame_of({{"x", floats({1, 2})}});
  EXPECT_FALSE(reduce_all_values(f, "mean", nb::handle(), true, nullptr).has_value());
  EXPECT_FALSE(reduce_all_values(f, "mean", eval("0"), true, nullptr).has_value());
  EXPECT_EQ(error_of([&] {
              nb::object filters = nb::module_::import_("warnings").attr("simplefilter");
              filters("error");
              warn_axis_none_deprecated("sum", nb::handle());
              warn_axis_none_deprecated("sum", eval("0"));
              nb::module_::import_("warnings").attr("resetwarnings")();
            }),
            "");
}

TEST(CoreRefusals, TemporalAndMaskedRows) {
  const DType naive = DType::datetime64(), utc = DType::datetime64("UTC"), td(DTypeKind::Timedelta64);
  struct Case {
    DType dtype;
    const char* op;
    std::string want;
  };
  const std::vector<Case> cases = {
      {naive, "sum", "TypeError: 'DatetimeArray' with dtype datetime64[ns] does not support reduction 'sum'"},
      {utc, "kurt", "TypeError: 'DatetimeArray' with dtype datetime64[ns, UTC] does not support reduction 'kurt'"},
      {naive, "std", ""},  {naive, "mean", ""}, {naive, "median", ""}, {td, "sum", ""}, {td, "std", ""},
      {td, "prod", "TypeError: 'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'prod'"},
      {td, "sem", "TypeError: 'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'sem'"},
      {DType(DTypeKind::Int64), "prod", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { check_temporal_reduction(c.dtype, c.op); }), c.want) << c.op;

  const auto masked = [](DTypeKind k) {
    return columnar::column_new(DType(k), {Scalar::float64(1), Scalar::null()});
  };
  const DataFrame two_masked =
      frame_of({{"a", masked(DTypeKind::Float64Nullable)}, {"b", masked(DTypeKind::Float64Nullable)}});
  const DataFrame one_masked = frame_of({{"a", masked(DTypeKind::Float64Nullable)}, {"f", floats({1, 2})}});
  const std::string kurt_text =
      "NotImplementedError: DataFrame.kurt(axis=1) of masked columns beside bool columns, or kurt of several is not "
      "supported by quorvin yet";
  EXPECT_EQ(error_of([&] { check_masked_row_reduction(two_masked, "kurt", 1, false); }), kurt_text);
  EXPECT_EQ(error_of([&] { check_masked_row_reduction(two_masked, "kurt", 0, false); }), "");
  EXPECT_EQ(error_of([&] { check_masked_row_reduction(two_masked, "skew", 1, false); }), "");
  EXPECT_EQ(error_of([&] { check_masked_row_reduction(frame_of({{"a", masked(DTypeKind::Float64Nullable)}}), "kurt",
                                                      1, false); }),
            "");
  EXPECT_EQ(error_of([&] { check_masked_row_reduction(one_masked, "kurt", 1, false); }), kurt_text);
}

TEST(CoreEmptyFrames, ZonesFloat32AndColumnsWithoutLabels) {
  const auto instants = [](DType d) { return columnar::column_with_dtype(columnar::column_from_datetime_vec({}), d); };
  const DataFrame zones = frame_of({{"u", instants(DType::datetime64("UTC"))},
                                    {"t", instants(DType::datetime64("Asia/Tokyo"))}});
  const std::optional<frame::Series> mins = reduce_empty_frame(zones, "min", 0, false, 0);
  ASSERT_TRUE(mins.has_value());
  EXPECT_EQ(mins->values.dtype().kind(), DTypeKind::Utf8);
  EXPECT_EQ(values_of(*mins), "NaN,NaN");
  EXPECT_EQ(types::scalar_debug(columnar::column_values(mins->values)[0]), "Datetime64(-9223372036854775808)");
  const DataFrame same_zone = frame_of({{"u", instants(DType::datetime64("UTC"))}, {"v", instants(DType::datetime64("UTC"))}});
  EXPECT_EQ(reduce_empty_frame(same_zone, "max", 0, false, 0)->values.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(reduce_empty_frame(same_zone, "std", 0, false, 0)->values.dtype().kind(), DTypeKind::Timedelta64);

  const DataFrame f32 = frame_of({{"f", frame::column_to_array_kind(floats({}), 7, 0)}});
  EXPECT_EQ(reduce_empty_frame(f32, "skew", 0, false, 0)->values.narrow_width(), types::NarrowWidth::Float32);
  EXPECT_EQ(reduce_empty_frame(f32, "mean", 0, false, 0)->values.narrow_width(), std::nullopt);
  // Frames this step does not cover go on to the next step.
  const DataFrame rows = frame_of({{"f", floats({1})}});
  EXPECT_FALSE(reduce_empty_frame(rows, "sum", 0, false, 0).has_value());
  const DataFrame masked = frame_of({{"m", columnar::column_new(DType(DTypeKind::Int64Nullable), {})}});
  EXPECT_FALSE(reduce_empty_frame(masked, "sum", 0, false, 0).has_value());

  EXPECT_TRUE(index::index_is_empty(frame_columns_as_index(frame::empty_frame())));
}

}  // namespace core_reduction_test_local
}  // namespace

}  // namespace qv::py::test
