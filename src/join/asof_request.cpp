#include "join/asof_request.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::join {

namespace {
namespace asof_request_local {

using columnar::Column;
using frame::FrameError;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

// 2^53 - 1: the largest span of nanoseconds a float offset holds exactly.
constexpr std::uint64_t kMaxExactSpan = 9'007'199'254'740'991ULL;

[[noreturn]] void asof_reject(std::string text) { throw FrameError::compatibility_rejected(std::move(text)); }

bool is_exact_kind(const types::DType& d) {
  return d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Timedelta64);
}

// The float walk over materialised values.
AsofKeys float_walk(const Column& column, std::string_view side, std::string_view key) {
  AsofKeys out;
  const auto values = columnar::column_values(column);
  out.floats.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is_missing()) {
      out.floats.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    switch (v.tag()) {
      case ScalarTag::Bool: out.floats.push_back(v.as_bool() ? 1.0 : 0.0); break;
      case ScalarTag::Int64: out.floats.push_back(static_cast<double>(v.as_int64())); break;
      case ScalarTag::Float64: out.floats.push_back(v.as_f64()); break;
      case ScalarTag::Timedelta64: out.floats.push_back(static_cast<double>(v.as_timedelta_ns())); break;
      default: asof_reject(fmt::format("merge_asof: {} column '{}' must be numeric", side, key));
    }
  }
  return out;
}

// The exact walk; none when a value is not an integer or a duration.
std::optional<AsofKeys> exact_walk(const Column& column) {
  AsofKeys out;
  out.exact = true;
  const auto values = columnar::column_values(column);
  out.ints.reserve(values.size());
  out.has_key.reserve(values.size());
  for (const Scalar& v : values) {
    std::int64_t k = 0;
    bool present = !v.is_missing();
    if (present) {
      switch (v.tag()) {
        case ScalarTag::Int64: k = v.as_int64(); break;
        case ScalarTag::Timedelta64: k = v.as_timedelta_ns(); break;
        case ScalarTag::Bool: k = v.as_bool() ? 1 : 0; break;
        default: return std::nullopt;
      }
    }
    out.ints.push_back(k);
    out.has_key.push_back(present ? 1 : 0);
  }
  return out;
}

AsofKeys to_floats(const AsofKeys& keys) {
  if (!keys.exact) return keys;
  AsofKeys out;
  out.floats.reserve(keys.ints.size());
  for (std::size_t i = 0; i < keys.ints.size(); ++i) {
    out.floats.push_back(keys.has_key[i] ? static_cast<double>(keys.ints[i])
                                         : std::numeric_limits<double>::quiet_NaN());
  }
  return out;
}

}  // namespace asof_request_local
}  // namespace

using namespace asof_request_local;

std::pair<const Column*, const Column*> asof_key_columns(const frame::DataFrame& left,
                                                         const frame::DataFrame& right, std::string_view key) {
  const Column* l = frame::frame_column(left, key);
  if (l == nullptr) asof_reject(fmt::format("merge_asof: column '{}' not found in left", key));
  const Column* r = frame::frame_column(right, key);
  if (r == nullptr) asof_reject(fmt::format("merge_asof: column '{}' not found in right", key));
  return {l, r};
}

void check_asof_key_dtypes(const Column& left, const Column& right, std::string_view key) {
  if (left.dtype() == right.dtype()) return;
  asof_reject(fmt::format(
      "merge_asof: incompatible merge keys [0] for '{}': left dtype('{}'), right dtype('{}'), must be the same type",
      key, types::dtype_name(left.dtype()), types::dtype_name(right.dtype())));
}

