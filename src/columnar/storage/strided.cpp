// Strided row windows over shared typed buffers.
#include "columnar/storage/strided.h"

#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "columnar/gather/gather_internal.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;

namespace {

// Below this many rows a copy is cheaper than a window.
constexpr std::uint64_t kStridedMin = 1024;

// Where source row 0 sits in the buffer (base) and how far apart rows are (stride).
template <class T>
struct StridedSource {
  using value_type = T;
  SharedBuf<T> data;
  std::int64_t base = 0;
  std::int64_t stride = 1;
};
using AnySource = std::variant<std::monostate, StridedSource<double>, StridedSource<std::uint8_t>,
                               StridedSource<std::int64_t>>;

// Offsets past the signed range cannot be composed; such sources give no window.
template <class T>
AnySource source_at(const SharedBuf<T>& data, std::uint64_t base, std::int64_t stride = 1) {
  if (!data || base > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::monostate{};
  return StridedSource<T>{data, static_cast<std::int64_t>(base), stride};
}

std::optional<SharedBuf<std::int64_t>> dense_i64_of_rows(const Column& source, DenseKind kind, std::uint64_t rows) {
  if (!source.storage().get_if<MaterializedScalars>()) return std::nullopt;
  const DenseCache* c = source.dense_cache();
  if (!c || c->kind != kind || c->len() != rows) return std::nullopt;
  return c->i64;
}

AnySource find_source(const Column& source, std::uint64_t rows) {
  const ColumnStorage& st = source.storage();
  switch (source.dtype().kind()) {
    case DTypeKind::Float64:
      if (const auto* b = st.get_if<F64Buffer>()) return source_at(b->data, 0);
      if (const auto* b = st.get_if<F64SharedVec>()) return source_at(b->data, 0);
      if (const auto* b = st.get_if<F64Window>()) return source_at(b->data, b->offset);
      if (const auto* b = st.get_if<F64Strided>()) return source_at(b->data, b->start, b->step);
      if (const DenseCache* c = source.dense_cache(); c && c->kind == DenseKind::F64) return source_at(c->f64, 0);
      return std::monostate{};
    case DTypeKind::Bool:
      if (const auto* b = st.get_if<BoolStrided>()) return source_at(b->data, b->start, b->step);
      if (auto bytes = column_bool_shared_bytes(source)) return source_at(*bytes, 0);
      return std::monostate{};
    case DTypeKind::Int64:
      if (const auto* b = st.get_if<I64Buffer>()) return source_at(b->data, 0);
      if (const auto* b = st.get_if<I64SharedVecWindow>()) return source_at(b->data, b->offset);
      if (const auto* b = st.get_if<I64Window>(); b && b->kind == I64Kind::Int64) return source_at(b->data, b->offset);
      if (const auto* b = st.get_if<I64Strided>(); b && b->kind == I64Kind::Int64)
        return source_at(b->data, b->start, b->step);
      if (const auto* b = st.get_if<I64SharedVec>()) return source_at(b->data, 0);
      if (auto d = dense_i64_of_rows(source, DenseKind::I64, rows)) return source_at(*d, 0);
      return std::monostate{};
    case DTypeKind::Datetime64:
      if (const auto* b = st.get_if<DatetimeBuffer>()) return source_at(b->data, 0);
      if (const auto* b = st.get_if<DatetimeSharedVec>()) return source_at(b->data, 0);
      if (const auto* b = st.get_if<I64Window>(); b && b->kind == I64Kind::Datetime64)
        return source_at(b->data, b->offset);
      if (const auto* b = st.get_if<I64Strided>(); b && b->kind == I64Kind::Datetime64)
        return source_at(b->data, b->start, b->step);
      if (auto d = dense_i64_of_rows(source, DenseKind::Datetime, rows)) return source_at(*d, 0);
      return std::monostate{};
    case DTypeKind::Timedelta64:
      if (const auto* b = st.get_if<TimedeltaSharedVec>()) return source_at(b->data, 0);
      if (const auto* b = st.get_if<I64Window>(); b && b->kind == I64Kind::Timedelta64)
        return source_at(b->data, b->offset);
      if (const auto* b = st.get_if<I64Strided>(); b && b->kind == I64Kind::Timedelta64)
        return source_at(b->data, b->start, b->step);
      if (auto d = dense_i64_of_rows(source, DenseKind::Timedelta, rows)) return source_at(*d, 0);
      return std::monostate{};
    default:
      return std::monostate{};
  }
}

// Rows start, start + step, ... (count of them) all lie in [0, rows).
bool rows_inside_column(std::int64_t start, std::int64_t step, std::uint64_t count, std::uint64_t rows) {
  if (start < 0 || static_cast<std::uint64_t>(start) >= rows) return false;
  std::int64_t span = 0, last = 0;
  if (count - 1 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  if (__builtin_mul_overflow(step, static_cast<std::int64_t>(count - 1), &span)) return false;
  if (__builtin_add_overflow(start, span, &last)) return false;
  return last >= 0 && static_cast<std::uint64_t>(last) < rows;
}

// First buffer element and stride of the window, when every element it reads lies
// inside the buffer; composed in checked signed arithmetic.
struct Composed {
  std::uint64_t first;
  std::int64_t stride;
};
std::optional<Composed> compose(std::int64_t base, std::int64_t src_stride, std::uint64_t buffer_len,
                                std::int64_t start, std::int64_t step, std::uint64_t count) {
  if (start < 0) return std::nullopt;
  std::int64_t offset = 0, first = 0, stride = 0;
  if (__builtin_mul_overflow(start, src_stride, &offset) || __builtin_add_overflow(base, offset, &first))
    return std::nullopt;
  if (first < 0 || static_cast<std::uint64_t>(first) >= buffer_len) return std::nullopt;
  if (__builtin_mul_overflow(step, src_stride, &stride)) return std::nullopt;
  const std::uint64_t magnitude =
      stride < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(stride) : static_cast<std::uint64_t>(stride);
  std::uint64_t reach = 0;
  if (__builtin_mul_overflow(magnitude, count - 1, &reach)) return std::nullopt;
  const std::uint64_t ufirst = static_cast<std::uint64_t>(first);
  if (stride < 0) {
    if (ufirst < reach) return std::nullopt;
  } else {
    std::uint64_t last = 0;
    if (__builtin_add_overflow(ufirst, reach, &last) || last >= buffer_len) return std::nullopt;
  }
  return Composed{ufirst, stride};
}

I64Kind i64_kind_of(DTypeKind kind) {
  return kind == DTypeKind::Datetime64    ? I64Kind::Datetime64
         : kind == DTypeKind::Timedelta64 ? I64Kind::Timedelta64
                                          : I64Kind::Int64;
}

}  // namespace

std::optional<SharedBuf<std::uint8_t>> column_bool_shared_bytes(const Column& column) {
  if (!column.dtype().is(DTypeKind::Bool) || !validity_all_valid(column.validity())) return std::nullopt;
  if (const auto* b = column.storage().get_if<BoolBuffer>()) return b->data;
  if (const DenseCache* c = column.dense_cache(); c && c->kind == DenseKind::Bool) return c->bytes;
  return std::nullopt;
}

std::optional<Column> column_take_strided(const Column& source, std::int64_t start, std::int64_t step,
                                          std::uint64_t count) {
  if (count < kStridedMin || step == 0 || source.categories()) return std::nullopt;
  const ValidityMask& mask = source.validity();
  const bool all_valid = validity_all_valid(mask);
  if (!all_valid) {
    const auto* b = source.storage().get_if<F64Buffer>();
    if (!source.dtype().is(DTypeKind::Float64) || !b || b->nan_free != 1) return std::nullopt;
  }
  // A window may not read rows outside the column, even where its buffer goes on.
  const std::uint64_t rows = column_storage_len(source.storage());
  if (!rows_inside_column(start, step, count, rows)) return std::nullopt;

  const AnySource found = find_source(source, rows);
  StoragePtr storage = std::visit(
      [&]<class S>(const S& src) -> StoragePtr {
        if constexpr (std::is_same_v<S, std::monostate>) {
          return nullptr;
        } else {
          const auto c = compose(src.base, src.stride, src.data->size(), start, step, count);
          if (!c) return nullptr;
          using T = typename S::value_type;
          if constexpr (std::is_same_v<T, double>) {
            return make_storage(F64Strided{.start = c->first, .step = c->stride, .length = count, .data = src.data});
          } else if constexpr (std::is_same_v<T, std::uint8_t>) {
            return make_storage(BoolStrided{.start = c->first, .step = c->stride, .length = count, .data = src.data});
          } else {
            return make_storage(I64Strided{.kind = i64_kind_of(source.dtype().kind()),
                                           .data = src.data,
                                           .start = c->first,
                                           .step = c->stride,
                                           .length = count});
          }
        }
      },
      found);
  if (!storage) return std::nullopt;

  ColumnParts parts{.dtype = source.dtype(),
                    .storage = std::move(storage),
                    .validity = all_valid ? validity_new_all_valid(count)
                                          : validity_take_strided(mask, static_cast<std::uint64_t>(start), step, count),
                    .narrow_width = source.narrow_width()};
  return Column(std::move(parts));
}

}  // namespace qv::columnar
