#include "columnar/compare/fill_missing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/storage/typed_buffers.h"
#include "types/dtype.h"
#include "types/dtype_rules.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {

// The mask as one bit per row over `rows` rows; rows past the mask are missing.
WordVec row_bits(const ValidityMask& mask, std::uint64_t rows) {
  WordVec words = validity_to_bitmap(mask);
  const std::uint64_t covered = std::min(rows, mask.len());
  QV_CHECK(words.size() >= word_count_for(covered), "validity words cover the mask length");
  words.resize(word_count_for(rows), 0);
  if (covered < rows) {
    // Clear the bits from `covered` on (the mask's own tail is clean, but be exact).
    const std::uint64_t w = covered >> 6;
    words[w] &= low_bits_mask(covered & 63);
    std::fill(words.begin() + static_cast<std::ptrdiff_t>(w) + 1, words.end(), 0);
  }
  return words;
}

inline bool bit(const WordVec& words, std::uint64_t i) { return (words[i >> 6] >> (i & 63)) & 1; }

// The dtype a Null column takes from its fill.
DType null_fill_dtype(const Scalar& fill) {
  switch (fill.tag()) {
    case ScalarTag::Null: return DType(DTypeKind::Null);
    case ScalarTag::Bool: return DType(DTypeKind::Bool);
    case ScalarTag::Int64: return DType(DTypeKind::Int64);
    case ScalarTag::Float64: return DType(fill.is_missing() ? DTypeKind::Null : DTypeKind::Float64);
    case ScalarTag::Utf8:
    case ScalarTag::Object: return DType(DTypeKind::Utf8);
    case ScalarTag::Timedelta64: return DType(fill.is_missing() ? DTypeKind::Null : DTypeKind::Timedelta64);
    case ScalarTag::Datetime64: return fill.is_missing() ? DType(DTypeKind::Null) : DType::datetime64();
    case ScalarTag::Period: return DType(fill.is_missing() ? DTypeKind::Null : DTypeKind::Period);
    case ScalarTag::Interval: return DType(DTypeKind::Interval);
  }
  return DType(DTypeKind::Null);
}

// Every missing Scalar replaced by a copy of `fill`, every other value copied.
std::vector<Scalar> scalars_filled(const Column& column, const Scalar& fill) {
  const auto values = column_storage_values(column.storage());
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) out.push_back(v.is_missing() ? fill : v);
  return out;
}

// A Float64 column from typed values and mask; none when nothing needed filling.
Column f64_filled(const Column& column, std::span<const double> values, const ValidityMask& mask, double fill) {
  const std::uint64_t n = values.size();
  const bool any_nan = std::any_of(values.begin(), values.end(), [](double x) { return x != x; });
  if (!any_nan && validity_all_valid(mask)) return column_clone(column);
  const auto* buffer = column.storage().get_if<F64Buffer>();
  if (buffer && buffer->nan_free == 1) {
    // Missing rows of this buffer are exactly its NaN rows.
    std::vector<double> out(values.begin(), values.end());
    for (double& x : out)
      if (x != x) x = fill;
    return column_from_f64_vec_dense(std::move(out));
  }
  const WordVec words = row_bits(mask, n);
  std::vector<double> out;
  out.reserve(n);
  for (std::uint64_t w = 0; w < words.size(); ++w) {
    const std::uint64_t base = w << 6;
    const std::uint64_t lanes = std::min<std::uint64_t>(64, n - base);
    if (words[w] == 0) {
      out.insert(out.end(), lanes, fill);
      continue;
    }
    for (std::uint64_t k = 0; k < lanes; ++k) {
      const double x = values[base + k];
      out.push_back(((words[w] >> k) & 1) && x == x ? x : fill);
    }
  }
  const bool still_nan = std::any_of(out.begin(), out.end(), [](double x) { return x != x; });
  return column_from_f64_vec_hinted(std::move(out), still_nan);
}

// The nullable text backing with every missing row holding `fill`.
Column utf8_filled(const Utf8NullableBuffer& b, std::string_view fill) {
  const std::span<const char> bytes = b.bytes ? std::span<const char>(*b.bytes) : std::span<const char>();
  const std::span<const std::uint64_t> offsets =
      b.offsets ? std::span<const std::uint64_t>(*b.offsets) : std::span<const std::uint64_t>();
  const std::uint64_t rows = offsets.size() < 2 ? 0 : offsets.size() - 1;
  const WordVec valid = row_bits(b.validity, rows);
  std::vector<char> out_bytes;
  out_bytes.reserve(rows * fill.size() + bytes.size());
  std::vector<std::uint64_t> out_offsets;
  out_offsets.reserve(rows + 1);
  out_offsets.push_back(0);
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (bit(valid, i)) {
      const std::string_view text = checked_text(bytes, offsets[i], offsets[i + 1]);
      out_bytes.insert(out_bytes.end(), text.begin(), text.end());
    } else {
      out_bytes.insert(out_bytes.end(), fill.begin(), fill.end());
    }
    out_offsets.push_back(out_bytes.size());
  }
  return column_from_utf8_buffer(std::move(out_bytes), std::move(out_offsets));
}

