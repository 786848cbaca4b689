// Gathering by runs of consecutive positions: one memory move per run.
#include <optional>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "columnar/gather/gather_internal.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using namespace gather_detail;

namespace {

template <class T>
std::vector<T> copy_runs(std::span<const T> values, std::span<const PositionRun> runs, std::uint64_t total) {
  std::vector<T> out;
  out.reserve(total);
  for (const PositionRun& r : runs) {
    checked_range_end(r.start, r.length, values.size());
    out.insert(out.end(), values.begin() + static_cast<std::ptrdiff_t>(r.start),
               values.begin() + static_cast<std::ptrdiff_t>(r.start + r.length));
  }
  return out;
}

std::optional<Column> runs_all_valid(const Column& source, std::span<const PositionRun> runs, std::uint64_t total) {
  const DType& dtype = source.dtype();
  const DTypeKind kind = dtype.kind();
  auto typed = [&](DType d, StoragePtr storage) {
    return Column(std::move(d), std::move(storage), validity_new_all_valid(total));
  };
  if (auto v = column_f64_slice(source))
    return typed(dtype, f64_buffer_storage_maybe_nan(share_vec(copy_runs(*v, runs, total)), FiniteHint::Unknown));
  if (auto v = column_i64_slice(source))
    return typed(dtype, make_storage(I64Buffer{.data = share_vec(copy_runs(*v, runs, total))}));
  if (auto v = column_bool_slice(source)) return typed(dtype, storage_bool_from_bytes(copy_runs(*v, runs, total)));
  if (kind == DTypeKind::Datetime64) {
    if (auto v = column_datetime_i64_slice(source))
      return typed(dtype, storage_datetime_from_vec(copy_runs(*v, runs, total)));
  }
  if (kind == DTypeKind::Timedelta64) {
    if (auto v = column_timedelta_i64_slice(source))
      return typed(dtype, storage_timedelta_from_vec(copy_runs(*v, runs, total)));
  }
  if (kind == DTypeKind::Period) {
    if (auto v = column_period_ordinals(source))
      return column_from_period_ordinals(copy_runs(v->ordinals, runs, total), v->freq);
  }
  return std::nullopt;
}

// Float64 runs with a mask: values moved a run at a time; the bitmap appears only at
// the first missing row (a missing mask row or a NaN).
Column runs_f64(const Column& source, std::span<const double> data, std::span<const PositionRun> runs,
                std::uint64_t total) {
  std::vector<double> values = copy_runs(data, runs, total);
  const MaskReader reader(source.validity());
  WordVec words;
  std::uint64_t r = 0;
  for (const PositionRun& run : runs) {
    for (std::uint64_t k = 0; k < run.length; ++k, ++r) {
      const std::uint64_t p = run.start + k;
      const bool valid = reader.valid(p) && values[r] == values[r];
      if (!words.empty()) {
        if (valid) set_bit(words, r);
      } else if (!valid) {
        words.assign(word_count_for(total), 0ULL);
        for (std::uint64_t w = 0; w < (r >> 6); ++w) words[w] = ~0ULL;
        if ((r & 63) != 0) words[r >> 6] = low_bits_mask(r & 63);
      }
    }
  }
  // The builders give Float64; a Float64Nullable source keeps its dtype.
  if (words.empty()) return column_retag_like(column_from_f64_values(std::move(values)), source.dtype());
  ValidityMask validity = validity_from_words(std::move(words), total);
  return column_retag_like(column_from_f64_vec_with_validity(std::move(values), std::move(validity)), source.dtype());
}

}  // namespace

Column column_take_position_runs(const Column& source, std::span<const PositionRun> runs, std::uint64_t total) {
  const std::uint64_t rows = column_storage_len(source.storage());
  std::uint64_t sum = 0;
  for (const PositionRun& r : runs) {
    std::uint64_t end = 0;
    if (__builtin_add_overflow(r.start, r.length, &end)) QV_PANIC("position run end must not overflow");
    if (end > rows) QV_PANIC("position run end must be in bounds");
    sum += r.length;  // each length is at most `rows`; a wrapped sum cannot match below
    if (sum < r.length) QV_PANIC("position run total must equal the sum of the run lengths");
  }
  // The total sizes every buffer and mask of the result.
  if (sum != total) QV_PANIC("position run total must equal the sum of the run lengths");

  if (total == 0) return column_finish_like(column_gather_positions(source, {}), source);
  if (runs.size() == 1) return column_slice_range(source, runs[0].start, runs[0].length);

  std::optional<Column> result;
  if (validity_all_valid(source.validity())) result = runs_all_valid(source, runs, total);
  if (!result) {
    const ColumnStorage& st = source.storage();
    if (const auto* b = st.get_if<F64Buffer>()) {
      result = runs_f64(source, span_of(b->data), runs, total);
    } else if (const auto* b = st.get_if<F64NullableVec>()) {
      const auto data = span_of(b->data);
      checked_range_end(b->offset, b->length, data.size());
      result = runs_f64(source, data.subspan(b->offset, b->length), runs, total);
    }
  }
  if (!result) {
    std::vector<std::uint64_t> positions;
    positions.reserve(total);
    for (const PositionRun& r : runs)
      for (std::uint64_t k = 0; k < r.length; ++k) positions.push_back(r.start + k);
    result = column_gather_positions(source, positions);
  }
  return column_finish_like(std::move(*result), source);
}

}  // namespace qv::columnar
