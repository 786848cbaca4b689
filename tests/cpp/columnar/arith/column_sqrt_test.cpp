#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/arith/column_sqrt.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/element_services.h"
#include "dot_kernel/cpu_features.h"
#include "column_test_support.h"
#include "parallel_test_support.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::dot::testing::PortableGuard;
using qv::columnar::testing::error_text;
using qv::columnar::testing::WorkerCountGuard;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kInf;
using qv::columnar::testing::kNaN;
using Row = std::optional<double>;

// Sets (or with a null value unsets) one environment variable for a scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The float64 value of each row: the stored values, else the rows' scalars with NaN
// where a row holds no float.
std::vector<double> f64_values_or_nan(const Column& c) {
  if (auto s = column_f64_slice(c)) return {s->begin(), s->end()};
  if (auto v = column_f64_with_validity(c)) return {v->values.begin(), v->values.end()};
  std::vector<double> out;
  for (std::uint64_t i = 0; i < column_len(c); ++i) {
    const auto v = column_scalar_at(c, i);
    out.push_back(v && v->is(qv::types::ScalarTag::Float64) ? v->as_f64() : kNaN);
  }
  return out;
}

// Float64, the rows' values by bits; a missing row is clear in the mask and holds NaN.
::testing::AssertionResult sqrt_rows(const Column& got, const std::vector<Row>& want) {
  if (!got.dtype().is(DTypeKind::Float64)) return ::testing::AssertionFailure() << "dtype is not Float64";
  if (column_len(got) != want.size())
    return ::testing::AssertionFailure() << "length " << column_len(got) << ", want " << want.size();
  const std::vector<double> values = f64_values_or_nan(got);
  for (std::size_t i = 0; i < want.size(); ++i) {
    const bool valid = validity_is_valid(got.validity(), i);
    if (!want[i]) {
      if (valid || !std::isnan(values[i]))
        return ::testing::AssertionFailure() << "row " << i << " should be missing NaN, holds " << values[i]
                                             << (valid ? " (valid)" : "");
      continue;
    }
    if (!valid || std::bit_cast<std::uint64_t>(values[i]) != std::bit_cast<std::uint64_t>(*want[i]))
      return ::testing::AssertionFailure() << "row " << i << ": " << values[i] << (valid ? "" : " (missing)")
                                           << ", want " << *want[i];
  }
  return ::testing::AssertionSuccess();
}

// Same rows, same mask, same stored bits.
::testing::AssertionResult same_result(const Column& a, const Column& b) {
  if (column_len(a) != column_len(b)) return ::testing::AssertionFailure() << "lengths differ";
  const auto va = f64_values_or_nan(a), vb = f64_values_or_nan(b);
  for (std::size_t i = 0; i < va.size(); ++i) {
    if (validity_is_valid(a.validity(), i) != validity_is_valid(b.validity(), i))
      return ::testing::AssertionFailure() << "validity differs at row " << i;
    if (std::bit_cast<std::uint64_t>(va[i]) != std::bit_cast<std::uint64_t>(vb[i]))
      return ::testing::AssertionFailure() << "row " << i << ": " << va[i] << " vs " << vb[i];
  }
  return ::testing::AssertionSuccess();
}


// The settings every path combination runs under: the AVX2 fast paths or the portable
// ones, write-once off or on.
struct Setting {
  bool portable;
  bool write_once;
};
constexpr Setting kSettings[] = {{false, false}, {true, false}, {false, true}, {true, true}};

Column sqrt_under(const Column& c, Setting s, std::uint64_t max_workers = 8, std::uint64_t par_min = 200000) {
  PortableGuard portable(s.portable);
  return column_sqrt_with(c, SqrtKnobs{s.write_once, max_workers, par_min});
}

}  // namespace

