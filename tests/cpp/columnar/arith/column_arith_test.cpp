#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/arith/column_arith.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/typed_buffers.h"
#include "columnar/parallel/worker_pool.h"
#include "dot_kernel/cpu_features.h"
#include "parallel_test_support.h"
#include "types/dtype_rules.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::error_text;
using qv::columnar::testing::PortableGuard;
using qv::columnar::testing::WorkerCountGuard;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;
using qv::types::Scalar;
using qv::types::ScalarTag;
using qv::types::TypesError;

namespace {

using qv::columnar::testing::kInf;
using qv::columnar::testing::kNaN;
using qv::columnar::testing::kMin;
using qv::columnar::testing::kMax;
constexpr std::int64_t kDay = 86400LL * 1000000000LL;
using qv::columnar::testing::kAllOps;
using qv::columnar::testing::I;
using qv::columnar::testing::F;
Scalar B(bool v) { return Scalar::boolean(v); }
Scalar NA() { return Scalar::null(); }

Column col(DTypeKind kind, std::vector<Scalar> values) { return column_new(DType(kind), std::move(values)); }

// Equal dtype and rows; a missing row matches any missing row, floats compare by bits.
::testing::AssertionResult same_column(const Column& got, const DType& dtype, const std::vector<Scalar>& rows) {
  if (!(got.dtype() == dtype))
    return ::testing::AssertionFailure() << "dtype " << qv::types::dtype_debug(got.dtype()) << ", want "
                                         << qv::types::dtype_debug(dtype);
  if (column_len(got) != rows.size())
    return ::testing::AssertionFailure() << "length " << column_len(got) << ", want " << rows.size();
  for (std::uint64_t i = 0; i < rows.size(); ++i) {
    const Scalar v = *column_scalar_at(got, i);
    const Scalar& w = rows[i];
    const bool got_missing = v.is_missing() || !validity_is_valid(got.validity(), i);
    if (w.is_missing() != got_missing)
      return ::testing::AssertionFailure() << "row " << i << ": " << qv::types::scalar_debug(v) << ", want "
                                           << qv::types::scalar_debug(w);
    if (w.is_missing()) continue;
    bool eq = v.tag() == w.tag();
    if (eq && w.is(ScalarTag::Float64)) {
      eq = std::bit_cast<std::uint64_t>(v.as_f64()) == std::bit_cast<std::uint64_t>(w.as_f64());
    } else if (eq) {
      eq = qv::types::scalar_eq(v, w);
    }
    if (!eq)
      return ::testing::AssertionFailure() << "row " << i << ": " << qv::types::scalar_debug(v) << ", want "
                                           << qv::types::scalar_debug(w);
  }
  return ::testing::AssertionSuccess();
}

std::string op_name(ArithOp op) {
  static const char* names[] = {"add", "sub", "mul", "div", "mod", "pow", "floordiv"};
  return names[static_cast<int>(op)];
}

}  // namespace

// ---- result dtypes ----