// Step 6: backings that carry their own mask, by the kind of the converted fill.
std::optional<Column> own_mask_filled(const Column& column, const Scalar& fill) {
  const ColumnStorage& s = column.storage();
  std::optional<Column> out;
  if (fill.is(ScalarTag::Bool)) {
    if (const auto* b = s.get_if<BoolNullableBytes>())
      out = column_from_bool_vec(bool_fill_missing(b->data, b->validity, fill.as_bool()));
  } else if (fill.is(ScalarTag::Utf8)) {
    if (const auto* b = s.get_if<Utf8NullableBuffer>()) out = utf8_filled(*b, fill.as_utf8());
  } else if (fill.is(ScalarTag::Timedelta64) && !fill.is_missing()) {
    if (const auto* b = s.get_if<TimedeltaNullableVec>()) {
      std::vector<std::int64_t> v = ns_fill_missing(b->data, b->validity, fill.as_timedelta_ns());
      const std::uint64_t n = v.size();
      out = column_from_timedelta_vec_with_validity(std::move(v), validity_new_all_valid(n));
    }
  } else if (fill.is(ScalarTag::Datetime64) && !fill.is_missing()) {
    if (const auto* b = s.get_if<DatetimeNullableVec>())
      out = column_from_datetime_vec(ns_fill_missing(b->data, b->validity, fill.as_datetime_ns()));
  }
  // A nullable Bool column held in the plain backing keeps its own dtype.
  if (out && out->dtype().kind() != column.dtype().kind()) {
    ColumnParts p = std::move(*out).into_parts();
    p.dtype = column.dtype();
    out = Column(std::move(p));
  }
  return out;
}

// Steps 3 to 7: the column's own dtype, the fill converted to it.
Column filled_in_own_dtype(const Column& column, const Scalar& raw_fill) {
  const Scalar fill = types::scalar_into_dtype(raw_fill, column.dtype());
  const DType& d = column.dtype();
  if (d.is(DTypeKind::Float64) && fill.is(ScalarTag::Float64) && std::isfinite(fill.as_f64())) {
    if (auto v = column_f64_with_validity(column)) return f64_filled(column, v->values, *v->validity, fill.as_f64());
  }
  if (d.is(DTypeKind::Int64) && fill.is(ScalarTag::Int64)) {
    if (auto v = column_i64_with_validity(column)) {
      if (validity_all_valid(*v->validity)) return column_clone(column);
      const WordVec valid = row_bits(*v->validity, v->values.size());
      const std::int64_t f = fill.as_int64();
      std::vector<std::int64_t> out(v->values.size());
      for (std::uint64_t i = 0; i < out.size(); ++i) out[i] = bit(valid, i) ? v->values[i] : f;
      return column_from_i64_vec(std::move(out));
    }
    if (column_i64_slice(column)) return column_clone(column);
  }
  if (auto out = own_mask_filled(column, fill)) return std::move(*out);
  return column_new(d, scalars_filled(column, fill));
}

}  // namespace

std::vector<std::uint8_t> bool_fill_missing(std::span<const std::uint8_t> values, const ValidityMask& mask,
                                            bool fill) {
  const WordVec valid = row_bits(mask, values.size());
  std::vector<std::uint8_t> out(values.size());
  for (std::uint64_t i = 0; i < out.size(); ++i) out[i] = bit(valid, i) ? values[i] != 0 : fill;
  return out;
}

std::vector<std::int64_t> ns_fill_missing(std::span<const std::int64_t> values, const ValidityMask& mask,
                                          std::int64_t fill) {
  const WordVec valid = row_bits(mask, values.size());
  std::vector<std::int64_t> out(values.size());
  for (std::uint64_t i = 0; i < out.size(); ++i)
    out[i] = bit(valid, i) && values[i] != types::kNaT ? values[i] : fill;
  return out;
}

Column column_fill_missing(const Column& column, const Scalar& fill) {
  const bool keeps_text = fill.is_missing() || fill.is(ScalarTag::Utf8);
  Column result = column.dtype().is(DTypeKind::Null)
                      ? column_new(null_fill_dtype(fill), scalars_filled(column, fill))
                      : filled_in_own_dtype(column, fill);
  result = column_storage_code_rebuild(column_finish_like(std::move(result), column));
  if (!keeps_text && result.utf8_flag()) {
    ColumnParts p = std::move(result).into_parts();
    p.utf8_flag = false;
    result = Column(std::move(p));
  }
  return result;
}

}  // namespace qv::columnar
