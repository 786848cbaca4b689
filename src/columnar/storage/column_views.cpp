#include "columnar/storage/column_views.h"

#include <type_traits>

#include "columnar/storage/column_caches.h"
#include "columnar/storage/storage_checks.h"
#include "types/error.h"

namespace qv::columnar {

using types::DTypeKind;
using types::ScalarTag;

namespace {

bool all_valid(const Column& c) { return validity_all_valid(c.validity()); }

// The dense cache of a kind, when it covers every row.
const DenseCache* dense_of(const Column& c, DenseKind kind) {
  const DenseCache* cache = c.dense_cache();
  if (!cache || cache->kind != kind || cache->len() != column_len(c)) return nullptr;
  return cache;
}

// A window that must lie inside its array (the builder guaranteed it).
template <class T>
std::span<const T> checked_window(const SharedBuf<T>& data, std::uint64_t offset, std::uint64_t length) {
  const auto all = span_of(data);
  checked_range_end(offset, length, all.size());
  return all.subspan(offset, length);
}

// A window the caller may decline when it does not lie inside its array.
template <class T>
std::optional<std::span<const T>> window_if_inside(const SharedBuf<T>& data, std::uint64_t offset,
                                                   std::uint64_t length) {
  const auto all = span_of(data);
  std::uint64_t end = 0;
  if (__builtin_add_overflow(offset, length, &end) || end > all.size()) return std::nullopt;
  return all.subspan(offset, length);
}

// Typed cells of the lazy backings, read through one accessor per element type.
template <class B>
concept HasF64Cell = std::is_same_v<B, F64WeightedSum> || std::is_same_v<B, MatrixColumn> ||
                     std::is_same_v<B, RowAcrossColumns> || std::is_same_v<B, F64FillMissing> ||
                     std::is_same_v<B, F64Strided> || std::is_same_v<B, F64Gather> ||
                     std::is_same_v<B, RepeatedSlicesF64> || std::is_same_v<B, ConcatF64Slices>;

template <class B>
concept HasI64Cell = std::is_same_v<B, RepeatRuns> || std::is_same_v<B, RepeatValues> ||
                     std::is_same_v<B, DenseCycleLeftRepeat> || std::is_same_v<B, RepeatedSlicesI64> ||
                     std::is_same_v<B, DenseCycleLeftRepeatView> ||
                     std::is_same_v<B, DenseCycleRightByKeyView> || std::is_same_v<B, ConcatI64Slices>;

std::optional<std::span<const double>> f64_storage_slice(const ColumnStorage& s) {
  return std::visit(
      [](const auto& b) -> std::optional<std::span<const double>> {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, F64Buffer> || std::is_same_v<B, F64SharedVec>) {
          return span_of(b.data);
        } else if constexpr (std::is_same_v<B, F64Window>) {
          return window_if_inside(b.data, b.offset, b.length);
        } else if constexpr (HasF64Cell<B>) {
          return span_of(backing_typed_values(b));
        } else {
          return std::nullopt;
        }
      },
      s.backing);
}

std::optional<std::span<const std::int64_t>> i64_storage_slice(const ColumnStorage& s) {
  return std::visit(
      [](const auto& b) -> std::optional<std::span<const std::int64_t>> {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, I64Buffer> || std::is_same_v<B, I64SharedVec>) {
          return span_of(b.data);
        } else if constexpr (std::is_same_v<B, I64SharedVecWindow>) {
          return checked_window(b.data, b.offset, b.length);
        } else if constexpr (std::is_same_v<B, I64Window>) {
          if (b.kind != I64Kind::Int64) return std::nullopt;
          return checked_window(b.data, b.offset, b.length);
        } else if constexpr (std::is_same_v<B, I64Strided>) {
          if (b.kind != I64Kind::Int64) return std::nullopt;
          return span_of(backing_typed_values(b));
        } else if constexpr (HasI64Cell<B>) {
          return span_of(backing_typed_values(b));
        } else {
          return std::nullopt;
        }
      },
      s.backing);
}

// The nanoseconds of a date-like column held as a window, strided view or vector.
template <class Own1, class Own2>
std::optional<std::span<const std::int64_t>> time_storage_slice(const ColumnStorage& s, I64Kind kind) {
  return std::visit(
      [kind](const auto& b) -> std::optional<std::span<const std::int64_t>> {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, I64Window>) {
          if (b.kind != kind) return std::nullopt;
          return checked_window(b.data, b.offset, b.length);
        } else if constexpr (std::is_same_v<B, I64Strided>) {
          if (b.kind != kind) return std::nullopt;
          return span_of(backing_typed_values(b));
        } else if constexpr (std::is_same_v<B, Own1> || std::is_same_v<B, Own2>) {
          return span_of(b.data);
        } else {
          return std::nullopt;
        }
      },
      s.backing);
}

// The view answers only for a cycle.
std::optional<DenseCycle> cycle_or_none(const DenseCycle& d) {
  if (!d.is_cycle) return std::nullopt;
  return d;
}

}  // namespace