AsofKeys asof_key_values(const Column& column, std::string_view side, std::string_view key) {
  const types::DType& dtype = column.dtype();
  if (is_exact_kind(dtype)) {
    if (dtype.is(DTypeKind::Int64) && !columnar::column_has_nulls(column)) {
      if (auto s = columnar::column_i64_slice(column)) {
        AsofKeys out;
        out.exact = true;
        out.ints.assign(s->begin(), s->end());
        out.has_key.assign(s->size(), 1);
        return out;
      }
    }
    if (dtype.is(DTypeKind::Timedelta64)) {
      if (auto s = columnar::column_timedelta_i64_slice(column)) {
        AsofKeys out;
        out.exact = true;
        out.ints.assign(s->begin(), s->end());
        out.has_key.resize(s->size());
        const bool all_valid = columnar::validity_all_valid(column.validity());
        for (std::size_t i = 0; i < s->size(); ++i) {
          out.has_key[i] = (*s)[i] != types::kNaT && (all_valid || columnar::validity_is_valid(column.validity(), i));
        }
        return out;
      }
    }
    if (auto walked = exact_walk(column)) return std::move(*walked);
    return float_walk(column, side, key);
  }
  if (dtype.is(DTypeKind::Float64) && !columnar::column_has_nulls(column)) {
    if (auto s = columnar::column_f64_slice(column)) {
      AsofKeys out;
      out.floats.assign(s->begin(), s->end());
      return out;
    }
  }
  return float_walk(column, side, key);
}

AsofKeys datetime_offsets(std::span<const std::int64_t> nanos, const columnar::ValidityMask& validity,
                          std::int64_t minimum) {
  AsofKeys out;
  out.floats.reserve(nanos.size());
  const bool all_valid = columnar::validity_all_valid(validity);
  for (std::size_t i = 0; i < nanos.size(); ++i) {
    const bool present = nanos[i] != types::kNaT && (all_valid || columnar::validity_is_valid(validity, i));
    // The difference is below 2^53 here, so the float is exact.
    out.floats.push_back(present ? static_cast<double>(static_cast<std::uint64_t>(nanos[i]) -
                                                       static_cast<std::uint64_t>(minimum))
                                 : std::numeric_limits<double>::quiet_NaN());
  }
  return out;
}

std::optional<std::pair<AsofKeys, AsofKeys>> datetime_keys_as_offsets(const Column& left, const Column& right,
                                                                      std::string_view key) {
  if (!left.dtype().is(DTypeKind::Datetime64) || !(left.dtype() == right.dtype())) return std::nullopt;
  const auto ls = columnar::column_datetime_i64_slice(left);
  const auto rs = columnar::column_datetime_i64_slice(right);
  if (!ls || !rs) return std::nullopt;
  bool any = false;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  const auto scan = [&](std::span<const std::int64_t> v, const columnar::ValidityMask& validity) {
    const bool all_valid = columnar::validity_all_valid(validity);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == types::kNaT || !(all_valid || columnar::validity_is_valid(validity, i))) continue;
      if (!any) {
        lo = hi = v[i];
        any = true;
      } else {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
      }
    }
  };
  scan(*ls, left.validity());
  scan(*rs, right.validity());
  if (any && static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) > kMaxExactSpan) {
    asof_reject(fmt::format(
        "merge_asof: Datetime64 key '{}' spans more than ~104 days of nanoseconds, which exceeds f64 asof "
        "precision; not yet supported",
        key));
  }
  return std::pair{datetime_offsets(*ls, left.validity(), lo), datetime_offsets(*rs, right.validity(), lo)};
}

std::pair<AsofKeys, AsofKeys> asof_key_sequences(const Column& left, const Column& right, std::string_view key) {
  if (auto offsets = datetime_keys_as_offsets(left, right, key)) return std::move(*offsets);
  AsofKeys l = asof_key_values(left, "left", key);
  AsofKeys r = asof_key_values(right, "right", key);
  if (l.exact != r.exact) {
    l = to_floats(l);
    r = to_floats(r);
  }
  return {std::move(l), std::move(r)};
}

void check_asof_sorted(const AsofKeys& keys, std::string_view side, std::string_view key) {
  bool seen = false;
  if (keys.exact) {
    std::int64_t prev = 0;
    for (std::size_t i = 0; i < keys.ints.size(); ++i) {
      if (!keys.has_key[i]) continue;
      if (seen && keys.ints[i] < prev) asof_reject(fmt::format("merge_asof: {} column '{}' must be sorted", side, key));
      prev = keys.ints[i];
      seen = true;
    }
    return;
  }
  check_asof_floats_sorted(keys.floats, side, key);
}

void check_asof_floats_sorted(std::span<const double> keys, std::string_view side, std::string_view key) {
  bool seen = false;
  double prev = 0.0;
  for (const double v : keys) {
    if (std::isnan(v)) continue;
    if (seen && v < prev) asof_reject(fmt::format("merge_asof: {} column '{}' must be sorted", side, key));
    prev = v;
    seen = true;
  }
}

}  // namespace qv::join