// Every pair of numeric dtypes under every operation, with missing rows, with and
// without a zero divisor.
TEST(ColumnArith, ResultDtypeTable) {
  using K = DTypeKind;
  const K kinds[] = {K::Bool, K::BoolNullable, K::Int64, K::Int64Nullable, K::Float64, K::Float64Nullable};
  auto operand = [](K k, bool zero) {
    const bool is_bool = k == K::Bool || k == K::BoolNullable;
    const bool is_int = k == K::Int64 || k == K::Int64Nullable;
    auto v = [&](int x) { return is_bool ? B(x != 0) : is_int ? I(x) : F(x); };
    return col(k, {v(1), zero ? v(0) : v(1), NA(), v(1)});
  };
  // The table for add, sub, mul, mod and floordiv: the wider kind, nullable if either is.
  auto table = [](K l, K r) {
    auto rank = [](K k) { return k == K::Bool || k == K::BoolNullable ? 0 : k == K::Int64 || k == K::Int64Nullable ? 1 : 2; };
    auto nullable = [](K k) { return k == K::BoolNullable || k == K::Int64Nullable || k == K::Float64Nullable; };
    const bool n = nullable(l) || nullable(r);
    return std::max(rank(l), rank(r)) == 2 ? (n ? K::Float64Nullable : K::Float64) : (n ? K::Int64Nullable : K::Int64);
  };
  auto nullable = [](K k) { return k == K::BoolNullable || k == K::Int64Nullable || k == K::Float64Nullable; };
  for (K l : kinds) {
    for (K r : kinds) {
      for (ArithOp op : kAllOps) {
        for (bool zero : {false, true}) {
          K want = table(l, r);
          if (op == ArithOp::div) want = nullable(want) ? K::Float64Nullable : K::Float64;
          if (op == ArithOp::pow && !nullable(l) && !nullable(r) && !(l == K::Int64 && r == K::Int64))
            want = K::Float64;
          // A present zero divisor leaves the integers: floordiv of an Int64 result, and
          // mod by anything but a Bool column.
          if (zero && op == ArithOp::floordiv && want == K::Int64) want = K::Float64;
          if (zero && op == ArithOp::mod && r != K::Bool) want = K::Float64;
          const Column got = column_binary_arith(operand(l, false), operand(r, zero), op);
          EXPECT_EQ(got.dtype().kind(), want) << static_cast<int>(l) << " " << op_name(op) << " "
                                              << static_cast<int>(r) << (zero ? " with zero" : "");
          EXPECT_EQ(column_len(got), 4u);
          // Row 2 is missing on both sides; no rule makes it valid.
          EXPECT_TRUE(column_scalar_at(got, 2)->is_missing() || !validity_is_valid(got.validity(), 2));
        }
      }
    }
  }
}

TEST(ColumnArith, NullDtypeTakesTheOtherSide) {
  const Column nulls = col(DTypeKind::Null, {NA(), NA()});
  EXPECT_TRUE(same_column(column_binary_arith(nulls, col(DTypeKind::Float64, {F(1), F(2)}), ArithOp::add),
                          DType(DTypeKind::Float64), {NA(), NA()}));
  EXPECT_TRUE(same_column(column_binary_arith(col(DTypeKind::Int64Nullable, {I(1), NA()}), nulls, ArithOp::mul),
                          DType(DTypeKind::Int64Nullable), {NA(), NA()}));
  const Column texts = col(DTypeKind::Utf8, {NA(), NA()});
  EXPECT_TRUE(same_column(column_binary_arith(texts, texts, ArithOp::add), DType(DTypeKind::Utf8), {NA(), NA()}));
}

// ---- values ----

struct ValueCase {
  std::string name;
  Column left, right;
  ArithOp op;
  DType dtype;
  std::vector<Scalar> rows;
};

