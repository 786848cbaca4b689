#include "frame/missing/na_masks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "columnar/compare/column_stats.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/shared_buf.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::frame {

namespace {
namespace na_masks_local {

using columnar::WordVec;
using types::DTypeKind;

// Byte value -> its eight flags, lowest bit first.
constexpr std::array<std::array<std::uint8_t, 8>, 256> make_byte_flags() {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned k = 0; k < 8; ++k) table[b][k] = static_cast<std::uint8_t>((b >> k) & 1U);
  }
  return table;
}
constexpr auto kByteFlags = make_byte_flags();

// Expands valid-bit words into flags, cut to the rows and to what the words cover.
std::vector<std::uint8_t> words_to_flags(std::span<const std::uint64_t> words, std::uint64_t rows, bool want_valid) {
  const std::uint64_t n = std::min<std::uint64_t>(rows, words.size() * 64);
  const std::uint64_t used = columnar::word_count_for(n);
  std::vector<std::uint8_t> out(used * 64);
  std::uint8_t* dst = out.data();
  for (std::uint64_t i = 0; i < used; ++i, dst += 64) {
    const std::uint64_t w = want_valid ? words[i] : ~words[i];
    if (w == 0) {
      std::memset(dst, 0, 64);
    } else if (w == ~0ULL) {
      std::memset(dst, 1, 64);
    } else {
      for (unsigned b = 0; b < 8; ++b) std::memcpy(dst + 8 * b, kByteFlags[(w >> (8 * b)) & 0xFFU].data(), 8);
    }
  }
  out.resize(n);
  return out;
}

// The validity words with the bit of every row whose value fails `present` cleared.
// Rows past the values read as missing.
template <class T, class Present>
WordVec valid_and_present(std::span<const T> values, const columnar::ValidityMask& mask, Present present) {
  WordVec words = columnar::validity_to_bitmap(mask);
  const std::uint64_t n = std::min<std::uint64_t>(values.size(), words.size() * 64);
  for (std::uint64_t i = n / 64; i < words.size(); ++i) {
    const std::uint64_t kept = n > i * 64 ? n - i * 64 : 0;
    words[i] &= columnar::low_bits_mask(kept);
  }
  for (std::uint64_t block = 0; block * 64 < n; ++block) {
    const std::uint64_t first = block * 64;
    const std::uint64_t len = std::min<std::uint64_t>(64, n - first);
    std::uint64_t bits = 0;
    for (std::uint64_t j = 0; j < len; ++j) bits |= static_cast<std::uint64_t>(present(values[first + j])) << j;
    words[block] &= bits;
  }
  return words;
}

bool not_nat(std::int64_t v) { return v != types::kNaT; }

// Backings that hold loose values: a set bit there says nothing about the value.
bool holds_scalars(const columnar::ColumnStorage& s) {
  return s.get_if<columnar::MaterializedScalars>() || s.get_if<columnar::ScalarsTakeOrNull>() ||
         s.get_if<columnar::ScalarsPadded>();
}

// The kinds whose values cannot be missing by themselves once they sit in a typed backing.
bool mask_decides(DTypeKind kind) {
  switch (kind) {
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable:
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Utf8:
    case DTypeKind::Interval: return true;
    default: return false;
  }
}

std::optional<std::span<const double>> nullable_f64_values(const Column& column, std::uint64_t rows) {
  const auto* b = column.storage().get_if<columnar::F64NullableVec>();
  if (!b) return std::nullopt;
  const std::span<const double> data = columnar::span_of(b->data);
  if (b->length != rows || b->offset > data.size() || data.size() - b->offset < b->length) return std::nullopt;
  return data.subspan(b->offset, b->length);
}