// Each storage form of a Float64 column, under every path setting.
TEST(ColumnSqrt, Float64StoragesUnderEverySetting) {
  struct Case {
    const char* name;
    Column column;
    std::vector<Row> want;
  };
  const std::vector<Case> cases = {
      {"dense non-negative", column_from_f64_vec({4.0, 0.0, -0.0, kInf, 2.0}),
       {2.0, 0.0, -0.0, kInf, std::sqrt(2.0)}},
      {"dense with negatives", column_from_f64_vec({9.0, -1.0, -kInf, 16.0}), {3.0, Row{}, Row{}, 4.0}},
      {"all-valid mask holding NaN", column_from_f64_values({9.0, kNaN, 1.0}), {3.0, Row{}, 1.0}},
      {"NaN-coded with missing rows", column_from_f64_vec({9.0, kNaN, 25.0, -4.0}), {3.0, Row{}, 5.0, Row{}}},
      {"separate mask", column_from_f64_vec_with_validity({9.0, 7.0, -1.0, 36.0}, mask_of({true, false, true, true})),
       {3.0, Row{}, Row{}, 6.0}},
      {"from scalars", column_new(DType(DTypeKind::Float64), {Scalar::float64(4.0), Scalar::null(), Scalar::float64(kInf)}),
       {2.0, Row{}, kInf}},
  };
  for (const Case& c : cases) {
    for (const Setting s : kSettings) {
      SCOPED_TRACE(::testing::Message() << c.name << " portable=" << s.portable << " write_once=" << s.write_once);
      EXPECT_TRUE(sqrt_rows(sqrt_under(c.column, s), c.want));
    }
  }
}

TEST(ColumnSqrt, ResultsRecordTheirAllFiniteHint) {
  for (const Setting s : kSettings) {
    SCOPED_TRACE(::testing::Message() << "portable=" << s.portable << " write_once=" << s.write_once);
    EXPECT_EQ(column_finite_hint(sqrt_under(column_from_f64_vec({4.0, 9.0}), s)), FiniteHint::Finite);
    EXPECT_EQ(column_finite_hint(sqrt_under(column_from_f64_vec({4.0, kInf}), s)), FiniteHint::NotFinite);
    // A negative value gives NaN, which is not finite.
    EXPECT_EQ(column_finite_hint(sqrt_under(column_from_f64_vec({4.0, -1.0}), s)), FiniteHint::NotFinite);
  }
}

TEST(ColumnSqrt, Int64WidenModesAgree) {
  const std::int64_t big = (std::int64_t{1} << 53) + 1;  // widens to 2^53 first
  const Column col = column_from_i64_vec({4, 0, -1, big, std::numeric_limits<std::int64_t>::min()});
  const std::vector<Row> want = {2.0, 0.0, Row{}, std::sqrt(9007199254740992.0), Row{}};
  for (const char* mode : {static_cast<const char*>(nullptr), "", "1", "block", "true", "0"}) {
    EnvGuard env("QV_INT64_WIDEN_TWO_PASS", mode);
    for (const Setting s : kSettings) {
      SCOPED_TRACE(::testing::Message() << "mode=" << (mode ? mode : "unset") << " portable=" << s.portable);
      EXPECT_TRUE(sqrt_rows(sqrt_under(col, s), want));
    }
  }
}

// Long Int64 columns: every widening mode, serial and split over workers, gives the
// same bits, across the 8192-value block boundary.
TEST(ColumnSqrt, Int64ModesParallelMatchSerial) {
  const qv::columnar::testing::AnyParallelRun any_parallel;
  std::mt19937_64 rng(7);
  std::vector<std::int64_t> values(20000);
  for (auto& v : values) v = static_cast<std::int64_t>(rng() >> (rng() % 64));
  values[8191] = -5;
  values[8192] = std::numeric_limits<std::int64_t>::max();
  const Column col = column_from_i64_vec(values);
  Column serial = [&] {
    WorkerCountGuard one(1);
    EnvGuard env("QV_INT64_WIDEN_TWO_PASS", "1");
    return column_sqrt_with(col, SqrtKnobs{false, 4, 1000});
  }();
  EXPECT_FALSE(validity_is_valid(serial.validity(), 8191));
  EXPECT_EQ(f64_values_or_nan(serial)[8192], std::sqrt(9223372036854775807.0));
  for (const char* mode : {static_cast<const char*>(nullptr), "1", "block", "fused"}) {
    for (const std::uint64_t workers : {1, 4}) {
      WorkerCountGuard guard(workers);
      EnvGuard env("QV_INT64_WIDEN_TWO_PASS", mode);
      SCOPED_TRACE(::testing::Message() << "mode=" << (mode ? mode : "unset") << " workers=" << workers);
      EXPECT_TRUE(same_result(column_sqrt_with(col, SqrtKnobs{false, 4, 1000}), serial));
      EXPECT_TRUE(same_result(column_sqrt_with(col, SqrtKnobs{false, 0, 1000}), serial));
    }
  }
}

