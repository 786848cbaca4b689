// Fixtures shared by the column tests: masks, small columns, readers of their values,
// and guards that put process-wide switches back.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dot_kernel/kernel_test_support.h"
#include "types/types_test_support.h"
#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "dot_kernel/cpu_features.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::columnar::testing {

// ---- values ----

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
inline constexpr std::uint64_t kU64Max = ~std::uint64_t{0};

inline constexpr ArithOp kAllOps[] = {ArithOp::add, ArithOp::sub, ArithOp::mul, ArithOp::div,
                                      ArithOp::mod, ArithOp::pow, ArithOp::floordiv};

// Scalar shorthands for value tables.
inline types::Scalar I(std::int64_t v) { return types::Scalar::int64(v); }
inline types::Scalar F(double v) { return types::Scalar::float64(v); }

// ---- masks ----

// One entry per row: non-zero (true) is valid, zero missing.
template <class Rows>
ValidityMask mask_from_rows(const Rows& rows) {
  WordVec w(word_count_for(rows.size()), 0);
  std::size_t i = 0;
  for (const auto r : rows) {
    if (r) w[i / 64] |= 1ULL << (i % 64);
    ++i;
  }
  return validity_from_words(std::move(w), rows.size());
}
inline ValidityMask mask_of(std::initializer_list<int> rows) { return mask_from_rows(rows); }
inline ValidityMask mask_of(const std::vector<int>& rows) { return mask_from_rows(rows); }
inline ValidityMask mask_of(const std::vector<bool>& rows) { return mask_from_rows(rows); }

// `rows` rows, valid but those listed in `missing`.
inline ValidityMask mask_missing(std::uint64_t rows, std::initializer_list<std::uint64_t> missing) {
  WordVec words(word_count_for(rows), 0);
  for (std::uint64_t r = 0; r < rows; ++r) words[r >> 6] |= std::uint64_t{1} << (r & 63);
  for (const std::uint64_t r : missing) words[r >> 6] &= ~(std::uint64_t{1} << (r & 63));
  return validity_from_words(std::move(words), rows);
}

inline ValidityMask runs_mask(std::vector<NullRun> runs, std::uint64_t len) {
  return validity_with_runs(std::make_shared<const NullRunList>(std::move(runs)), len);
}

// ---- columns ----

// A Utf8 column over one contiguous buffer, every row valid.
inline Column utf8_column(const std::vector<std::string>& rows) {
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets{0};
  for (const auto& r : rows) {
    bytes.insert(bytes.end(), r.begin(), r.end());
    offsets.push_back(bytes.size());
  }
  return column_from_utf8_buffer(std::move(bytes), std::move(offsets));
}

// The Scalars kept as they are (no conversion), missing where a value is missing.
inline Column scalars_column(types::DType dtype, std::vector<types::Scalar> values) {
  ValidityMask validity = validity_from_scalars(values);
  return Column(std::move(dtype), materialized_scalars_storage(std::move(values)), std::move(validity));
}

inline Column floats(std::vector<double> v) { return column_from_f64_vec(std::move(v)); }

// A shared buffer over `v`.
template <class T>
SharedBuf<T> buf(std::vector<T> v) {
  return share_vec(std::move(v));
}

// ---- readers ----

// The debug text of each value.
inline std::vector<std::string> dbg(std::span<const types::Scalar> values) {
  std::vector<std::string> out;
  for (const types::Scalar& v : values) out.push_back(types::scalar_debug(v));
  return out;
}
inline std::vector<std::string> dbg(const std::vector<types::Scalar>& values) {
  return dbg(std::span<const types::Scalar>(values));
}
inline std::vector<std::string> dbg(const Column& c) { return dbg(column_values(c)); }

inline std::vector<bool> valid_rows(const Column& c) {
  std::vector<bool> out;
  for (std::uint64_t i = 0; i < column_len(c); ++i) out.push_back(validity_is_valid(c.validity(), i));
  return out;
}

// The debug texts joined with ", ", and the validity as '1' / '0' per row: the forms
// that value tables write their expectations in.
inline std::string debug_values(const Column& c) {
  std::string out;
  for (const types::Scalar& v : column_values(c)) {
    if (!out.empty()) out += ", ";
    out += types::scalar_debug(v);
  }
  return out;
}
inline std::string valid_bits(const Column& c) {
  std::string out;
  for (std::uint64_t i = 0; i < column_len(c); ++i) out += validity_is_valid(c.validity(), i) ? '1' : '0';
  return out;
}

// The stored float64 values of a column that has a float64 view.
inline std::vector<double> stored_f64(const Column& c) {
  if (auto s = column_f64_slice(c)) return {s->begin(), s->end()};
  if (auto v = column_f64_with_validity(c)) return {v->values.begin(), v->values.end()};
  ADD_FAILURE() << "no float64 values";
  return {};
}

// Float64 rows: a missing row is clear in the mask; a valid row matches by bits.
inline ::testing::AssertionResult f64_rows(const std::optional<Column>& got,
                                           const std::vector<std::optional<double>>& want) {
  if (!got) return ::testing::AssertionFailure() << "declined";
  if (!got->dtype().is(types::DTypeKind::Float64)) return ::testing::AssertionFailure() << "dtype is not Float64";
  if (column_len(*got) != want.size())
    return ::testing::AssertionFailure() << "length " << column_len(*got) << ", want " << want.size();
  const std::vector<double> values = stored_f64(*got);
  for (std::size_t i = 0; i < want.size(); ++i) {
    const bool valid = validity_is_valid(got->validity(), i);
    if (!want[i]) {
      if (valid) return ::testing::AssertionFailure() << "row " << i << " should be missing, holds " << values[i];
      continue;
    }
    if (!valid || std::bit_cast<std::uint64_t>(values[i]) != std::bit_cast<std::uint64_t>(*want[i]))
      return ::testing::AssertionFailure() << "row " << i << ": " << values[i] << (valid ? "" : " (missing)")
                                           << ", want " << *want[i];
  }
  return ::testing::AssertionSuccess();
}

// Same value with the same sign of zero; any NaN matches NaN.
inline ::testing::AssertionResult same_float(double got, double want) {
  if ((std::isnan(got) && std::isnan(want)) || std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << (std::signbit(got) ? " (negative)" : "") << ", want "
                                       << want;
}

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The message of the qv::Panic that `fn` throws; "<no panic>", which no panic says,
// when it throws none.
template <class Fn>
std::string panic_message(Fn fn) {
  try {
    fn();
  } catch (const qv::Panic& p) {
    return p.message();
  }
  return "<no panic>";
}

// ---- switches ----

// The kernel tests' path switches: a guard that forces the portable kernels (true by
// default) and the fixture that runs a test once per path.
using qv::dot::testing::Path;
using qv::dot::testing::PathTest;
using qv::dot::testing::PortableGuard;

// Runs a test body once with the AVX2 kernels allowed and once on the portable path.
inline void on_both_kernel_paths(const std::function<void()>& body) {
  for (const bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable kernels" : "avx2 kernels when present");
    dot::test_hooks::force_portable(portable);
    body();
  }
  dot::test_hooks::force_portable(false);
}

using qv::types::testing::InertHost;

}  // namespace qv::columnar::testing
