#include "columnar/gather/element_services.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/storage/strided.h"
#include "types/dtype_rules.h"
#include "types/error.h"
#include "types/scalar_display.h"
#include "types/types_error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::ScalarTag;

namespace {

// The Int64 values of an Int64 column held typed, missing rows included.
std::optional<std::span<const std::int64_t>> held_i64_values(const Column& column) {
  const ColumnStorage& s = column.storage();
  if (const auto* b = s.get_if<I64Buffer>()) return span_of(b->data);
  if (const auto* b = s.get_if<I64SharedVec>()) return span_of(b->data);
  if (const auto* b = s.get_if<I64NullableVec>()) return std::span<const std::int64_t>(b->data);
  if (const DenseCache* d = column.dense_cache(); d != nullptr && d->kind == DenseKind::I64)
    return span_of(d->i64);
  return std::nullopt;
}

template <class T>
std::vector<T> with_writes(std::span<const T> base, std::span<const std::uint64_t> positions,
                           std::span<const Scalar> values, T (*read)(const Scalar&)) {
  std::vector<T> out(base.begin(), base.end());
  for (std::size_t k = 0; k < positions.size(); ++k) out[positions[k]] = read(values[k]);
  return out;
}

bool all_tagged(std::span<const Scalar> values, ScalarTag tag) {
  return std::all_of(values.begin(), values.end(), [tag](const Scalar& v) { return v.is(tag); });
}

// Offsets in order within the bytes, and valid UTF-8 in every present row.
void check_utf8_parts(std::span<const char> bytes, std::span<const std::uint64_t> offsets,
                      const ValidityMask& validity) {
  const std::uint64_t rows = offsets.empty() ? 0 : offsets.size() - 1;
  QV_CHECK(validity.len() == rows, "validity length equals the row count");
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (offsets[i] > offsets[i + 1]) panic_range_order(offsets[i], offsets[i + 1]);
  }
  if (!offsets.empty() && offsets.back() > bytes.size()) panic_range_end(offsets.back(), bytes.size());
  const bool all_valid = validity_all_valid(validity);
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (!all_valid && !validity_is_valid(validity, i)) continue;
    if (!utf8_valid(std::string_view(bytes.data() + offsets[i], offsets[i + 1] - offsets[i])))
      QV_PANIC(all_valid ? "contiguous utf8 buffer is valid by construction"
                         : "nullable utf8 buffer is valid by construction");
  }
}

}  // namespace

Column column_invert(const Column& column) {
  if (const auto b = column_bool_slice(column)) {
    std::vector<std::uint8_t> out(b->size());
    // Any non-zero byte is true.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (*b)[i] == 0 ? 1 : 0;
    return column_from_bool_vec(std::move(out));
  }
  if (const auto v = column_i64_slice(column)) {
    std::vector<std::int64_t> out(v->size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = ~(*v)[i];
    return column_from_i64_vec(std::move(out));
  }
  if (column.dtype().is(DTypeKind::Int64)) {
    const auto held = held_i64_values(column);
    if (held && held->size() == column.validity().len()) {
      std::vector<std::int64_t> out(held->size());
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = ~(*held)[i];
      return column_from_i64_vec_with_validity(std::move(out), column.validity());
    }
  }
  const auto values = column_values(column);
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is_missing()) {
      out.push_back(Scalar::null());
    } else if (v.is(ScalarTag::Bool)) {
      out.push_back(Scalar::boolean(!v.as_bool()));
    } else if (v.is(ScalarTag::Int64)) {
      out.push_back(Scalar::int64(~v.as_int64()));
    } else {
      throw types::TypesError::non_numeric_value(types::scalar_fmt(v), column.dtype());
    }
  }
  return column_new(column.dtype(), std::move(out));
}

Column column_fill_missing_from(const Column& column, const Column& fill) {
  const std::uint64_t a_len = column_len(column), b_len = column_len(fill);
  if (a_len != b_len) throw ColumnError::length_mismatch(a_len, b_len);
  const auto a = column_values(column);
  const auto b = column_values(fill);
  const std::size_t n = std::min(a.size(), b.size());
  std::vector<Scalar> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(a[i].is_missing() ? types::scalar_into_dtype(b[i], column.dtype()) : a[i]);
  }
  return column_new(column.dtype(), std::move(out));
}