// The knob-driven and fixed-gate splits of the float passes against one serial run.
TEST(ColumnSqrt, FloatPassesParallelMatchSerial) {
  const qv::columnar::testing::AnyParallelRun any_parallel;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> dist(-10.0, 1e6);
  std::vector<double> values(200000 + 77);
  for (double& v : values) v = dist(rng);
  values[5] = kNaN;
  values[70000] = kInf;
  std::vector<bool> valid(values.size(), true);
  for (std::size_t i = 0; i < valid.size(); i += 97) valid[i] = false;
  const std::vector<Column> columns = {
      column_from_f64_values(values),                                    // all rows valid, some negative
      column_from_f64_vec(values),                                       // NaN-coded
      column_from_f64_vec_with_validity(values, mask_of(valid)),         // separate mask
  };
  for (std::size_t c = 0; c < columns.size(); ++c) {
    for (const Setting s : kSettings) {
      SCOPED_TRACE(::testing::Message() << "column " << c << " portable=" << s.portable << " wo=" << s.write_once);
      Column serial = [&] {
        WorkerCountGuard one(1);
        return sqrt_under(columns[c], s, 4, 1000);
      }();
      WorkerCountGuard four(4);
      EXPECT_TRUE(same_result(sqrt_under(columns[c], s, 4, 1000), serial));
      EXPECT_TRUE(same_result(sqrt_under(columns[c], s, 3, 1000), serial));
    }
  }
}

TEST(ColumnSqrt, MissingRowsOfIntegerAndScalarColumns) {
  EXPECT_TRUE(sqrt_rows(column_sqrt(column_new(DType(DTypeKind::Int64), {Scalar::int64(4), Scalar::null(), Scalar::int64(9)})),
                        {2.0, Row{}, 3.0}));
  EXPECT_TRUE(sqrt_rows(column_sqrt(column_new(DType(DTypeKind::Null), {Scalar::null(), Scalar::null(), Scalar::null()})),
                        {Row{}, Row{}, Row{}}));
  EXPECT_TRUE(sqrt_rows(column_sqrt(column_new(DType::datetime64(), {Scalar::datetime64(qv::types::kNaT), Scalar::null()})),
                        {Row{}, Row{}}));
  EXPECT_TRUE(sqrt_rows(column_sqrt(column_from_f64_vec({})), {}));
  EXPECT_TRUE(sqrt_rows(column_sqrt(column_from_i64_vec({})), {}));
}

TEST(ColumnSqrt, NonNumericValuesFail) {
  const Column instants = column_new(DType::datetime64(), {Scalar::datetime64(qv::types::kNaT), Scalar::datetime64(5)});
  const std::string dt = error_text([&] { column_sqrt(instants); });
  EXPECT_NE(dt.find("has non-numeric dtype"), std::string::npos) << dt;
  EXPECT_EQ(dt, qv::types::TypesError::non_numeric_value(qv::types::scalar_debug(Scalar::datetime64(5)),
                                                         DType::datetime64())
                    .what());
  // Bool is no number here: the first value is named.
  const Column bools = column_new(DType(DTypeKind::Bool), {Scalar::boolean(false), Scalar::boolean(true)});
  EXPECT_THROW(column_sqrt(bools), qv::types::TypesError);
  EXPECT_EQ(error_text([&] { column_sqrt(bools); }),
            qv::types::TypesError::non_numeric_value(qv::types::scalar_debug(Scalar::boolean(false)),
                                                     DType(DTypeKind::Bool))
                .what());
}

