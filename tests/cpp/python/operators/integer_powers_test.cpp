// Boolean modulo and integer powers: the operand tests, the boolean power, the identity
// fix of nullable powers and the integer recast of results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "python/operators/integer_powers.h"
#include "route_test_support.h"

namespace qv::py::test {

namespace {
namespace integer_powers_test_local {

using routes::series_text;

std::string recast(bool to_int64, const std::string& expr) {
  return result_or_error([&] {
    const frame::Series s = engine_series(expr);
    frame::Series r = frame::series_clone(s);
    r.values = integer_column(to_int64, s.values);
    // The source keeps its dtype and values.
    EXPECT_EQ(series_text(s), series_text(engine_series(expr))) << expr;
    return series_text(r);
  });
}

}  // namespace integer_powers_test_local
}  // namespace

TEST(OperandRoutesIntegerPowers, IntegerColumn) {
  using namespace integer_powers_test_local;
  struct Case {
    bool to_int64;
    const char* series;
    const char* want;
  };
  const Case cases[] = {
      // Truncated toward zero, then wrapped to 8 bits.
      {false, "qv.Series([2.7, -1.5, 300.0, -129.0])", "-: int8 [2, -1, 44, 127] @0,1,2,3"},
      {false, "qv.Series([True, False])", "-: int8 [1, 0] @0,1"},
      {true, "qv.Series([True, False])", "-: int64 [1, 0] @0,1"},
      {true, "qv.Series([2.0, 3.0])", "-: int64 [2, 3] @0,1"},
      // Nullable sources give nullable results.
      {false, "qv.Series([True, None], dtype='boolean')", "-: Int8 [1, NA] @0,1"},
      {true, "qv.Series([True, None], dtype='boolean')", "-: Int64 [1, NA] @0,1"},
      {false, "qv.Series([1.5, None], dtype='Float64')", "-: Int8 [1, NA] @0,1"},
      {true, "qv.Series([7, None], dtype='Int64')", "-: Int64 [7, NA] @0,1"},
      // Missing or infinite values into a plain integer.
      {false, "qv.Series([1.0, float('inf')])", "ValueError: Cannot convert non-finite values (NA or inf) to integer"},
      {false, "qv.Series([1.0, float('nan')])", "ValueError: Cannot convert non-finite values (NA or inf) to integer"},
      {false, "qv.Series(np.array([1, 2], dtype='datetime64[ns]'))",
       "ValueError: Converting from datetime64[ns] to int8 is not supported. Do obj.astype('int64').astype(dtype) "
       "instead"},
      {false, "qv.Series(np.array([1, 2], dtype='timedelta64[ns]'))",
       "ValueError: Converting from timedelta64[ns] to int8 is not supported. Do obj.astype('int64').astype(dtype) "
       "instead"},
  };
  for (const Case& c : cases) EXPECT_EQ(recast(c.to_int64, c.series), c.want) << c.series << " " << c.to_int64;

  const columnar::Column intervals = columnar::column_from_scalars(
      {types::Scalar::interval(0.0, 1.0, types::IntervalClosed::Right)});
  EXPECT_EQ(error_of([&] { integer_column(false, intervals); }), "ValueError: Cannot cast IntervalArray to dtype int8");
}

TEST(OperandRoutesIntegerPowers, RecastCodes) {
  using namespace integer_powers_test_local;
  const frame::Series s = engine_series("qv.Series([True, False], name='b')");
  EXPECT_EQ(series_text(recast_integer_result(frame::series_clone(s), 0)), "b: int8 [1, 0] @0,1");
  EXPECT_EQ(series_text(recast_integer_result(frame::series_clone(s), 1)), "b: int64 [1, 0] @0,1");
  EXPECT_EQ(series_text(recast_integer_result(frame::series_clone(s), 2)), "b: bool [True, False] @0,1");
}

TEST(OperandRoutesIntegerPowers, OperandTests) {
  struct Case {
    const char* operand;
    bool boolean;
    std::optional<std::int64_t> exponent;
  };
  const Case cases[] = {
      {"True", true, std::nullopt},
      {"np.bool_(False)", true, std::nullopt},
      {"qv.Series([True])", true, std::nullopt},
      {"qv.Series([True, None], dtype='boolean')", true, std::nullopt},
      {"qv.Series([1])", false, std::nullopt},
      {"2", false, 2},
      {"-3", false, -3},
      {"np.int8(5)", false, 5},
      {"np.uint16(7)", false, 7},
      {"2.0", false, std::nullopt},
      {"2**70", false, std::nullopt},
      {"np.uint64(2**64 - 1)", false, std::nullopt},
      {"'2'", false, std::nullopt},
  };
  for (const Case& c : cases) {
    nb::object o = eval(c.operand);
    EXPECT_EQ(operand_is_boolean(o), c.boolean) << c.operand;
    EXPECT_EQ(integer_exponent(o), c.exponent) << c.operand;
    EXPECT_FALSE(PyErr_Occurred()) << c.operand;
  }
}

TEST(OperandRoutesIntegerPowers, ResultCodes) {
  using namespace integer_powers_test_local;
  const frame::Series b = engine_series("qv.Series([True, False])");
  const frame::Series nb_ = engine_series("qv.Series([True, None], dtype='boolean')");
  const frame::Series i = engine_series("qv.Series([1, 2])");
  EXPECT_EQ(bool_mod_result_code(b, eval("True")), 0);
  EXPECT_EQ(bool_mod_result_code(b, eval("qv.Series([True, True])")), 0);
  EXPECT_EQ(bool_mod_result_code(nb_, eval("np.bool_(True)")), 0);
  EXPECT_EQ(bool_mod_result_code(b, eval("2")), 2);
  EXPECT_EQ(bool_mod_result_code(i, eval("True")), 2);

  struct Case {
    const frame::Series* self;
    const char* operand;
    bool reflected;
    std::string want;
  };
  const Case cases[] = {
      {&b, "2", false, "0"},
      {&b, "3", false, "1"},
      {&b, "0", false, "1"},
      {&b, "np.int64(2)", false, "0"},
      {&b, "-1", false, "ValueError: Integers to negative integer powers are not allowed."},
      {&b, "-1", true, "1"},  // 2 ** b: the exponent's sign is not asked
      {&b, "2.0", false, "2"},
      {&b, "True", false, "2"},
      {&i, "2", false, "2"},
      {&nb_, "2", false, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result_or_error([&] { return std::to_string(pow_result_code(*c.self, eval(c.operand), c.reflected)); }),
              c.want)
        << c.operand << " " << c.reflected;
  }
}

TEST(OperandRoutesIntegerPowers, PowDispatch) {
  using namespace integer_powers_test_local;
  auto pow_text = [](const char* base, const char* exponent) {
    return result_or_error([&] {
      try {
        return series_text(series_pow_dispatch(engine_series(base), engine_series(exponent)));
      } catch (const qv::Error& e) {
        return "engine: " + std::string(e.what());
      }
    });
  };
  // Two plain boolean Series use the boolean power (numpy gives int8).
  EXPECT_EQ(pow_text("qv.Series([True, True, False, False])", "qv.Series([True, False, True, False])"),
            "-: int8 [1, 1, 0, 1] @0,1,2,3");
  // Aligned on the union first: the rows one side lacks are missing.
  EXPECT_EQ(pow_text("qv.Series([True, False], index=[0, 1])", "qv.Series([True, True], index=[1, 2])"),
            "-: float64 [NA, 0, NA] @0,1,2");
  // A nullable boolean pair goes to the general power, which refuses booleans.
  EXPECT_NE(pow_text("qv.Series([True, None], dtype='boolean')", "qv.Series([True, True], dtype='boolean')")
                .find("operator 'pow' not implemented for bool dtypes"),
            std::string::npos);
  EXPECT_EQ(pow_text("qv.Series([2, 3])", "qv.Series([3, 2])"), "-: int64 [8, 9] @0,1");
}

TEST(OperandRoutesIntegerPowers, IdentityFixup) {
  using namespace integer_powers_test_local;
  auto fix = [](const char* base, const char* exponent, const char* result) {
    return series_text(pow_identity_fixup(engine_series(base), engine_series(exponent), engine_series(result)));
  };
  // x ** 0 and 1 ** x are 1 even where the other side is missing.
  EXPECT_EQ(fix("qv.Series([None, 2.0], dtype='Float64')", "qv.Series([0.0, None], dtype='Float64')",
                "qv.Series([None, None], dtype='Float64', name='r')"),
            "r: Float64 [1, NA] @0,1");
  EXPECT_EQ(fix("qv.Series([1, None], dtype='Int64')", "qv.Series([None, 0], dtype='Int64')",
                "qv.Series([None, None], dtype='Int64')"),
            "-: Int64 [1, 1] @0,1");
  // Other labels, or a result that is not nullable, are left alone.
  EXPECT_EQ(fix("qv.Series([1, None], dtype='Int64', index=[5, 6])", "qv.Series([None, 0], dtype='Int64')",
                "qv.Series([None, None], dtype='Int64')"),
            "-: Int64 [NA, NA] @0,1");
  EXPECT_EQ(fix("qv.Series([1.0, 2.0])", "qv.Series([float('nan'), 0.0])", "qv.Series([float('nan'), 1.0])"),
            "-: float64 [NA, 1] @0,1");
}

}  // namespace qv::py::test
