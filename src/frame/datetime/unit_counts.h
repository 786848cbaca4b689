// Counts of a time unit as nanoseconds, and the numeric columns read as such counts: the
// shared part of the datetime and timedelta conversions.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "types/number_basics.h"
#include "types/scalar.h"

namespace qv::frame {

// A whole count of `unit` nanoseconds; none outside the nanosecond range (kNaT included).
inline std::optional<std::int64_t> unit_count_to_ns(std::int64_t v, std::int64_t unit) {
  std::int64_t ns;
  if (__builtin_mul_overflow(v, unit, &ns) || ns == types::kNaT) return std::nullopt;
  return ns;
}

// Whole units exactly, the fraction rounded to the nearest nanosecond; none for a value that
// is not finite or lies outside the range.
inline std::optional<std::int64_t> unit_count_to_ns(double v, std::int64_t unit) {
  if (!std::isfinite(v)) return std::nullopt;
  const double whole = std::trunc(v);
  if (std::fabs(whole) >= types::kTwoPow63) return std::nullopt;
  std::int64_t ns;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(whole), unit, &ns)) return std::nullopt;
  const auto part = static_cast<std::int64_t>(std::llround((v - whole) * static_cast<double>(unit)));
  if (__builtin_add_overflow(ns, part, &ns) || ns == types::kNaT) return std::nullopt;
  return ns;
}

// Feeds an integer or float column to the converter (`number` per valid value, `missing` per
// missing one); false, with nothing fed, for a column of any other kind.
template <class Converter>
bool feed_number_column(const columnar::Column& column, Converter& converter) {
  const std::uint64_t rows = columnar::column_len(column);
  auto feed = [&](const auto& typed) {
    const bool all_valid = columnar::validity_all_valid(*typed.validity);
    for (std::uint64_t i = 0; i < rows; ++i) {
      if (all_valid || columnar::validity_is_valid(*typed.validity, i)) converter.number(typed.values[i]);
      else converter.missing();
    }
  };
  if (const std::optional<columnar::I64WithValidity> ints = columnar::column_i64_with_validity(column)) {
    feed(*ints);
    return true;
  }
  if (const std::optional<columnar::F64WithValidity> floats = columnar::column_f64_with_validity(column)) {
    feed(*floats);
    return true;
  }
  return false;
}

// The validity of converted nanoseconds: every value but kNaT is present.
inline columnar::ValidityMask nat_validity(const std::vector<std::int64_t>& nanos) {
  const std::uint64_t n = nanos.size();
  columnar::WordVec words(columnar::word_count_for(n), 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (nanos[i] != types::kNaT) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  return columnar::validity_from_words(std::move(words), n);
}

}  // namespace qv::frame