TEST(ColumnArith, ValuesAcrossThePaths) {
  using K = DTypeKind;
  const std::vector<ValueCase> cases = {
      {"empty int add", col(K::Int64, {}), col(K::Int64, {}), ArithOp::add, K::Int64, {}},
      {"int div", col(K::Int64, {I(1), I(2)}), col(K::Int64, {I(2), I(0)}), ArithOp::div, K::Float64,
       {F(0.5), F(kInf)}},
      {"int 0/0", col(K::Int64, {I(0)}), col(K::Int64, {I(0)}), ArithOp::div, K::Float64, {NA()}},
      {"int floordiv", col(K::Int64, {I(7), I(-7)}), col(K::Int64, {I(2), I(2)}), ArithOp::floordiv, K::Int64,
       {I(3), I(-4)}},
      {"int mod", col(K::Int64, {I(7), I(-7), I(7)}), col(K::Int64, {I(2), I(2), I(-2)}), ArithOp::mod, K::Int64,
       {I(1), I(1), I(-1)}},
      {"int floordiv by zero", col(K::Int64, {I(5), I(0), I(-5)}), col(K::Int64, {I(0), I(0), I(0)}),
       ArithOp::floordiv, K::Float64, {F(kInf), NA(), F(-kInf)}},
      {"int mod by zero", col(K::Int64, {I(5), I(0), I(-5)}), col(K::Int64, {I(0), I(0), I(0)}), ArithOp::mod,
       K::Float64, {NA(), NA(), NA()}},
      {"masked divisor with a zero", col(K::Int64, {I(5), I(7), I(9)}), col(K::Int64, {I(0), NA(), I(2)}),
       ArithOp::floordiv, K::Float64, {F(kInf), NA(), F(4)}},
      {"min floordiv -1", col(K::Int64, {I(kMin)}), col(K::Int64, {I(-1)}), ArithOp::floordiv, K::Int64, {I(kMin)}},
      {"min mod -1", col(K::Int64, {I(kMin)}), col(K::Int64, {I(-1)}), ArithOp::mod, K::Int64, {I(0)}},
      {"add wraps", col(K::Int64, {I(kMax)}), col(K::Int64, {I(1)}), ArithOp::add, K::Int64, {I(kMin)}},
      {"mul wraps", col(K::Int64, {I(kMax)}), col(K::Int64, {I(2)}), ArithOp::mul, K::Int64, {I(-2)}},
      {"int pow", col(K::Int64, {I(2), I(3)}), col(K::Int64, {I(10), I(0)}), ArithOp::pow, K::Int64,
       {I(1024), I(1)}},
      {"int pow wraps", col(K::Int64, {I(2)}), col(K::Int64, {I(64)}), ArithOp::pow, K::Int64, {I(0)}},
      {"masked int pow", col(K::Int64, {I(3), NA()}), col(K::Int64, {I(3), I(2)}), ArithOp::pow, K::Int64,
       {I(27), NA()}},
      {"bool add", col(K::Bool, {B(true), B(false)}), col(K::Bool, {B(true), B(true)}), ArithOp::add, K::Int64,
       {I(2), I(1)}},
      {"bool div", col(K::Bool, {B(true)}), col(K::Bool, {B(true)}), ArithOp::div, K::Float64, {F(1)}},
      {"bool pow int", col(K::Bool, {B(true)}), col(K::Int64, {I(2)}), ArithOp::pow, K::Float64, {F(1)}},
      {"int mod false", col(K::Int64, {I(5)}), col(K::Bool, {B(false)}), ArithOp::mod, K::Int64, {I(0)}},
      {"int floordiv false", col(K::Int64, {I(5)}), col(K::Bool, {B(false)}), ArithOp::floordiv, K::Float64,
       {F(kInf)}},
      {"nullable floordiv zero", col(K::Int64Nullable, {I(5), NA()}), col(K::Int64, {I(0), I(1)}),
       ArithOp::floordiv, K::Int64Nullable, {I(0), NA()}},
      {"float mod", col(K::Float64, {F(5), F(-5), F(5), F(-0.0)}), col(K::Float64, {F(3), F(3), F(-3), F(3)}),
       ArithOp::mod, K::Float64, {F(2), F(1), F(-1), F(0.0)}},
      {"float mod inf and zero", col(K::Float64, {F(5), F(-5), F(1)}), col(K::Float64, {F(kInf), F(kInf), F(0)}),
       ArithOp::mod, K::Float64, {F(5), F(kInf), NA()}},
      {"float floordiv", col(K::Float64, {F(7), F(-7), F(1), F(0)}), col(K::Float64, {F(2), F(2), F(0), F(-1)}),
       ArithOp::floordiv, K::Float64, {F(3), F(-4), F(kInf), F(-0.0)}},
      {"pow with missing sides", col(K::Float64, {F(1), NA()}), col(K::Float64, {NA(), F(0)}), ArithOp::pow,
       K::Float64, {F(1), F(1)}},
      {"pow stays missing", col(K::Float64, {F(2), NA()}), col(K::Float64, {NA(), F(2)}), ArithOp::pow, K::Float64,
       {NA(), NA()}},
      {"pow nullable", col(K::Float64Nullable, {F(1), NA()}), col(K::Float64, {NA(), F(0)}), ArithOp::pow,
       K::Float64Nullable, {NA(), NA()}},
      {"float plus int masked", col(K::Float64, {F(1), NA()}), col(K::Int64, {I(1), I(2)}), ArithOp::add,
       K::Float64, {F(2), NA()}},
      {"int plus float", col(K::Int64, {I(1)}), col(K::Float64, {F(1.5)}), ArithOp::add, K::Float64, {F(2.5)}},
      {"int minus float", col(K::Int64, {I(4)}), col(K::Float64, {F(1.5)}), ArithOp::sub, K::Float64, {F(2.5)}},
      {"float div int", col(K::Float64, {F(3)}), col(K::Int64, {I(4)}), ArithOp::div, K::Float64, {F(0.75)}},
      {"inf minus inf is missing", col(K::Float64, {F(kInf), F(1)}), col(K::Float64, {F(kInf), F(1)}),
       ArithOp::sub, K::Float64, {NA(), F(0)}},
      {"nullable int add", col(K::Int64Nullable, {I(kMax), NA()}), col(K::Int64, {I(1), I(1)}), ArithOp::add,
       K::Int64Nullable, {I(kMin), NA()}},
      {"float nullable mul", col(K::Float64Nullable, {F(1.5), NA()}), col(K::Bool, {B(true), B(true)}),
       ArithOp::mul, K::Float64Nullable, {F(1.5), NA()}},
  };
  for (bool portable : {false, true}) {
    std::optional<PortableGuard> guard;
    if (portable) guard.emplace();
    for (const ValueCase& c : cases)
      EXPECT_TRUE(same_column(column_binary_arith(c.left, c.right, c.op), c.dtype, c.rows))
          << c.name << (portable ? " (portable)" : "");
  }
}

