#include "frame/binary/frame_equals.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "index/index_meta.h"
#include "types/scalar.h"

namespace qv::frame {

namespace {
namespace frame_equals_local {

using types::DTypeKind;
using types::Scalar;

bool same_f64(std::span<const double> x, std::span<const double> y) {
  // NaN is the missing marker of a float column: two NaNs pair up.
  bool same = true;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double a = x[i];
    const double b = y[i];
    same &= (a == b) | (std::isnan(a) & std::isnan(b));
  }
  return same;
}

template <class T>
bool same_bytes(std::span<const T> x, std::span<const T> y) {
  return x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0;
}

// The typed fast road; none when either side lacks a dense all-valid buffer.
std::optional<bool> typed_equal(const Column& a, const Column& b) {
  const DTypeKind k = a.dtype().kind();
  if (k != b.dtype().kind()) return std::nullopt;
  switch (k) {
    case DTypeKind::Int64:
      if (auto x = columnar::column_i64_slice(a))
        if (auto y = columnar::column_i64_slice(b)) return same_bytes(*x, *y);
      break;
    case DTypeKind::Bool:
      if (auto x = columnar::column_bool_slice(a))
        if (auto y = columnar::column_bool_slice(b)) return same_bytes(*x, *y);
      break;
    case DTypeKind::Float64: {
      auto x = columnar::column_f64_with_validity(a);
      auto y = columnar::column_f64_with_validity(b);
      if (x && y && x->validity->is_all_valid_form() && y->validity->is_all_valid_form() &&
          x->values.size() == y->values.size())
        return same_f64(x->values, y->values);
      break;
    }
    default: break;
  }
  return std::nullopt;
}

}  // namespace frame_equals_local
}  // namespace

bool column_values_equal(const Column& a, const Column& b) {
  using namespace frame_equals_local;
  if (columnar::column_len(a) != columnar::column_len(b)) return false;
  if (auto fast = typed_equal(a, b)) return *fast;
  const auto x = columnar::column_values(a);
  const auto y = columnar::column_values(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const bool mx = x[i].is_missing();
    const bool my = y[i].is_missing();
    if (mx || my) {
      if (mx != my) return false;
      continue;
    }
    if (!types::scalar_eq(x[i], y[i])) return false;
  }
  return true;
}

bool frame_equals(const DataFrame& a, const DataFrame& b) {
  const auto [rows_a, cols_a] = frame_shape(a);
  const auto [rows_b, cols_b] = frame_shape(b);
  if (rows_a != rows_b || cols_a != cols_b) return false;
  const auto names_a = frame_column_names(a);
  const auto names_b = frame_column_names(b);
  if (names_a.size() != names_b.size()) return false;
  for (std::size_t j = 0; j < names_a.size(); ++j)
    if (names_a[j] != names_b[j]) return false;
  if (!index::index_equals(a.index, b.index)) return false;
  for (std::uint64_t j = 0; j < cols_a; ++j) {
    const Column* ca = frame_column_at(a, j);
    const Column* cb = frame_column_at(b, j);
    if (ca == nullptr || cb == nullptr) return ca == cb;
    if (!column_values_equal(*ca, *cb)) return false;
  }
  return true;
}

}  // namespace qv::frame
