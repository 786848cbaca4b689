#include "columnar/storage/lazy_recipes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "columnar/storage/column.h"
#include "columnar/gather/repeat.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/storage/storage_materialize.h"
#include "types/error.h"

namespace qv::columnar {

namespace {

template <class T>
std::vector<T> strided_gather(std::span<const T> array, std::uint64_t from, std::uint64_t to, std::uint64_t start,
                              std::int64_t step) {
  std::vector<T> out;
  if (to <= from) return out;
  out.reserve(to - from);
  const auto ustep = static_cast<std::uint64_t>(step);
  for (std::uint64_t i = from; i < to; ++i) {
    // Wrapping arithmetic: a position below zero wraps past the end and fails the check.
    out.push_back(checked_at(array, start + i * ustep));
  }
  return out;
}

template <class T>
std::vector<T> strided(std::span<const T> array, std::uint64_t start, std::int64_t step, std::uint64_t count) {
  if (count == 0) return {};
  if (step == -1) {
    if (start >= array.size()) panic_range_end(start + 1, array.size());
    if (start + 1 < count)
      QV_PANIC(fmt::format("reversed range of {} elements from {} starts before the slice", count, start));
    std::vector<T> out(count);
    const auto first = array.begin() + static_cast<std::ptrdiff_t>(start + 1 - count);
    std::reverse_copy(first, array.begin() + static_cast<std::ptrdiff_t>(start + 1), out.begin());
    return out;
  }
  if (step == 1) {
    const std::uint64_t end = checked_range_end(start, count, array.size());
    return std::vector<T>(array.begin() + static_cast<std::ptrdiff_t>(start),
                          array.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return strided_gather(array, 0, count, start, step);
}

template <class T>
std::vector<T> gather_at_offset(std::span<const T> values, std::uint64_t base, std::span<const std::uint64_t> positions) {
  std::vector<T> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    std::uint64_t idx = 0;
    if (__builtin_add_overflow(base, p, &idx)) panic_index_oob(~std::uint64_t{0}, values.size());
    out.push_back(checked_at(values, idx));
  }
  return out;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? ~std::uint64_t{0} : r;
}

// Rows of (start, length) runs over `values`; a run starting at kMissingRunStart gives
// `length` missing rows.
template <class T, class Present>
std::vector<Scalar> slice_runs_scalars(std::uint64_t rows, std::span<const PositionRun> runs,
                                       std::span<const T> values, Present present, NullKind missing) {
  detail::check_produced_rows(position_run_rows(runs), rows);
  std::vector<Scalar> out;
  out.reserve(rows);
  for (const PositionRun& run : runs) {
    if (run.start == kMissingRunStart) {
      out.insert(out.end(), run.length, Scalar::null(missing));
      continue;
    }
    const std::uint64_t end = checked_range_end(run.start, run.length, values.size());
    for (std::uint64_t i = run.start; i < end; ++i) out.push_back(present(values[i]));
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> strided_bytes(std::span<const std::uint8_t> array, std::uint64_t start,
                                        std::int64_t step, std::uint64_t count) {
  return strided(array, start, step, count);
}
std::vector<double> strided_f64(std::span<const double> array, std::uint64_t start, std::int64_t step,
                                std::uint64_t count) {
  return strided(array, start, step, count);
}
std::vector<std::int64_t> strided_i64(std::span<const std::int64_t> array, std::uint64_t start,
                                      std::int64_t step, std::uint64_t count) {
  return strided(array, start, step, count);
}
std::vector<std::uint8_t> strided_gather_bytes(std::span<const std::uint8_t> array, std::uint64_t from,
                                               std::uint64_t to, std::uint64_t start, std::int64_t step) {
  return strided_gather(array, from, to, start, step);
}
std::vector<double> strided_gather_f64(std::span<const double> array, std::uint64_t from, std::uint64_t to,
                                       std::uint64_t start, std::int64_t step) {
  return strided_gather(array, from, to, start, step);
}
std::vector<std::int64_t> strided_gather_i64(std::span<const std::int64_t> array, std::uint64_t from,
                                             std::uint64_t to, std::uint64_t start, std::int64_t step) {
  return strided_gather(array, from, to, start, step);
}

std::vector<std::uint8_t> shifted_bools(std::span<const std::uint8_t> data, std::int64_t shift, bool fill,
                                        std::uint64_t count) {
  const std::uint8_t fill_byte = fill ? 1 : 0;
  // |shift| without overflow for the smallest shift.
  const std::uint64_t k = shift >= 0 ? static_cast<std::uint64_t>(shift) : 0 - static_cast<std::uint64_t>(shift);
  if (k >= count) return std::vector<std::uint8_t>(count, fill_byte);
  std::vector<std::uint8_t> out(count, fill_byte);
  if (shift > 0) {
    if (data.size() < count - k) panic_range_end(count - k, data.size());
    std::memcpy(out.data() + k, data.data(), count - k);
  } else {
    if (data.size() < count) panic_range_end(count, data.size());
    std::memcpy(out.data(), data.data() + k, count - k);
  }
  return out;
}

std::vector<double> fill_missing_f64(std::span<const double> primary, std::span<const double> fallback,
                                     std::span<const std::uint64_t> words, std::uint64_t count) {
  if (count > primary.size()) panic_range_end(count, primary.size());
  std::vector<double> out(primary.begin(), primary.begin() + static_cast<std::ptrdiff_t>(count));
  for (std::uint64_t block = 0; block * 64 < count; ++block) {
    const std::uint64_t word = block < words.size() ? words[block] : 0;
    const std::uint64_t first = block * 64;
    const std::uint64_t end = std::min<std::uint64_t>(count, first + 64);
    for (std::uint64_t row = first; row < end; ++row) {
      const bool valid = (word >> (row - first)) & 1;
      if (!valid || std::isnan(out[row])) out[row] = checked_at(fallback, row);
    }
  }
  return out;
}

std::vector<double> gather_f64_at_offset(std::span<const double> values, std::uint64_t base,
                                         std::span<const std::uint64_t> positions) {
  return gather_at_offset(values, base, positions);
}
std::vector<std::int64_t> gather_i64_at_offset(std::span<const std::int64_t> values, std::uint64_t base,
                                               std::span<const std::uint64_t> positions) {
  return gather_at_offset(values, base, positions);
}

Utf8Parts hex_sequence_utf8(std::string_view prefix, std::uint64_t start, std::uint64_t digits,
                            std::uint64_t rows) {
  QV_CHECK(digits >= 1 && digits <= 16, "hex sequence digit count is between 1 and 16");
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint64_t width = prefix.size() + digits;
  std::uint64_t capacity = 0;
  if (__builtin_mul_overflow(rows, width, &capacity) || rows == ~std::uint64_t{0}) QV_PANIC("capacity overflow");
  char counter[16];
  for (std::uint64_t d = 0; d < digits; ++d) counter[d] = kHex[(start >> (4 * (digits - 1 - d))) & 0xF];
  std::vector<char> bytes;
  bytes.reserve(capacity);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(rows + 1);
  offsets.push_back(0);
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (r > 0) {
      // Increment in place from the last digit; a carry past the first digit wraps.
      for (std::uint64_t d = digits; d-- > 0;) {
        char& c = counter[d];
        if (c == 'f') {
          c = '0';
          continue;
        }
        c = c == '9' ? 'a' : static_cast<char>(c + 1);
        break;
      }
    }
    bytes.insert(bytes.end(), prefix.begin(), prefix.end());
    bytes.insert(bytes.end(), counter, counter + digits);
    offsets.push_back(bytes.size());
  }
  return Utf8Parts{share_vec(std::move(bytes)), share_vec(std::move(offsets))};
}

std::vector<double> weighted_column_sum(std::span<const F64ColumnSlice> columns, std::span<const double> weights,
                                        std::uint64_t rows) {
  std::vector<double> out(rows, 0.0);
  const std::size_t m = std::min(columns.size(), weights.size());
  for (std::size_t j = 0; j < m; ++j) {
    const auto buf = span_of(columns[j].buffer);
    const std::uint64_t off = columns[j].offset;
    checked_range_end(off, rows, buf.size());
    const double w = weights[j];
    const double* x = buf.data() + off;
    // Element-wise, so any vector width adds in the same order per row.
    for (std::uint64_t k = 0; k < rows; ++k) out[k] += w * x[k];
  }
  return out;
}

std::vector<Scalar> gather_values_by_positions(const Column& column, std::span<const std::uint64_t> positions) {
  const auto values = column_values(column);
  std::vector<Scalar> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) out.push_back(checked_at(values, p));
  return out;
}

// ---- typed cells ----

const std::vector<std::int64_t>& backing_typed_values(const I64Strided& b) {
  return *b.typed.get_or_init([&] { return share_vec(strided_i64(span_of(b.data), b.start, b.step, b.length)); });
}
const std::vector<double>& backing_typed_values(const F64Strided& b) {
  return *b.typed.get_or_init([&] { return share_vec(strided_f64(span_of(b.data), b.start, b.step, b.length)); });
}
const std::vector<std::uint8_t>& backing_typed_values(const BoolStrided& b) {
  return *b.typed.get_or_init([&] { return share_vec(strided_bytes(span_of(b.data), b.start, b.step, b.length)); });
}
const std::vector<std::uint8_t>& backing_typed_values(const BoolShifted& b) {
  return *b.typed.get_or_init([&] { return share_vec(shifted_bools(span_of(b.data), b.shift, b.fill, b.length)); });
}
const std::vector<double>& backing_typed_values(const F64FillMissing& b) {
  return *b.typed.get_or_init([&] {
    return share_vec(fill_missing_f64(span_of(b.primary), span_of(b.fallback), span_of(b.primary_words), b.rows));
  });
}
const std::vector<double>& backing_typed_values(const F64Gather& b) {
  return *b.typed.get_or_init(
      [&] { return share_vec(gather_f64_at_offset(span_of(b.data), b.base, span_of(b.positions))); });
}
const std::vector<double>& backing_typed_values(const F64WeightedSum& b) {
  return *b.typed.get_or_init(
      [&] { return share_vec(weighted_column_sum(span_of(b.columns), span_of(b.weights), b.rows)); });
}
const Utf8Parts& hex_sequence_parts(const Utf8HexSequence& b) {
  return b.built.get_or_init([&] {
    const auto prefix = span_of(b.prefix);
    return hex_sequence_utf8(std::string_view(prefix.data(), prefix.size()), b.start, b.digits, b.rows);
  });
}

// ---- values cells ----

namespace detail {

std::vector<Scalar> materialize_scalars(const I64SharedVecWindow& b) {
  const auto data = span_of(b.data);
  if (b.length == 0) return {};
  checked_range_end(b.offset, b.length, data.size());
  return i64_scalars(data.subspan(b.offset, b.length), I64Kind::Int64);
}
std::vector<Scalar> materialize_scalars(const I64Window& b) {
  const auto data = span_of(b.data);
  if (b.length == 0) return {};
  checked_range_end(b.offset, b.length, data.size());
  return i64_scalars(data.subspan(b.offset, b.length), b.kind);
}
std::vector<Scalar> materialize_scalars(const I64Strided& b) { return i64_scalars(backing_typed_values(b), b.kind); }

std::span<const Scalar> f64_window_values(const F64Window& b) {
  if (b.whole) {
    const auto data = span_of(b.data);
    const std::vector<Scalar>& whole = b.whole->get_or_init([&] { return f64_scalars(data); });
    if (b.length == 0) return {};
    checked_range_end(b.offset, b.length, whole.size());
    return std::span<const Scalar>(whole).subspan(b.offset, b.length);
  }
  return b.scalars.get_or_init([&]() -> std::vector<Scalar> {
    if (b.length == 0) return {};
    const auto data = span_of(b.data);
    checked_range_end(b.offset, b.length, data.size());
    return f64_scalars(data.subspan(b.offset, b.length));
  });
}

std::vector<Scalar> materialize_scalars(const F64WeightedSum& b) { return f64_scalars(backing_typed_values(b)); }
std::vector<Scalar> materialize_scalars(const F64FillMissing& b) { return f64_scalars(backing_typed_values(b)); }
std::vector<Scalar> materialize_scalars(const F64Strided& b) { return f64_scalars(backing_typed_values(b)); }
std::vector<Scalar> materialize_scalars(const F64Gather& b) { return f64_scalars(backing_typed_values(b)); }
std::vector<Scalar> materialize_scalars(const BoolShifted& b) { return bool_scalars(backing_typed_values(b)); }
std::vector<Scalar> materialize_scalars(const BoolStrided& b) { return bool_scalars(backing_typed_values(b)); }

std::vector<Scalar> materialize_scalars(const F64NullableVec& b) {
  if (b.length == 0) return {};
  const auto data = span_of(b.data);
  checked_range_end(b.offset, b.length, data.size());
  std::vector<Scalar> out;
  out.reserve(b.length);
  for (std::uint64_t k = 0; k < b.length; ++k) {
    const double v = data[b.offset + k];
    // A missing row that stores NaN stays a NaN value.
    out.push_back(validity_is_valid(b.validity, k) || std::isnan(v) ? Scalar::float64(v)
                                                                     : Scalar::null(NullKind::NaN));
  }
  return out;
}

std::vector<Scalar> materialize_scalars(const Utf8Buffer& b) {
  const auto bytes = span_of(b.bytes);
  const auto offsets = span_of(b.offsets);
  std::vector<Scalar> out;
  if (offsets.size() < 2) return out;
  out.reserve(offsets.size() - 1);
  for (std::uint64_t r = 0; r + 1 < offsets.size(); ++r) out.push_back(utf8_row(bytes, offsets, r, kContiguousUtf8));
  return out;
}

std::vector<Scalar> materialize_scalars(const Utf8HexSequence& b) {
  const Utf8Parts& parts = hex_sequence_parts(b);
  const auto bytes = span_of(parts.bytes);
  const auto offsets = span_of(parts.offsets);
  std::vector<Scalar> out;
  out.reserve(b.rows);
  for (std::uint64_t r = 0; r + 1 < offsets.size(); ++r) out.push_back(utf8_row(bytes, offsets, r, kLowerHexUtf8));
  return out;
}

std::vector<Scalar> materialize_scalars(const Utf8NullableBuffer& b) {
  const auto bytes = span_of(b.bytes);
  const auto offsets = span_of(b.offsets);
  std::vector<Scalar> out;
  if (offsets.size() < 2) return out;
  out.reserve(offsets.size() - 1);
  for (std::uint64_t r = 0; r + 1 < offsets.size(); ++r) {
    out.push_back(validity_is_valid(b.validity, r) ? utf8_row(bytes, offsets, r, kNullableUtf8)
                                                   : Scalar::null(b.null_kind));
  }
  return out;
}

std::vector<Scalar> materialize_scalars(const ScalarsTakeOrNull& b) {
  const auto source = span_of(b.source);
  const auto positions = span_of(b.positions);
  std::vector<Scalar> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions)
    out.push_back(p == kMissingPosition ? Scalar::null(b.null_kind) : checked_at(source, p));
  return out;
}

std::vector<Scalar> materialize_scalars(const ScalarsPadded& b) {
  const auto source = span_of(b.source);
  const std::uint64_t window_end = saturating_add(b.leading, b.window_len);
  const std::uint64_t rows = saturating_add(window_end, b.trailing);
  std::vector<Scalar> out;
  out.reserve(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (i < b.leading || i >= window_end) {
      out.push_back(Scalar::null(b.null_kind));
      continue;
    }
    std::uint64_t idx = 0;
    if (__builtin_add_overflow(b.source_offset, i - b.leading, &idx)) panic_index_oob(~std::uint64_t{0}, source.size());
    out.push_back(checked_at(source, idx));
  }
  return out;
}

std::vector<Scalar> materialize_scalars(const I64NullableSliceRuns& b) {
  return slice_runs_scalars<std::int64_t>(
      b.rows, span_of(b.runs), b.values, [](std::int64_t v) { return Scalar::int64(v); }, NullKind::Null);
}
std::vector<Scalar> materialize_scalars(const F64NullableSliceRuns& b) {
  return slice_runs_scalars<double>(
      b.rows, span_of(b.runs), b.values, [](double v) { return Scalar::float64(v); }, NullKind::NaN);
}
std::vector<Scalar> materialize_scalars(const RepeatedSlicesF64& b) { return f64_scalars(backing_typed_values(b)); }

std::vector<Scalar> materialize_scalars(const F64NullableRepeatValues& b) {
  const auto valid = span_of(b.valid);
  const auto counts = span_of(b.counts);
  const std::size_t n = std::min({valid.size(), counts.size(), b.values.size()});
  check_produced_rows(repeat_values_rows(counts, n), b.rows);
  std::vector<Scalar> out;
  out.reserve(b.rows);
  for (std::size_t i = 0; i < n; ++i) {
    const Scalar v = valid[i] ? Scalar::float64(b.values[i]) : Scalar::null(NullKind::NaN);
    out.insert(out.end(), counts[i], v);
  }
  return out;
}

std::vector<Scalar> materialize_scalars(const F64NullablePositionRuns& b) {
  const auto positions = span_of(b.positions);
  const auto values = span_of(b.values);
  check_produced_rows(position_run_rows(span_of(b.runs)), b.rows);
  std::vector<Scalar> out;
  out.reserve(b.rows);
  for (const PositionRun& run : span_of(b.runs)) {
    if (run.start == kMissingRunStart) {
      out.insert(out.end(), run.length, Scalar::null(NullKind::NaN));
      continue;
    }
    const std::uint64_t end = checked_range_end(run.start, run.length, positions.size());
    for (std::uint64_t j = run.start; j < end; ++j) out.push_back(Scalar::float64(checked_at(values, positions[j])));
  }
  return out;
}

std::vector<Scalar> materialize_scalars(const F64NullableGatherRepeat& b) {
  const auto positions = span_of(b.positions);
  const auto valid = span_of(b.valid);
  const auto counts = span_of(b.counts);
  const auto values = span_of(b.values);
  // The flags, counts and positions pair up to the shortest list.
  const std::uint64_t n = std::min<std::uint64_t>({valid.size(), counts.size(), positions.size()});
  check_produced_rows(repeat_values_rows(counts, n), b.rows);
  std::vector<Scalar> out;
  out.reserve(b.rows);
  for (std::uint64_t i = 0; i < n; ++i) {
    const Scalar v = valid[i] ? Scalar::float64(checked_at(values, positions[i])) : Scalar::null(NullKind::NaN);
    out.insert(out.end(), counts[i], v);
  }
  return out;
}

std::vector<Scalar> materialize_scalars(const Utf8Window& b) {
  const auto bytes = span_of(b.bytes);
  const auto offsets = span_of(b.offsets);
  std::vector<Scalar> out;
  out.reserve(b.length);
  for (std::uint64_t i = 0; i < b.length; ++i) {
    std::uint64_t row = 0;
    if (__builtin_add_overflow(b.offset, i, &row)) panic_index_oob(~std::uint64_t{0}, offsets.size());
    out.push_back(utf8_row(bytes, offsets, row, kContiguousUtf8));
  }
  return out;
}

}  // namespace detail

}  // namespace qv::columnar