TEST(ColumnArith, GenericMissingPairsKeepTheNanKind) {
  const DType i64n(DTypeKind::Int64Nullable);
  EXPECT_EQ(scalar_pair_arith(F(kNaN), I(1), ArithOp::add, i64n).null_kind(), NullKind::NaN);
  EXPECT_EQ(scalar_pair_arith(I(1), Scalar::null(NullKind::NaN), ArithOp::add, i64n).null_kind(), NullKind::NaN);
  const Scalar plain = scalar_pair_arith(NA(), I(1), ArithOp::add, i64n);
  EXPECT_TRUE(plain.is_missing());
  EXPECT_TRUE(qv::types::scalar_eq(plain, qv::types::dtype_missing_scalar(i64n)));
  EXPECT_EQ(scalar_pair_arith(I(7), I(0), ArithOp::mod, i64n).as_int64(), 0);
  EXPECT_EQ(scalar_pair_arith(I(7), I(0), ArithOp::floordiv, i64n).as_int64(), 0);
  EXPECT_EQ(scalar_pair_arith(I(3), I(4), ArithOp::pow, i64n).as_int64(), 81);
  EXPECT_EQ(scalar_pair_arith(I(3), F(2.0), ArithOp::floordiv, DType(DTypeKind::Float64Nullable)).as_f64(), 1.0);
}

