// Value gathers, text-row helpers and the small column builders of the gather paths.
#include <algorithm>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "columnar/gather/gather_internal.h"
#include "columnar/storage/lazy_recipes.h"
#include "types/dtype_rules.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::ScalarTag;
using namespace gather_detail;

namespace {

// The Scalar kind a dtype's own values have; none for the dtypes without a typed form.
std::optional<ScalarTag> own_scalar_tag(const DType& dtype) {
  switch (dtype.kind()) {
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable:
      return ScalarTag::Bool;
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
      return ScalarTag::Int64;
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable:
      return ScalarTag::Float64;
    case DTypeKind::Timedelta64:
      return ScalarTag::Timedelta64;
    case DTypeKind::Datetime64:
      return ScalarTag::Datetime64;
    case DTypeKind::Period:
      return ScalarTag::Period;
    default:
      return std::nullopt;
  }
}

template <class T, class Make>
std::vector<Scalar> scalars_at(std::span<const T> values, std::span<const std::uint64_t> positions, Make make) {
  std::vector<Scalar> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) out.push_back(make(checked_at(values, p)));
  return out;
}

// Scalars of the dense cache when its kind fits the dtype.
std::optional<std::vector<Scalar>> dense_cache_scalars(const Column& column, std::span<const std::uint64_t> positions) {
  const DenseCache* cache = column.dense_cache();
  if (!cache) return std::nullopt;
  const DTypeKind k = column.dtype().kind();
  switch (cache->kind) {
    case DenseKind::F64:
      if (k != DTypeKind::Float64) return std::nullopt;
      return scalars_at(span_of(cache->f64), positions, [](double x) { return Scalar::float64(x); });
    case DenseKind::I64:
      if (k != DTypeKind::Int64 && k != DTypeKind::Int64Nullable) return std::nullopt;
      return scalars_at(span_of(cache->i64), positions, [](std::int64_t x) { return Scalar::int64(x); });
    case DenseKind::Bool:
      if (k != DTypeKind::Bool && k != DTypeKind::BoolNullable) return std::nullopt;
      return scalars_at(span_of(cache->bytes), positions, [](std::uint8_t x) { return Scalar::boolean(x != 0); });
    case DenseKind::Timedelta:
      if (k != DTypeKind::Timedelta64) return std::nullopt;
      return scalars_at(span_of(cache->i64), positions, [](std::int64_t x) { return Scalar::timedelta64(x); });
    case DenseKind::Datetime:
      if (k != DTypeKind::Datetime64) return std::nullopt;
      return scalars_at(span_of(cache->i64), positions, [](std::int64_t x) { return Scalar::datetime64(x); });
    case DenseKind::Period: {
      if (k != DTypeKind::Period) return std::nullopt;
      const PeriodFreq freq = cache->freq;
      return scalars_at(span_of(cache->i64), positions, [freq](std::int64_t x) { return Scalar::period(x, freq); });
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<double> gather_f64_values(std::span<const double> values, std::span<const std::uint64_t> positions) {
  return gather_at(values, positions);
}

std::vector<std::int64_t> gather_i64_values(std::span<const std::int64_t> values,
                                            std::span<const std::uint64_t> positions) {
  return gather_at(values, positions);
}

std::vector<std::int32_t> gather_i32_codes(std::span<const std::int32_t> codes,
                                           std::span<const std::uint64_t> positions) {
  return gather_at(codes, positions);
}

std::uint64_t utf8_selected_byte_total(std::span<const std::uint64_t> positions,
                                       std::span<const std::uint64_t> offsets) {
  const std::uint64_t rows = offsets.empty() ? 0 : offsets.size() - 1;
  std::uint64_t total = 0;
  for (std::uint64_t p : positions) {
    if (p >= rows) [[unlikely]]
      panic_index_oob(p, rows);
    const std::uint64_t a = offsets[p], b = offsets[p + 1];
    if (a > b) [[unlikely]]
      panic_range_order(a, b);
    // Sums of real row lengths cannot wrap; decreasing offsets were refused above.
    total += b - a;
  }
  return total;
}

std::optional<std::vector<Scalar>> column_gather_typed_scalars(const Column& column,
                                                               std::span<const std::uint64_t> positions) {
  if (auto v = column_bool_slice(column))
    return scalars_at(*v, positions, [](std::uint8_t x) { return Scalar::boolean(x != 0); });
  if (auto v = column_i64_slice(column))
    return scalars_at(*v, positions, [](std::int64_t x) { return Scalar::int64(x); });
  if (auto v = column_f64_slice(column))
    return scalars_at(*v, positions, [](double x) { return Scalar::float64(x); });
  if (auto v = dense_cache_scalars(column, positions)) return v;
  const auto tag = own_scalar_tag(column.dtype());
  if (!tag) return std::nullopt;
  const auto values = column_values(column);
  std::vector<Scalar> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    const Scalar& v = checked_at(values, p);
    if (v.tag() != *tag) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

std::vector<Scalar> column_gather_cloned_scalars(const Column& column, std::span<const std::uint64_t> positions) {
  return gather_values_by_positions(column, positions);
}

std::optional<std::vector<std::string_view>> column_gather_text_refs(const Column& column,
                                                                     std::span<const std::uint64_t> positions) {
  const auto values = column_values(column);
  std::vector<std::string_view> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    const Scalar& v = checked_at(values, p);
    if (!v.is(ScalarTag::Utf8)) return std::nullopt;
    out.emplace_back(v.as_utf8());
  }
  return out;
}

std::optional<Utf8SharedParts> column_utf8_shared_parts(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8) || !validity_all_valid(column.validity())) return std::nullopt;
  const ColumnStorage& st = column.storage();
  if (const auto* b = st.get_if<Utf8Buffer>()) return Utf8SharedParts{b->bytes, b->offsets, 0};
  if (const auto* b = st.get_if<Utf8Window>()) return Utf8SharedParts{b->bytes, b->offsets, b->offset};
  return std::nullopt;
}

Column column_retag_like(Column built, const DType& dtype) {
  if (built.dtype() == dtype || !(types::dtype_to_nullable(built.dtype()) == dtype)) return built;
  ColumnParts parts = std::move(built).into_parts();
  parts.dtype = dtype;
  return Column(std::move(parts));
}

Column column_from_period_ordinals(std::vector<std::int64_t> ordinals, PeriodFreq freq) {
  const std::uint64_t n = ordinals.size();
  return Column(DType(DTypeKind::Period),
                make_storage(PeriodSharedVec{.freq = freq, .ordinals = share_vec(std::move(ordinals))}),
                validity_new_all_valid(n));
}

Column period_column_with_validity(std::vector<std::int64_t> ordinals, PeriodFreq freq, ValidityMask validity) {
  if (validity_all_valid(validity)) return column_from_period_ordinals(std::move(ordinals), freq);
  auto storage = make_storage(
      PeriodNullableVec{.freq = freq, .missing_freq = freq, .validity = validity, .ordinals = std::move(ordinals)});
  return Column(DType(DTypeKind::Period), std::move(storage), std::move(validity));
}

Column column_from_utf8_parts_with_validity(std::vector<char> bytes, std::vector<std::uint64_t> offsets,
                                            ValidityMask validity, NullKind null_kind) {
  if (validity_all_valid(validity)) return utf8_buffer_column(std::move(bytes), std::move(offsets));
  auto storage = make_storage(Utf8NullableBuffer{.null_kind = null_kind,
                                                 .bytes = share_vec(std::move(bytes)),
                                                 .offsets = share_vec(std::move(offsets)),
                                                 .validity = validity});
  return Column(DType(DTypeKind::Utf8), std::move(storage), std::move(validity));
}

Column column_from_i64_vec_with_validity(std::vector<std::int64_t> values, ValidityMask validity) {
  if (validity_all_valid(validity)) return column_from_i64_vec(std::move(values));
  auto storage = make_storage(I64NullableVec{.validity = validity, .data = std::move(values)});
  return Column(DType(DTypeKind::Int64), std::move(storage), std::move(validity));
}

StoragePtr storage_bool_from_bytes(std::vector<std::uint8_t> bytes) {
  return make_storage(BoolBuffer{.data = share_vec(std::move(bytes))});
}

StoragePtr storage_datetime_from_vec(std::vector<std::int64_t> nanos) {
  return make_storage(DatetimeSharedVec{.data = share_vec(std::move(nanos))});
}

StoragePtr storage_timedelta_from_vec(std::vector<std::int64_t> nanos) {
  return make_storage(TimedeltaSharedVec{.data = share_vec(std::move(nanos))});
}

std::span<const std::uint64_t> offsets_inclusive_range(std::span<const std::uint64_t> offsets, std::uint64_t a,
                                                       std::uint64_t b) {
  if (b >= offsets.size()) [[unlikely]]
    panic_range_end(b + 1, offsets.size());
  if (a > b + 1) [[unlikely]]
    panic_range_order(a, b + 1);
  return offsets.subspan(a, b + 1 - a);
}

namespace gather_detail {

Column utf8_buffer_column(std::vector<char> bytes, std::vector<std::uint64_t> offsets) {
  const std::uint64_t rows = offsets.empty() ? 0 : offsets.size() - 1;
  return Column(DType(DTypeKind::Utf8), utf8_buffer_storage(std::move(bytes), std::move(offsets)),
                validity_new_all_valid(rows));
}

void pack_texts(std::span<const std::string_view> texts, std::vector<char>& bytes,
                std::vector<std::uint64_t>& offsets) {
  std::uint64_t total = 0;
  for (std::string_view t : texts) total += t.size();
  bytes.clear();
  bytes.reserve(total);
  offsets.clear();
  offsets.reserve(texts.size() + 1);
  offsets.push_back(0);
  for (std::string_view t : texts) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    offsets.push_back(bytes.size());
  }
}

namespace {
// Sets (or clears) bits [a, b) of the words.
void assign_bit_range(WordVec& w, std::uint64_t a, std::uint64_t b, bool value) {
  while (a < b) {
    const std::uint64_t bit = a & 63;
    const std::uint64_t take = std::min<std::uint64_t>(64 - bit, b - a);
    const std::uint64_t m = low_bits_mask(take) << bit;
    if (value)
      w[a >> 6] |= m;
    else
      w[a >> 6] &= ~m;
    a += take;
  }
}
}  // namespace

WordVec mask_bits_range(const ValidityMask& mask, std::uint64_t start, std::uint64_t count) {
  WordVec out(word_count_for(count), 0ULL);
  const std::uint64_t len = mask.len();
  const std::uint64_t avail = start >= len ? 0 : std::min(count, len - start);
  if (avail == 0) return out;
  if (mask.has_runs() || mask.words().empty()) {
    assign_bit_range(out, 0, avail, true);
    if (mask.has_runs()) {
      for (const NullRun& r : *mask.null_runs()) {
        const std::uint64_t r_end = r.length > ~0ULL - r.start ? ~0ULL : r.start + r.length;
        const std::uint64_t a = std::max(r.start, start), b = std::min(r_end, start + avail);
        if (a < b) assign_bit_range(out, a - start, b - start, false);
      }
    }
    return out;
  }
  const WordVec& src = mask.words();
  const std::uint64_t s = start & 63, b = start >> 6;
  for (std::uint64_t i = 0; i < out.size(); ++i) {
    const std::uint64_t lo = b + i < src.size() ? src[b + i] : 0ULL;
    const std::uint64_t hi = b + i + 1 < src.size() ? src[b + i + 1] : 0ULL;
    out[i] = s == 0 ? lo : (lo >> s) | (hi << (64 - s));
  }
  // Rows past the mask are missing whatever the tail bits of its last word say.
  if (avail < out.size() * 64) assign_bit_range(out, avail, out.size() * 64, false);
  return out;
}

std::optional<std::pair<SharedBuf<double>, std::uint64_t>> f64_window_source(const Column& source) {
  const ColumnStorage& st = source.storage();
  if (const auto* b = st.get_if<F64Buffer>()) return std::pair{b->data, std::uint64_t{0}};
  if (const auto* b = st.get_if<F64Window>()) return std::pair{b->data, b->offset};
  if (const DenseCache* c = source.dense_cache(); c && c->kind == DenseKind::F64)
    return std::pair{c->f64, std::uint64_t{0}};
  return std::nullopt;
}

Column column_with_parts(const Column& source, DType dtype, StoragePtr storage, ValidityMask validity,
                         bool keep_flags) {
  ColumnParts parts{.categories = source.categories_ptr(),
                    .dtype = std::move(dtype),
                    .storage = std::move(storage),
                    .validity = std::move(validity)};
  if (keep_flags) {
    parts.utf8_flag = source.utf8_flag();
    parts.narrow_width = source.narrow_width();
  }
  return Column(std::move(parts));
}

}  // namespace gather_detail

}  // namespace qv::columnar
