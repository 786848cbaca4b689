// Gathering by optional positions, and taking rows with a fill value: typed results
// wherever the source is typed, Scalars per row only on the generic path.
#include <limits>
#include <optional>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "columnar/gather/gather_internal.h"
#include "types/dtype_rules.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::NullKind;
using types::ScalarTag;
using namespace gather_detail;

namespace {

constexpr std::int64_t kNaTValue = std::numeric_limits<std::int64_t>::min();

// The positions when every entry is present and below `rows`.
std::optional<std::vector<std::uint64_t>> all_present(std::span<const OptPosition> positions, std::uint64_t rows) {
  std::vector<std::uint64_t> out;
  out.reserve(positions.size());
  for (const OptPosition& e : positions) {
    if (!e || *e >= rows) return std::nullopt;
    out.push_back(*e);
  }
  return out;
}

// Values at the present in-range entries, `placeholder` elsewhere; bit i set when row i
// takes a source row that `row_valid` accepts.
template <class T, class RowValid>
std::pair<std::vector<T>, ValidityMask> gather_optional_typed(std::span<const T> values,
                                                              std::span<const OptPosition> positions,
                                                              std::uint64_t rows, T placeholder,
                                                              RowValid row_valid) {
  const std::uint64_t n = positions.size();
  std::vector<T> out(n, placeholder);
  WordVec words(word_count_for(n), 0ULL);
  for (std::uint64_t i = 0; i < n; ++i) {
    const OptPosition& e = positions[i];
    if (!e || *e >= rows || !row_valid(*e)) continue;
    out[i] = checked_at(values, *e);
    set_bit(words, i);
  }
  return {std::move(out), validity_from_words(std::move(words), n)};
}

template <class T>
std::pair<std::vector<T>, ValidityMask> gather_optional_all_valid(std::span<const T> values,
                                                                  std::span<const OptPosition> positions,
                                                                  std::uint64_t rows, T placeholder) {
  return gather_optional_typed(values, positions, rows, placeholder, [](std::uint64_t) { return true; });
}

// Every entry present and in range gives a valid row of an all-valid source.
ValidityMask present_mask(std::span<const OptPosition> positions, std::uint64_t rows) {
  const std::uint64_t n = positions.size();
  WordVec words(word_count_for(n), 0ULL);
  for (std::uint64_t i = 0; i < n; ++i)
    if (positions[i] && *positions[i] < rows) set_bit(words, i);
  return validity_from_words(std::move(words), n);
}

// The text of each row of an all-valid Utf8 column without building Scalars where the
// storage holds contiguous text; none when a value is not text.
std::optional<Column> utf8_optional_from_text(const Column& source, std::span<const OptPosition> positions,
                                              std::uint64_t rows, NullKind missing_kind) {
  const std::uint64_t n = positions.size();
  std::vector<std::string_view> texts(n);
  std::span<const char> bytes;
  std::span<const std::uint64_t> offsets;
  std::uint64_t base = 0;
  std::optional<Utf8SharedParts> parts;
  if (auto view = column_utf8_view(source)) {
    bytes = view->bytes, offsets = view->offsets;
  } else if ((parts = column_utf8_shared_parts(source))) {
    bytes = span_of(parts->bytes), offsets = span_of(parts->offsets), base = parts->base;
  }
  if (!offsets.empty()) {
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!positions[i] || *positions[i] >= rows) continue;
      const std::uint64_t p = base + *positions[i];
      if (p + 1 >= offsets.size()) [[unlikely]]
        panic_index_oob(p + 1, offsets.size());
      texts[i] = checked_text(bytes, offsets[p], offsets[p + 1]);
    }
  } else {
    const auto values = column_values(source);
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!positions[i] || *positions[i] >= rows) continue;
      const Scalar& v = checked_at(values, *positions[i]);
      if (!v.is(ScalarTag::Utf8)) return std::nullopt;
      texts[i] = v.as_utf8();
    }
  }
  std::vector<char> out_bytes;
  std::vector<std::uint64_t> out_offsets;
  pack_texts(texts, out_bytes, out_offsets);
  return column_from_utf8_parts_with_validity(std::move(out_bytes), std::move(out_offsets),
                                              present_mask(positions, rows), missing_kind);
}

// Copies of the source values, `fill` where no row is named; validity from the values.
Column rows_or_fill(const Column& source, std::span<const OptPosition> positions, const Scalar& fill) {
  const auto values = column_values(source);
  std::vector<Scalar> out;
  out.reserve(positions.size());
  for (const OptPosition& e : positions) out.push_back(e && *e < values.size() ? values[*e] : fill);
  ValidityMask validity = validity_from_scalars(out);
  ColumnParts parts{.categories = source.categories_ptr(),
                    .dtype = source.dtype(),
                    .storage = materialized_scalars_storage(std::move(out)),
                    .validity = std::move(validity)};
  return Column(std::move(parts));
}