TEST(ColumnArith, DatetimeAndTimedelta) {
  const std::int64_t jan1 = 18262 * kDay;  // 2020-01-01
  auto dt = [](std::vector<std::int64_t> ns, std::optional<std::string> tz = std::nullopt) {
    std::vector<Scalar> v;
    for (auto x : ns) v.push_back(Scalar::datetime64(x));
    return column_new(DType::datetime64(std::move(tz)), std::move(v));
  };
  auto td = [](std::vector<std::int64_t> ns) {
    std::vector<Scalar> v;
    for (auto x : ns) v.push_back(Scalar::timedelta64(x));
    return column_new(DType(DTypeKind::Timedelta64), std::move(v));
  };
  const Column diff = column_binary_arith(dt({jan1, qv::types::kNaT}), dt({jan1 - kDay, jan1 - kDay}), ArithOp::sub);
  EXPECT_TRUE(same_column(diff, DType(DTypeKind::Timedelta64), {Scalar::timedelta64(kDay), NA()}));

  const Column shifted = column_binary_arith(dt({jan1}, "UTC"), td({kDay}), ArithOp::add);
  EXPECT_TRUE(same_column(shifted, DType::datetime64("UTC"), {Scalar::datetime64(jan1 + kDay)}));
  const Column reflected = column_binary_arith(td({kDay}), dt({jan1}, "UTC"), ArithOp::add);
  EXPECT_TRUE(same_column(reflected, DType::datetime64("UTC"), {Scalar::datetime64(jan1 + kDay)}));
  EXPECT_TRUE(same_column(column_binary_arith(dt({jan1}, "UTC"), td({kDay}), ArithOp::sub), DType::datetime64("UTC"),
                          {Scalar::datetime64(jan1 - kDay)}));

  // Overflow gives NaT, which is missing, and results chain into further arithmetic.
  const Column over = column_binary_arith(td({kMax, 5}), td({1, 5}), ArithOp::add);
  EXPECT_TRUE(same_column(over, DType(DTypeKind::Timedelta64), {NA(), Scalar::timedelta64(10)}));
  EXPECT_TRUE(same_column(column_binary_arith(over, td({1, 1}), ArithOp::sub), DType(DTypeKind::Timedelta64),
                          {NA(), Scalar::timedelta64(9)}));

  // Pairs outside the table fall to the dtype rules.
  const auto add_dt = [&] { column_binary_arith(dt({jan1}), dt({jan1}), ArithOp::add); };
  EXPECT_EQ(error_text(add_dt), "value Timestamp[" + std::to_string(jan1) + "] has non-numeric dtype Datetime64 { tz: None }");
  try {
    column_binary_arith(dt({jan1}), td({1}), ArithOp::mul);
    ADD_FAILURE() << "no error";
  } catch (const TypesError& e) {
    EXPECT_EQ(e.kind(), TypesError::Kind::IncompatibleDtypes);
  }
}

TEST(ColumnArith, ErrorsNameTheirCause) {
  using K = DTypeKind;
  try {
    column_binary_arith(col(K::Float64, {F(1), F(2), F(3)}), col(K::Utf8, {NA(), NA(), NA(), NA()}), ArithOp::add);
    ADD_FAILURE() << "no error";
  } catch (const ColumnError& e) {
    EXPECT_EQ(e.kind(), ColumnError::Kind::LengthMismatch);
    EXPECT_EQ(std::string(e.what()), "column length mismatch: left=3, right=4");
  }
  EXPECT_EQ(error_text([] { column_binary_arith(col(K::Int64, {I(2)}), col(K::Int64, {I(-1)}), ArithOp::pow); }),
            "Integers to negative integer powers are not allowed.");
  EXPECT_EQ(error_text([] {
              column_binary_arith(col(K::Int64Nullable, {I(2), NA()}), col(K::Int64, {I(-1), I(1)}), ArithOp::pow);
            }),
            "Integers to negative integer powers are not allowed.");
  EXPECT_EQ(error_text([] {
              column_binary_arith(col(K::Utf8, {NA(), Scalar::utf8("a")}), col(K::Utf8, {Scalar::utf8("b"), Scalar::utf8("c")}),
                                  ArithOp::add);
            }),
            "value a has non-numeric dtype Utf8");
  try {
    column_binary_arith(col(K::Utf8, {Scalar::utf8("a")}), col(K::Int64, {I(1)}), ArithOp::add);
    ADD_FAILURE() << "no error";
  } catch (const TypesError& e) {
    EXPECT_EQ(e.kind(), TypesError::Kind::IncompatibleDtypes);
  }
  // Text under a float result is refused, never read as 0.0 (true division takes the float road).
  EXPECT_EQ(error_text([] {
              column_binary_arith(col(K::Utf8, {Scalar::utf8("x")}), col(K::Utf8, {Scalar::utf8("y")}), ArithOp::div);
            }),
            "value x has non-numeric dtype Utf8");
}