std::optional<std::span<const double>> column_f64_slice(const Column& column) {
  if (!column.dtype().is(DTypeKind::Float64) || !all_valid(column)) return std::nullopt;
  if (const DenseCache* c = dense_of(column, DenseKind::F64)) return span_of(c->f64);
  return f64_storage_slice(column.storage());
}

std::optional<std::span<const std::int64_t>> column_i64_slice(const Column& column) {
  if (!column.dtype().is(DTypeKind::Int64) || !all_valid(column)) return std::nullopt;
  if (const DenseCache* c = dense_of(column, DenseKind::I64)) return span_of(c->i64);
  return i64_storage_slice(column.storage());
}

std::optional<std::span<const std::uint8_t>> column_bool_slice(const Column& column) {
  if (!column.dtype().is(DTypeKind::Bool) || !all_valid(column)) return std::nullopt;
  if (const DenseCache* c = dense_of(column, DenseKind::Bool)) return span_of(c->bytes);
  const ColumnStorage& s = column.storage();
  if (const auto* b = s.get_if<BoolBuffer>()) return span_of(b->data);
  if (const auto* b = s.get_if<BoolShifted>()) return span_of(backing_typed_values(*b));
  if (const auto* b = s.get_if<BoolStrided>()) return span_of(backing_typed_values(*b));
  return std::nullopt;
}

std::optional<Utf8View> column_utf8_view(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8) || !all_valid(column)) return std::nullopt;
  const ColumnStorage& s = column.storage();
  if (const auto* b = s.get_if<Utf8Buffer>()) return Utf8View{span_of(b->bytes), span_of(b->offsets)};
  if (const auto* b = s.get_if<Utf8HexSequence>()) {
    const Utf8Parts& parts = hex_sequence_parts(*b);
    return Utf8View{span_of(parts.bytes), span_of(parts.offsets)};
  }
  return std::nullopt;
}

std::optional<std::span<const std::int64_t>> column_datetime_i64_slice(const Column& column) {
  if (!column.dtype().is(DTypeKind::Datetime64)) return std::nullopt;
  if (auto s = time_storage_slice<DatetimeBuffer, DatetimeSharedVec>(column.storage(), I64Kind::Datetime64)) return s;
  if (const DenseCache* c = dense_of(column, DenseKind::Datetime)) return span_of(c->i64);
  return std::nullopt;
}

std::optional<std::span<const std::int64_t>> column_timedelta_i64_slice(const Column& column) {
  if (!column.dtype().is(DTypeKind::Timedelta64)) return std::nullopt;
  if (auto s = time_storage_slice<TimedeltaSharedVec, TimedeltaSharedVec>(column.storage(), I64Kind::Timedelta64))
    return s;
  if (const DenseCache* c = dense_of(column, DenseKind::Timedelta)) return span_of(c->i64);
  return std::nullopt;
}

std::optional<PeriodOrdinals> column_period_ordinals(const Column& column) {
  if (!column.dtype().is(DTypeKind::Period) || !all_valid(column)) return std::nullopt;
  if (const auto* b = column.storage().get_if<PeriodSharedVec>()) return PeriodOrdinals{span_of(b->ordinals), b->freq};
  if (const DenseCache* c = dense_of(column, DenseKind::Period)) return PeriodOrdinals{span_of(c->i64), c->freq};
  return std::nullopt;
}

std::optional<SharedF64Start> column_f64_shared_buffer(const Column& column) {
  if (!column.dtype().is(DTypeKind::Float64) || !all_valid(column)) return std::nullopt;
  const ColumnStorage& s = column.storage();
  if (const auto* b = s.get_if<F64Buffer>(); b && b->data) return SharedF64Start{b->data, 0};
  if (const auto* b = s.get_if<F64Window>(); b && b->data) {
    if (!window_if_inside(b->data, b->offset, b->length)) return std::nullopt;
    return SharedF64Start{b->data, b->offset};
  }
  if (const DenseCache* c = dense_of(column, DenseKind::F64); c && c->f64) return SharedF64Start{c->f64, 0};
  return std::nullopt;
}

std::optional<SharedF64Start> column_f64_dense_view(const Column& column) { return column_f64_shared_buffer(column); }

std::optional<SharedBuf<std::int64_t>> column_i64_no_null_view(const Column& column) {
  if (!column.dtype().is(DTypeKind::Int64) || !all_valid(column)) return std::nullopt;
  if (const auto* b = column.storage().get_if<I64Buffer>(); b && b->data) return b->data;
  if (const DenseCache* c = dense_of(column, DenseKind::I64); c && c->i64) return c->i64;
  return std::nullopt;
}