Column column_set_at_positions(const Column& column, std::span<const std::uint64_t> positions,
                               std::span<const Scalar> values) {
  if (positions.size() != values.size()) throw ColumnError::length_mismatch(positions.size(), values.size());
  const std::uint64_t len = column_len(column);
  const bool in_range = std::all_of(positions.begin(), positions.end(), [len](std::uint64_t p) { return p < len; });
  if (in_range) {
    if (const auto f = column_f64_slice(column)) {
      const bool fits = std::all_of(values.begin(), values.end(), [](const Scalar& v) {
        return v.is(ScalarTag::Float64) && !std::isnan(v.as_f64());
      });
      // The view serves the column's rows only when it holds exactly that many values.
      if (fits && f->size() == len) {
        auto out = with_writes<double>(*f, positions, values, [](const Scalar& v) { return v.as_f64(); });
        const bool any_nan = std::any_of(out.begin(), out.end(), [](double x) { return std::isnan(x); });
        return column_from_f64_vec_hinted(std::move(out), any_nan);
      }
    } else if (const auto i = column_i64_slice(column)) {
      if (all_tagged(values, ScalarTag::Int64) && i->size() == len)
        return column_from_i64_vec(
            with_writes<std::int64_t>(*i, positions, values, [](const Scalar& v) { return v.as_int64(); }));
    } else if (const auto b = column_bool_slice(column)) {
      if (all_tagged(values, ScalarTag::Bool) && b->size() == len)
        return column_from_bool_vec(with_writes<std::uint8_t>(
            *b, positions, values, [](const Scalar& v) { return static_cast<std::uint8_t>(v.as_bool() ? 1 : 0); }));
    }
  }
  const auto current = column_values(column);
  std::vector<Scalar> out(current.begin(), current.end());
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (positions[k] >= out.size()) throw ColumnError::length_mismatch(len, positions[k]);
    out[positions[k]] = values[k];
  }
  return column_new(column.dtype(), std::move(out));
}

Column column_take_checked(const Column& column, std::span<const std::uint64_t> positions) {
  const auto values = column_values(column);
  std::vector<Scalar> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    if (p >= values.size()) throw ColumnError::length_mismatch(column_len(column), p);
    out.push_back(values[p]);
  }
  return column_new(column.dtype(), std::move(out));
}

Column column_take_with_stride_hint(const Column& column, std::span<const std::uint64_t> positions,
                                    std::uint64_t start, std::int64_t step) {
  if (step >= 0) {
    // A start past the signed range reads as negative, which the window refuses.
    if (auto window = column_take_strided(column, static_cast<std::int64_t>(start), step, positions.size()))
      return std::move(*window);
  }
  return column_finish_like(column_gather_positions(column, positions), column);
}

std::optional<Column> column_f64_ranges(const Column& column, std::span<const PositionRun> ranges,
                                        std::uint64_t total) {
  SharedBuf<double> data;
  std::uint64_t base = 0;
  if (const auto* b = column.storage().get_if<F64Buffer>()) {
    data = b->data;
  } else if (const auto* w = column.storage().get_if<F64Window>()) {
    data = w->data;
    base = w->offset;
  } else {
    return std::nullopt;
  }
  // The chunks come out all valid: a column with missing rows would lose them.
  if (!validity_all_valid(column.validity())) return std::nullopt;
  if (total == 0) return column_finish_like(column_from_f64_values({}), column);
  const std::uint64_t len = column_len(column);
  std::vector<F64SliceRecord> chunks;
  chunks.reserve(ranges.size());
  for (const PositionRun& r : ranges) {
    checked_range_end(r.start, r.length, len);
    chunks.push_back({data, base + r.start, r.length});
  }
  return column_finish_like(column_from_f64_chunks(std::move(chunks), total), column);
}

FiniteHint column_finite_hint(const Column& column) {
  return std::visit(
      [](const auto& b) -> FiniteHint {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, F64Buffer> || std::is_same_v<B, F64SharedVec> ||
                      std::is_same_v<B, ConcatF64Slices> || std::is_same_v<B, F64Window> ||
                      std::is_same_v<B, F64Gather>) {
          return finite_hint_of(b.finite);
        } else {
          return FiniteHint::Unknown;
        }
      },
      column.storage().backing);
}

bool column_has_typed_missing_test(const Column& column) {
  if (validity_all_valid(column.validity()) &&
      (column_f64_slice(column) || column_i64_slice(column) || column_bool_slice(column) ||
       column_period_ordinals(column)))
    return true;
  const StorageTag tag = column.storage().tag();
  return tag == StorageTag::F64Buffer || tag == StorageTag::F64NullableVec;
}

std::optional<Utf8Parts> column_utf8_buffer_parts(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8) || !validity_all_valid(column.validity())) return std::nullopt;
  const auto* b = column.storage().get_if<Utf8Buffer>();
  if (b == nullptr) return std::nullopt;
  return Utf8Parts{b->bytes, b->offsets};
}

Column column_from_utf8_parts(std::vector<char> bytes, std::vector<std::uint64_t> offsets, ValidityMask validity) {
  // The bytes come from outside the column storage: checked here, where they enter.
  check_utf8_parts(bytes, offsets, validity);
  return column_from_utf8_parts_with_validity(std::move(bytes), std::move(offsets), std::move(validity),
                                              NullKind::Null);
}

Column column_promote_nullable(const Column& column) {
  const DType nullable = types::dtype_to_nullable(column.dtype());
  if (validity_count_valid(column.validity()) >= column_len(column) || nullable == column.dtype())
    return column_clone(column);
  return Column(ColumnParts{.categories = column.categories_ptr(),
                            .dtype = nullable,
                            .dense_cache = column.dense_cache_ptr(),
                            .storage = column_storage_clone(column.storage()),
                            .validity = column.validity()});
}

}  // namespace qv::columnar