// A valid text inside a Null-dtype column is no number: refused on every road.
TEST(ColumnArith, TextInNullColumnIsRefused) {
  const Column null_text(DType(DTypeKind::Null), materialized_scalars_storage({Scalar::utf8("a"), NA()}),
                         validity_from_scalars(std::vector{Scalar::utf8("a"), NA()}));
  EXPECT_EQ(error_text([&] { column_binary_arith(null_text, col(DTypeKind::Float64, {F(1), F(2)}), ArithOp::add); }),
            "value a has non-numeric dtype Utf8");
  EXPECT_NE(error_text([&] { column_binary_arith(null_text, col(DTypeKind::Int64, {I(1), I(2)}), ArithOp::add); }),
            "");
  // Paired with a missing value the row is missing and nothing fails.
  EXPECT_TRUE(same_column(column_binary_arith(null_text, col(DTypeKind::Float64, {NA(), F(2)}), ArithOp::add),
                          DType(DTypeKind::Float64), {NA(), NA()}));
}

// The same numbers through dense, masked, converted and generic roads agree.
TEST(ColumnArith, RoadsAgreeOnTheSameValues) {
  std::mt19937_64 rng(3);
  const std::size_t n = 300;
  std::vector<Scalar> li, ri, lf, rf;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t a = static_cast<std::int64_t>(rng() % 2001) - 1000;
    std::int64_t b = static_cast<std::int64_t>(rng() % 41) - 20;
    if (b == 0) b = 3;
    li.push_back(I(a));
    ri.push_back(I(b));
    lf.push_back(F(a * 0.25));
    rf.push_back(F(b * 0.5));
  }
  const Column il = col(DTypeKind::Int64, li), ir = col(DTypeKind::Int64, ri);
  const Column fl = col(DTypeKind::Float64, lf), fr = col(DTypeKind::Float64, rf);
  // The same values held as materialised Scalars only (no typed arrays).
  auto scalars_only = [](const Column& c) {
    return Column(c.dtype(), materialized_scalars_storage(std::vector<Scalar>(column_values(c).begin(), column_values(c).end())),
                  c.validity());
  };
  // The nullable twin runs the generic road.
  auto nullable = [](const Column& c, DTypeKind k) { return column_new(DType(k), std::vector<Scalar>(column_values(c).begin(), column_values(c).end())); };
  for (ArithOp op : kAllOps) {
    if (op == ArithOp::pow) continue;  // negative integer exponents are refused
    const Column dense = column_binary_arith(il, ir, op);
    const Column via_scalars = column_binary_arith(scalars_only(il), scalars_only(ir), op);
    const Column generic = column_binary_arith(nullable(il, DTypeKind::Int64Nullable), ir, op);
    const Column fdense = column_binary_arith(fl, fr, op);
    const Column fmasked = column_binary_arith(scalars_only(fl), scalars_only(fr), op);
    const Column fgeneric = column_binary_arith(nullable(fl, DTypeKind::Float64Nullable), fr, op);
    const Column mixed = column_binary_arith(il, fr, op);
    const Column mixed_generic = column_binary_arith(nullable(il, DTypeKind::Int64Nullable), fr, op);
    for (std::uint64_t i = 0; i < n; ++i) {
      const Scalar d = *column_scalar_at(dense, i);
      EXPECT_TRUE(qv::types::scalar_eq(d, *column_scalar_at(via_scalars, i))) << op_name(op) << " row " << i;
      const Scalar g = *column_scalar_at(generic, i);
      if (d.is(ScalarTag::Int64)) {
        EXPECT_EQ(d.as_int64(), g.as_int64()) << op_name(op) << " row " << i;
      } else {
        EXPECT_EQ(d.as_f64(), g.as_f64()) << op_name(op) << " row " << i;
      }
      const double fd = column_scalar_at(fdense, i)->as_f64();
      EXPECT_EQ(std::bit_cast<std::uint64_t>(fd), std::bit_cast<std::uint64_t>(column_scalar_at(fmasked, i)->as_f64()));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(fd), std::bit_cast<std::uint64_t>(column_scalar_at(fgeneric, i)->as_f64()));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(column_scalar_at(mixed, i)->as_f64()),
                std::bit_cast<std::uint64_t>(column_scalar_at(mixed_generic, i)->as_f64()))
          << op_name(op) << " row " << i;
    }
  }
}

