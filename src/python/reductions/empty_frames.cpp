#include "python/reductions/empty_frames.h"

#include <cmath>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_convert.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "python/errors/py_errors.h"
#include "python/reductions/reduction_core.h"

namespace qv::py {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::Scalar;

namespace {
namespace empty_frames_local {

// What one column's empty result is held as; `OwnDtype` keeps the column's datetime dtype.
enum class Kind : std::uint8_t { Int64, UInt64, Float64, Float32, Object, OwnDtype, Timedelta };

struct EmptyResult {
  Scalar value;
  Kind kind;
  DType dtype;  // OwnDtype only
};

bool is_object_column(const Column& c) {
  return (c.dtype().is(DTypeKind::Null) || c.dtype().is(DTypeKind::Utf8)) && !c.utf8_flag();
}

bool is_numeric_only_kind(DTypeKind k) {
  return k == DTypeKind::Bool || k == DTypeKind::BoolNullable || k == DTypeKind::Int64 ||
         k == DTypeKind::Int64Nullable || k == DTypeKind::Float64 || k == DTypeKind::Float64Nullable;
}

bool float32_coded(const Column& c) { return c.narrow_width() == types::NarrowWidth::Float32; }
bool unsigned_coded(const Column& c) {
  const auto w = c.narrow_width();
  return w == types::NarrowWidth::UInt8 || w == types::NarrowWidth::UInt16 || w == types::NarrowWidth::UInt32 ||
         w == types::NarrowWidth::UInt64;
}

Scalar nan_value() { return Scalar::float64(std::nan("")); }

// The empty result of one column; none for a dtype this step does not handle.
std::optional<EmptyResult> empty_result(const Column& c, std::string_view op, std::uint64_t min_count) {
  const bool additive = op == "sum" || op == "prod";
  const bool is_prod = op == "prod";
  const Kind float_kind = float32_coded(c) ? Kind::Float32 : Kind::Float64;
  switch (c.dtype().kind()) {
    case DTypeKind::Bool:
    case DTypeKind::Int64:
      if (additive && min_count > 0) return EmptyResult{nan_value(), float_kind, {}};
      if (additive) return EmptyResult{Scalar::int64(is_prod ? 1 : 0), unsigned_coded(c) ? Kind::UInt64 : Kind::Int64, {}};
      break;
    case DTypeKind::Float64:
      if (additive && min_count > 0) return EmptyResult{nan_value(), float_kind, {}};
      if (additive) return EmptyResult{Scalar::float64(is_prod ? 1.0 : 0.0), float_kind, {}};
      break;
    case DTypeKind::Null:
    case DTypeKind::Utf8:
      if (c.utf8_flag()) return std::nullopt;
      if (additive && min_count > 0) return EmptyResult{Scalar::null(), Kind::Object, {}};
      if (additive) return EmptyResult{Scalar::int64(is_prod ? 1 : 0), Kind::Object, {}};
      return EmptyResult{nan_value(), Kind::Object, {}};
    case DTypeKind::Timedelta64:
      if (op == "sum" && min_count == 0) return EmptyResult{Scalar::timedelta64(0), Kind::Timedelta, {}};
      return EmptyResult{Scalar::timedelta64(types::kNaT), Kind::Timedelta, {}};
    case DTypeKind::Datetime64:
      if (op == "std") return EmptyResult{Scalar::timedelta64(types::kNaT), Kind::Timedelta, {}};
      return EmptyResult{Scalar::datetime64(types::kNaT), Kind::OwnDtype, c.dtype()};
    default: return std::nullopt;
  }
  // The remaining Bool, Int64 and Float64 operations.
  if (op == "skew" || op == "kurt") return EmptyResult{nan_value(), float_kind, {}};
  return EmptyResult{nan_value(), Kind::Float64, {}};
}

bool numeric_kind(Kind k) { return k == Kind::Int64 || k == Kind::UInt64 || k == Kind::Float64 || k == Kind::Float32; }

Column column_of_kind(Kind kind, const DType& own, std::vector<Scalar> values) {
  switch (kind) {
    case Kind::Int64: return columnar::column_new(DType(DTypeKind::Int64), std::move(values));
    case Kind::UInt64:
      return frame::column_to_array_kind(columnar::column_new(DType(DTypeKind::Int64), std::move(values)), 6, 0);
    case Kind::Float64: return columnar::column_new(DType(DTypeKind::Float64), std::move(values));
    case Kind::Float32:
      return frame::column_to_array_kind(columnar::column_new(DType(DTypeKind::Float64), std::move(values)), 7, 0);
    case Kind::Object: return columnar::column_object_from_scalars(std::move(values));
    case Kind::OwnDtype: return columnar::column_new(own, std::move(values));
    case Kind::Timedelta: return columnar::column_new(DType(DTypeKind::Timedelta64), std::move(values));
  }
  return columnar::column_object_from_scalars(std::move(values));
}

}  // namespace empty_frames_local
}  // namespace

std::optional<frame::Series> reduce_empty_frame(const frame::DataFrame& frame, std::string_view op, int axis,
                                                bool numeric_only, std::uint64_t min_count) {
  using namespace empty_frames_local;
  const auto [rows, cols] = frame::frame_shape(frame);
  if (rows > 0 && (axis == 1 || cols > 0)) return std::nullopt;
  if (frame::frame_row_multiindex(frame) != nullptr || frame.column_multiindex) return std::nullopt;

  std::vector<EmptyResult> results;
  std::vector<std::uint64_t> visited;
  const std::uint64_t n = frame::column_labels_len(frame.columns);
  // By position: namesakes each answer for their own column.
  for (std::uint64_t p = 0; p < n; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    if (c == nullptr) continue;
    if (numeric_only && !is_numeric_only_kind(c->dtype().kind())) continue;
    check_temporal_reduction(c->dtype(), op);
    std::optional<EmptyResult> r = empty_result(*c, op, min_count);
    if (!r) return std::nullopt;
    results.push_back(std::move(*r));
    visited.push_back(p);
  }

  Kind kind = Kind::Float64;
  DType own;
  if (!results.empty()) {
    kind = results.front().kind;
    own = results.front().dtype;
    bool same = true;
    bool all_numeric = true;
    for (const EmptyResult& r : results) {
      same = same && r.kind == kind && (kind != Kind::OwnDtype || r.dtype == own);
      all_numeric = all_numeric && numeric_kind(r.kind);
    }
    if (!same) kind = all_numeric ? Kind::Float64 : Kind::Object;
  }

  std::vector<Scalar> values;
  if (axis != 1) {
    values.reserve(results.size());
    for (EmptyResult& r : results) values.push_back(std::move(r.value));
  }
  Column column = [&] {
    try {
      return column_of_kind(kind, own, std::move(values));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();

  index::Index idx = [&] {
    if (axis == 1) return frame::index_clone(frame.index);
    if (visited.size() == n) return frame_columns_as_index(frame);
    const std::vector<types::IndexLabel> all = frame::frame_column_labels(frame);
    index::LabelVec labels;
    for (std::uint64_t p : visited) labels.push_back(all[p]);
    index::Index out = index::index_new(std::move(labels));
    out.set_name(frame.columns.name);
    return out;
  }();
  return with_engine_errors([&] { return frame::series_new_named_str("", std::move(idx), std::move(column)); });
}

std::optional<frame::Series> empty_object_row_result(const frame::DataFrame& frame, int axis, bool numeric_only) {
  if (axis != 1 || numeric_only || frame::frame_row_count(frame) != 0) return std::nullopt;
  bool any_object = false;
  const std::uint64_t n = frame::column_labels_len(frame.columns);
  for (std::uint64_t p = 0; p < n && !any_object; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    any_object = c != nullptr && empty_frames_local::is_object_column(*c);
  }
  if (!any_object) return std::nullopt;
  return with_engine_errors([&] {
    return frame::series_new_named_str("", frame::index_clone(frame.index), columnar::column_object_from_scalars({}));
  });
}

frame::Series patch_empty_object_totals(const frame::DataFrame& frame, std::string_view op, bool numeric_only,
                                        std::uint64_t min_count, frame::Series result) {
  using empty_frames_local::is_object_column;
  if (min_count != 0 || numeric_only || frame::frame_row_count(frame) != 0) return result;
  const std::uint64_t n = frame::column_labels_len(frame.columns);
  const std::span<const Scalar> current = columnar::column_values(result.values);
  if (current.size() != n) return result;
  bool any_object = false;
  std::vector<Scalar> values(current.begin(), current.end());
  // By position: namesakes each keep their own total.
  for (std::uint64_t p = 0; p < n; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    if (c == nullptr || !is_object_column(*c)) continue;
    values[p] = Scalar::int64(op == "prod" ? 1 : 0);
    any_object = true;
  }
  if (!any_object) return result;
  return with_engine_errors([&] {
    return frame::series_from_parts(result.name, frame::index_clone(result.index),
                                    columnar::column_object_from_scalars(std::move(values)));
  });
}

}  // namespace qv::py