std::optional<Column> gather_optional_typed_paths(const Column& source, std::span<const OptPosition> positions,
                                                  std::uint64_t rows, NullKind missing_kind) {
  const ColumnStorage& st = source.storage();
  const DTypeKind kind = source.dtype().kind();
  const bool all_valid = validity_all_valid(source.validity());

  if (kind == DTypeKind::Int64) {
    if (auto v = column_i64_slice(source)) {
      auto [values, mask] = gather_optional_all_valid(*v, positions, rows, std::int64_t{0});
      return column_from_i64_vec_with_validity(std::move(values), std::move(mask));
    }
    if (const auto* b = st.get_if<I64NullableVec>()) {
      const MaskReader reader(b->validity);
      auto [values, mask] = gather_optional_typed(std::span<const std::int64_t>(b->data), positions, rows,
                                                  std::int64_t{0}, [&](std::uint64_t p) { return reader.valid(p); });
      return column_from_i64_vec_with_validity(std::move(values), std::move(mask));
    }
  }
  if (kind == DTypeKind::Bool) {
    if (const auto* b = st.get_if<BoolNullableBytes>()) {
      const MaskReader reader(b->validity);
      auto [values, mask] = gather_optional_typed(std::span<const std::uint8_t>(b->data), positions, rows,
                                                  std::uint8_t{0}, [&](std::uint64_t p) { return reader.valid(p); });
      return column_from_bool_vec_with_validity(std::move(values), std::move(mask));
    }
  }
  if (kind == DTypeKind::Float64) {
    if (auto v = column_f64_slice(source)) {
      auto [values, mask] = gather_optional_all_valid(*v, positions, rows, 0.0);
      return column_from_f64_vec_with_validity(std::move(values), std::move(mask));
    }
  }
  if (kind == DTypeKind::Bool) {
    if (auto v = column_bool_slice(source)) {
      auto [values, mask] = gather_optional_all_valid(*v, positions, rows, std::uint8_t{0});
      return column_from_bool_vec_with_validity(std::move(values), std::move(mask));
    }
  }
  if (!all_valid) return std::nullopt;
  if (kind == DTypeKind::Datetime64) {
    if (auto v = column_datetime_i64_slice(source)) {
      auto [values, mask] = gather_optional_all_valid(*v, positions, rows, kNaTValue);
      return column_from_datetime_vec_with_validity(std::move(values), std::move(mask));
    }
  }
  if (kind == DTypeKind::Timedelta64) {
    if (auto v = column_timedelta_i64_slice(source)) {
      auto [values, mask] = gather_optional_all_valid(*v, positions, rows, kNaTValue);
      return column_from_timedelta_vec_with_validity(std::move(values), std::move(mask));
    }
  }
  if (kind == DTypeKind::Period) {
    if (auto v = column_period_ordinals(source)) {
      auto [values, mask] = gather_optional_all_valid(v->ordinals, positions, rows, kNaTValue);
      return period_column_with_validity(std::move(values), v->freq, std::move(mask));
    }
  }
  if (kind == DTypeKind::Utf8) {
    if (const auto* b = st.get_if<MaterializedScalars>()) {
      // Shares the source's values; one position per row, all ones for a missing row.
      std::vector<std::uint64_t> picks(positions.size());
      for (std::size_t i = 0; i < positions.size(); ++i)
        picks[i] = positions[i] && *positions[i] < rows ? *positions[i] : kMissingPosition;
      auto storage = make_storage(
          ScalarsTakeOrNull{.null_kind = missing_kind, .source = b->values, .positions = share_vec(std::move(picks))});
      return Column(source.dtype(), std::move(storage), present_mask(positions, rows));
    }
    return utf8_optional_from_text(source, positions, rows, missing_kind);
  }
  return std::nullopt;
}

}  // namespace

Column column_gather_optional_positions(const Column& source, std::span<const OptPosition> positions,
                                        NullKind missing_kind) {
  const std::uint64_t rows = column_len(source);
  if (auto present = all_present(positions, rows))
    return column_finish_like(column_gather_positions(source, *present), source);
  if (auto col = gather_optional_typed_paths(source, positions, rows, missing_kind)) return std::move(*col);
  const Scalar fill = source.dtype().is(DTypeKind::Utf8) ? Scalar::null(missing_kind)
                                                         : types::dtype_missing_scalar(source.dtype());
  return rows_or_fill(source, positions, fill);
}

Column column_take_with_fill(const Column& source, std::span<const OptPosition> positions, Scalar fill) {
  const std::uint64_t rows = column_len(source);
  std::optional<Column> result;
  if (auto present = all_present(positions, rows)) {
    result = column_gather_positions(source, *present);
  } else if (types::scalar_eq(fill, types::dtype_missing_scalar(source.dtype()))) {
    result = column_gather_optional_positions(source, positions, NullKind::Null);
  } else if (source.dtype().is(DTypeKind::Utf8) && validity_all_valid(source.validity()) &&
             fill.is(ScalarTag::Null)) {
    result = column_gather_optional_positions(source, positions, fill.null_kind());
  } else {
    result = rows_or_fill(source, positions, fill);
  }
  return column_storage_code_rebuild(column_finish_like(std::move(*result), source));
}

}  // namespace qv::columnar