std::optional<std::span<const std::int64_t>> nat_coded_values(const Column& column) {
  const columnar::ColumnStorage& s = column.storage();
  switch (column.dtype().kind()) {
    case DTypeKind::Datetime64:
      if (auto v = columnar::column_datetime_i64_slice(column)) return v;
      if (const auto* b = s.get_if<columnar::DatetimeNullableVec>()) return columnar::span_of(b->data);
      return std::nullopt;
    case DTypeKind::Timedelta64:
      if (auto v = columnar::column_timedelta_i64_slice(column)) return v;
      if (const auto* b = s.get_if<columnar::TimedeltaNullableVec>()) return columnar::span_of(b->data);
      return std::nullopt;
    case DTypeKind::Period:
      if (auto v = columnar::column_period_ordinals(column)) return v->ordinals;
      if (const auto* b = s.get_if<columnar::PeriodNullableVec>()) return columnar::span_of(b->ordinals);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// The words of the present rows, or none when the validity alone says it.
std::optional<WordVec> present_words(const Column& column, std::uint64_t rows) {
  const columnar::ColumnStorage& s = column.storage();
  const columnar::ValidityMask& mask = column.validity();
  const DTypeKind kind = column.dtype().kind();
  if (!holds_scalars(s)) {
    if (mask_decides(kind)) return std::nullopt;
    if (kind == DTypeKind::Float64) {
      if (const auto* b = s.get_if<columnar::F64Buffer>(); b && b->nan_free == 1) return std::nullopt;
      if (auto fv = columnar::column_f64_with_validity(column)) return columnar::valid_non_nan_words(fv->values, mask);
      if (auto v = columnar::column_f64_slice(column); v && v->size() == rows)
        return columnar::valid_non_nan_words(*v, mask);
    } else if (kind == DTypeKind::Float64Nullable) {
      if (auto v = nullable_f64_values(column, rows))
        return valid_and_present(*v, mask, [](double x) { return !std::isnan(x); });
    } else if (auto v = nat_coded_values(column); v && v->size() == rows) {
      return valid_and_present(*v, mask, not_nat);
    } else if (kind == DTypeKind::Categorical) {
      if (auto codes = columnar::column_category_codes_view(column); codes && codes->size() == rows)
        return valid_and_present(*codes, mask, [](std::int32_t c) { return c >= 0; });
    }
  }
  // Loose values and backings without a typed view: each value says it.
  return valid_and_present(columnar::column_values(column), mask,
                           [](const types::Scalar& v) { return !v.is_missing(); });
}

Column bool_mask_column(const Column& column, bool want_valid) {
  return columnar::column_from_bool_vec(column_na_flags(column, want_valid));
}

Series series_mask(const Series& series, bool want_valid) {
  return series_new(series.name, index_clone(series.index), bool_mask_column(series.values, want_valid));
}

DataFrame frame_mask(const DataFrame& frame, bool want_valid) {
  const std::uint64_t width = frame_shape(frame).second;
  std::vector<Column> columns;
  columns.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    columns.push_back(bool_mask_column(*column, want_valid));
  }
  // Same rows, labels (a range stays a range), hierarchical labels and flag.
  return frame_with_columns(frame, std::move(columns));
}

}  // namespace na_masks_local
}  // namespace

std::vector<std::uint8_t> validity_to_flags(const columnar::ValidityMask& mask, std::uint64_t rows, bool want_valid) {
  if (columnar::validity_all_valid(mask)) return std::vector<std::uint8_t>(rows, want_valid ? 1 : 0);
  const columnar::WordVec words = columnar::validity_bitmap(mask);
  return na_masks_local::words_to_flags(words, rows, want_valid);
}

std::vector<std::uint8_t> column_na_flags(const Column& column, bool want_valid) {
  const std::uint64_t rows = columnar::column_len(column);
  std::optional<columnar::WordVec> present = na_masks_local::present_words(column, rows);
  if (!present) return validity_to_flags(column.validity(), rows, want_valid);
  return na_masks_local::words_to_flags(*present, rows, want_valid);
}

Series series_isna(const Series& series) { return na_masks_local::series_mask(series, false); }
Series series_notna(const Series& series) { return na_masks_local::series_mask(series, true); }

DataFrame frame_isna(const DataFrame& frame) { return na_masks_local::frame_mask(frame, false); }
DataFrame frame_notna(const DataFrame& frame) { return na_masks_local::frame_mask(frame, true); }

}  // namespace qv::frame
