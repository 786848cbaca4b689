// Readers and guards shared by the frame-with-scalar and frame-map tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame_test_support.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame::testing {

// The values of column j as doubles, a missing value as NaN.
inline std::vector<double> doubles_at(const DataFrame& f, std::uint64_t j) {
  std::vector<double> out;
  for (const types::Scalar& v : columnar::column_values(*frame_column_at(f, j)))
    out.push_back(v.is_missing() ? kNaN : types::scalar_to_number_or_text(v));
  return out;
}

// Equal element by element, NaN equal to NaN.
inline bool same_doubles(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) != std::isnan(b[i])) return false;
    if (!std::isnan(a[i]) && a[i] != b[i]) return false;
  }
  return true;
}

// Two Float64 columns with the same missing rows and bit-identical present values, read
// through their typed views (no Scalars for long columns).
inline bool same_float_column(const Column& a, const Column& b) {
  const auto x = columnar::column_f64_with_validity(a);
  const auto y = columnar::column_f64_with_validity(b);
  if (!x || !y || x->values.size() != y->values.size()) return false;
  for (std::size_t i = 0; i < x->values.size(); ++i) {
    const bool vx = columnar::validity_is_valid(*x->validity, i) && !std::isnan(x->values[i]);
    const bool vy = columnar::validity_is_valid(*y->validity, i) && !std::isnan(y->values[i]);
    if (vx != vy) return false;
    if (vx && std::bit_cast<std::uint64_t>(x->values[i]) != std::bit_cast<std::uint64_t>(y->values[i])) return false;
  }
  return true;
}

// Forces worker_pool_size() for one test.
struct FrameWorkers {
  explicit FrameWorkers(std::uint64_t n) { columnar::test_hooks::set_worker_count(n); }
  ~FrameWorkers() { columnar::test_hooks::set_worker_count(0); }
};

}  // namespace qv::frame::testing