TEST(ColumnSqrt, ChunkColumnsKeepTheirHint) {
  auto one_chunk = [] {
    std::vector<F64SliceRecord> chunks;
    chunks.push_back(F64SliceRecord{share_vec(std::vector<double>{1.0, 2.0, 3.0}), 1, 2});
    return chunks;
  };
  const Column finite = column_from_f64_chunks(one_chunk(), 2, FiniteHint::Finite);
  EXPECT_EQ(column_finite_hint(finite), FiniteHint::Finite);
  EXPECT_TRUE(sqrt_rows(finite, {2.0, 3.0}));
  EXPECT_EQ(column_finite_hint(column_from_f64_chunks(one_chunk(), 2, FiniteHint::NotFinite)), FiniteHint::NotFinite);
  EXPECT_EQ(column_finite_hint(column_from_f64_chunks_unhinted(one_chunk(), 2)), FiniteHint::Unknown);
  EXPECT_THROW(column_from_f64_chunks(one_chunk(), 3, FiniteHint::Finite), qv::Panic);
}

TEST(ColumnSqrt, KernelsAgreeWithThePortableLoops) {
  const std::vector<double> values = {4.0, -0.0, 0.0, kInf, -kInf, kNaN, 2.0, 1e-320, 3.0, 5.0, 6.0, 7.0,
                                      8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0};
  SqrtOutput vec = sqrt_f64_flagged_collect(values);
  SharedBuf<double> arc = sqrt_f64_arc(values);
  PortableGuard portable(true);
  SqrtOutput pvec = sqrt_f64_flagged_collect(values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(vec.values[i]), std::bit_cast<std::uint64_t>(pvec.values[i])) << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>((*arc)[i]), std::bit_cast<std::uint64_t>(pvec.values[i])) << i;
  }
  EXPECT_FALSE(vec.all_non_negative);
  EXPECT_FALSE(vec.all_finite);
  EXPECT_EQ(vec.all_non_negative, pvec.all_non_negative);
  // -0.0 counts as non-negative; the flags come from the vector lanes and the tail alike.
  const std::vector<double> fine = {1.0, -0.0, 4.0, 9.0, 16.0};
  const SqrtOutput f = sqrt_f64_flagged_collect(fine);
  EXPECT_TRUE(f.all_non_negative);
  EXPECT_TRUE(f.all_finite);
}

// The splits really start workers: with thread starts refused they fail loudly instead
// of quietly running serially.
TEST(ColumnSqrt, SplitPassesStartWorkers) {
  std::vector<double> values(200000, 4.0);
  values[3] = -1.0;
  std::vector<bool> valid(values.size(), true);
  valid[9] = false;
  const Column masked = column_from_f64_vec_with_validity(values, mask_of(valid));
  const Column ints = column_from_i64_vec(std::vector<std::int64_t>(5000, 9));
  WorkerCountGuard four(4);
  qv::columnar::testing::ThreadStartGuard none(0);
  EnvGuard env("QV_INT64_WIDEN_TWO_PASS", "fused");
  EXPECT_TRUE(qv::columnar::testing::starts_with(
      qv::columnar::testing::panic_text([&] { column_sqrt_with(masked, SqrtKnobs{false, 8, 200000}); }),
      "failed to spawn thread"));
  EXPECT_TRUE(qv::columnar::testing::starts_with(
      qv::columnar::testing::panic_text([&] { column_sqrt_with(ints, SqrtKnobs{false, 2, 1000}); }),
      "failed to spawn thread"));
  // Below the threshold nothing is started.
  EXPECT_NO_THROW(column_sqrt_with(ints, SqrtKnobs{false, 2, 5001}));
}