std::optional<F64WithValidity> column_f64_with_validity(const Column& column) {
  if (!column.dtype().is(DTypeKind::Float64)) return std::nullopt;
  const ColumnStorage& s = column.storage();
  std::optional<std::span<const double>> values;
  if (const auto* b = s.get_if<F64Buffer>()) {
    values = span_of(b->data);
  } else if (const auto* b = s.get_if<F64SharedVec>()) {
    values = span_of(b->data);
  } else if (const auto* b = s.get_if<F64Window>()) {
    values = checked_window(b->data, b->offset, b->length);
  } else if (const auto* b = s.get_if<F64NullableVec>()) {
    values = checked_window(b->data, b->offset, b->length);
  } else if (const DenseCache* c = column.dense_cache(); c && c->kind == DenseKind::F64) {
    values = span_of(c->f64);
  }
  if (!values || values->size() != column.validity().len()) return std::nullopt;
  return F64WithValidity{*values, &column.validity()};
}

std::optional<I64WithValidity> column_i64_with_validity(const Column& column) {
  if (!column.dtype().is(DTypeKind::Int64)) return std::nullopt;
  const ColumnStorage& s = column.storage();
  std::optional<std::span<const std::int64_t>> values;
  if (const auto* b = s.get_if<I64Buffer>()) {
    values = span_of(b->data);
  } else if (const auto* b = s.get_if<I64SharedVec>()) {
    values = span_of(b->data);
  } else if (const auto* b = s.get_if<I64NullableVec>()) {
    values = span_of(b->data);
  } else if (const DenseCache* c = column.dense_cache(); c && c->kind == DenseKind::I64) {
    values = span_of(c->i64);
  }
  if (!values || values->size() != column.validity().len()) return std::nullopt;
  return I64WithValidity{*values, &column.validity()};
}

bool column_utf8_has_non_text(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8) || column_utf8_view(column)) return false;
  for (const types::Scalar& v : column_values(column)) {
    if (!v.is_missing() && !v.is(ScalarTag::Utf8)) return true;
  }
  return false;
}

std::optional<std::span<const std::int32_t>> column_category_codes_view(const Column& column) {
  const auto* b = column.storage().get_if<CategoricalCodes>();
  const CategoricalMeta* meta = column.categories();
  if (!b || !meta) return std::nullopt;
  const auto cats = span_of(b->categories);
  if (meta->categories.size() != cats.size() || !scalar_slices_equal(meta->categories, cats, cats.size()))
    return std::nullopt;
  return span_of(b->codes);
}

bool scalar_slices_equal(std::span<const types::Scalar> a, std::span<const types::Scalar> b, std::uint64_t n) {
  if (a.size() < n || b.size() < n) return false;
  for (std::uint64_t i = 0; i < n; ++i) {
    const types::Scalar& x = a[i];
    const types::Scalar& y = b[i];
    if (x.tag() != y.tag()) return false;
    bool eq = false;
    switch (x.tag()) {
      case ScalarTag::Null:
        eq = x.null_kind() == y.null_kind();
        break;
      case ScalarTag::Bool:
        eq = x.as_bool() == y.as_bool();
        break;
      case ScalarTag::Int64:
        eq = x.as_int64() == y.as_int64();
        break;
      case ScalarTag::Float64:
        eq = x.as_f64() == y.as_f64();
        break;
      case ScalarTag::Utf8:
        eq = x.as_utf8() == y.as_utf8();
        break;
      case ScalarTag::Timedelta64:
        eq = x.as_timedelta_ns() == y.as_timedelta_ns();
        break;
      case ScalarTag::Datetime64:
        eq = x.as_datetime_ns() == y.as_datetime_ns();
        break;
      case ScalarTag::Period:
        eq = x.as_period().ordinal == y.as_period().ordinal && x.as_period().freq == y.as_period().freq;
        break;
      case ScalarTag::Interval: {
        const auto& p = x.as_interval();
        const auto& q = y.as_interval();
        eq = p.left == q.left && p.right == q.right && p.closed == q.closed;
        break;
      }
      case ScalarTag::Object:
        eq = types::object_value_eq(x.as_object(), y.as_object());
        break;
    }
    if (!eq) return false;
  }
  return true;
}

std::optional<DenseCycle> column_i64_dense_cycle(const Column& column) {
  if (!column.dtype().is(DTypeKind::Int64) || !all_valid(column)) return std::nullopt;
  const ColumnStorage& s = column.storage();
  if (const auto* b = s.get_if<I64Buffer>()) return cycle_or_none(backing_dense_cycle(*b));
  if (const auto* b = s.get_if<ConcatI64Slices>()) return cycle_or_none(backing_dense_cycle(*b));
  if (const auto* b = s.get_if<I64SharedVec>()) return cycle_or_none(dense_cycle_of(span_of(b->data)));
  return std::nullopt;
}

std::vector<std::pair<const double*, std::uint64_t>> weighted_sum_pending_weights(
    std::span<const ColumnStorage* const> storages) {
  std::vector<std::pair<const double*, std::uint64_t>> out;
  for (const ColumnStorage* s : storages) {
    if (!s) continue;
    const auto* b = s->get_if<F64WeightedSum>();
    if (!b || b->typed.get() != nullptr) continue;
    const auto w = span_of(b->weights);
    out.emplace_back(w.data(), w.size());
  }
  return out;
}

}  // namespace qv::columnar