// Parallel maps (float mod/pow/floordiv, int mod/floordiv/pow, masked int) against serial runs.
TEST(ColumnArith, ParallelRunsMatchSerialBitForBit) {
  const qv::columnar::testing::AnyParallelRun any_parallel;
  if (serial_mode_active()) GTEST_SKIP() << "a host cell is alive";
  const std::size_t n = 250003;
  std::mt19937_64 rng(9);
  std::vector<double> fa(n), fb(n);
  std::vector<std::int64_t> ia(n), ib(n), ie(n);
  for (std::size_t i = 0; i < n; ++i) {
    fa[i] = std::ldexp(static_cast<double>(rng() % 100000) - 50000, -7);
    fb[i] = std::ldexp(static_cast<double>(rng() % 2000) - 1000, -3);
    ia[i] = static_cast<std::int64_t>(rng());
    ib[i] = static_cast<std::int64_t>(rng() % 200001) - 100000;
    if (ib[i] == 0) ib[i] = 7;
    ie[i] = static_cast<std::int64_t>(rng() % 70);
  }
  std::vector<Scalar> masked_scalars;
  for (std::size_t i = 0; i < n; ++i) masked_scalars.push_back(i % 5 == 0 ? NA() : I(ia[i]));
  const Column f1 = column_from_f64_vec(fa), f2 = column_from_f64_vec(fb);
  const Column i1 = column_from_i64_vec(ia), i2 = column_from_i64_vec(ib), ie_col = column_from_i64_vec(ie);
  const Column im = col(DTypeKind::Int64, masked_scalars);
  struct Run {
    const Column& l;
    const Column& r;
    ArithOp op;
  };
  const Run runs[] = {{f1, f2, ArithOp::mod},       {f1, f2, ArithOp::pow},      {f1, f2, ArithOp::floordiv},
                      {i1, i2, ArithOp::mod},       {i1, i2, ArithOp::floordiv}, {i1, ie_col, ArithOp::pow},
                      {im, i2, ArithOp::floordiv},  {im, i2, ArithOp::mod},      {im, i2, ArithOp::add}};
  for (const Run& run : runs) {
    std::optional<Column> serial, parallel;
    {
      WorkerCountGuard one(1);
      serial.emplace(column_binary_arith(run.l, run.r, run.op));
    }
    {
      WorkerCountGuard eight(8);
      parallel.emplace(column_binary_arith(run.l, run.r, run.op));
    }
    ASSERT_EQ(serial->dtype(), parallel->dtype());
    if (auto s = column_f64_with_validity(*serial)) {
      auto p = column_f64_with_validity(*parallel);
      ASSERT_TRUE(p);
      EXPECT_EQ(std::memcmp(s->values.data(), p->values.data(), n * sizeof(double)), 0) << op_name(run.op);
    } else {
      auto si = column_i64_with_validity(*serial), pi = column_i64_with_validity(*parallel);
      ASSERT_TRUE(si && pi) << op_name(run.op);
      EXPECT_TRUE(std::equal(si->values.begin(), si->values.end(), pi->values.begin())) << op_name(run.op);
      for (std::size_t i = 0; i < n; i += 997)
        EXPECT_EQ(validity_is_valid(*si->validity, i), validity_is_valid(*pi->validity, i));
    }
  }
}

// The mixed AVX2 kernels below 2^20 rows and the converted road above give the same values.
TEST(ColumnArith, MixedIntFloatKernelsMatchConversion) {
  const std::size_t n = 1000;
  std::mt19937_64 rng(4);
  std::vector<double> f(n);
  std::vector<std::int64_t> i(n);
  for (std::size_t k = 0; k < n; ++k) {
    f[k] = static_cast<double>(rng() % 1000) / 7.0 - 50;
    i[k] = static_cast<std::int64_t>(rng()) >> (rng() % 64);
  }
  const Column fc = column_from_f64_vec(f), ic = column_from_i64_vec(i);
  for (ArithOp op : {ArithOp::add, ArithOp::sub, ArithOp::mul, ArithOp::div}) {
    for (bool int_left : {false, true}) {
      const Column& l = int_left ? ic : fc;
      const Column& r = int_left ? fc : ic;
      const Column wide = column_binary_arith(l, r, op);
      std::optional<Column> portable;
      {
        PortableGuard g;
        portable.emplace(column_binary_arith(l, r, op));
      }
      const auto a = column_f64_with_validity(wide), b = column_f64_with_validity(*portable);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(std::memcmp(a->values.data(), b->values.data(), n * sizeof(double)), 0) << op_name(op);
    }
  }
  const Column idiv = column_binary_arith(ic, ic, ArithOp::div);
  PortableGuard g;
  const Column idiv_portable = column_binary_arith(ic, ic, ArithOp::div);
  for (std::size_t k = 0; k < n; k += 37)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(column_scalar_at(idiv, k)->as_f64()),
              std::bit_cast<std::uint64_t>(column_scalar_at(idiv_portable, k)->as_f64()));
}

TEST(ColumnArith, ArrayHelpers) {
  EXPECT_TRUE(contains_zero(std::vector<std::int64_t>{3, 0, 1}));
  EXPECT_FALSE(contains_zero(std::vector<std::int64_t>{}));
  const auto dm = int_divmod_to_float(std::vector<std::int64_t>{kMin, kMin, 4}, std::vector<std::int64_t>{-1, -1, 0},
                                      ArithOp::floordiv);
  EXPECT_EQ(dm[0], -9223372036854775808.0);
  EXPECT_EQ(dm[2], kInf);
  EXPECT_EQ(int_divmod_to_float(std::vector<std::int64_t>{kMin}, std::vector<std::int64_t>{-1}, ArithOp::mod)[0], 0.0);

  // A zero divisor valid in the right mask declines, one hidden by the mask does not.
  const std::vector<std::int64_t> l = {4, 5}, r = {0, 2};
  WordVec only_second = {0b10};
  const ValidityMask right_hides_zero = validity_from_words(only_second, 2);
  EXPECT_FALSE(int_binary_arith(l, r, validity_new_all_valid(2), validity_new_all_valid(2), ArithOp::mod));
  const auto ok = int_binary_arith(l, r, validity_new_all_valid(2), right_hides_zero, ArithOp::mod);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->values, (std::vector<std::int64_t>{0, 1}));
  EXPECT_FALSE(validity_is_valid(ok->validity, 0));
  EXPECT_FALSE(int_binary_arith(l, r, validity_new_all_valid(2), validity_new_all_valid(2), ArithOp::div));

  const F64WithMask pw = float_binary_arith_masked(std::vector{1.0, 2.0, 5.0}, std::vector{7.0, 0.0, 2.0},
                                                   validity_from_words({0b101}, 3), validity_from_words({0b100}, 3),
                                                   ArithOp::pow);
  EXPECT_EQ(pw.values, (std::vector<double>{1.0, 0.0, 25.0}));
  EXPECT_TRUE(validity_is_valid(pw.validity, 0));   // 1 ** missing
  EXPECT_FALSE(validity_is_valid(pw.validity, 1));  // missing ** missing
  EXPECT_TRUE(validity_is_valid(pw.validity, 2));
}
