#include "columnar/gather/typed_concat.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "columnar/storage/column_build.h"
#include "types/error.h"

namespace qv::columnar {

using types::DTypeKind;

namespace {

// Rows with a clear bit or a NaN value become missing and hold 0.0.
void normalise_f64_missing(std::span<double> values, std::span<std::uint64_t> words) {
  const std::uint64_t n = values.size();
  for (std::uint64_t w = 0; w < words.size(); ++w) {
    const std::uint64_t base = w * 64;
    const std::uint64_t end = n - base > 64 ? base + 64 : n;
    std::uint64_t not_nan = 0;
    for (std::uint64_t i = base; i < end; ++i) not_nan |= static_cast<std::uint64_t>(values[i] == values[i]) << (i - base);
    const std::uint64_t keep = words[w] & not_nan;
    words[w] = keep;
    if (keep == low_bits_mask(end - base)) continue;
    for (std::uint64_t i = base; i < end; ++i) {
      if (!((keep >> (i - base)) & 1)) values[i] = 0.0;
    }
  }
}

std::optional<std::uint64_t> total_rows(std::span<const Column* const> columns) {
  std::uint64_t total = 0;
  for (const Column* c : columns) {
    QV_CHECK(c != nullptr, "concatenated columns are present");
    if (__builtin_add_overflow(total, column_len(*c), &total)) return std::nullopt;
  }
  return total;
}

std::optional<Column> concat_f64(std::span<const Column* const> columns, std::uint64_t total) {
  auto parts = column_f64_with_validity_list(columns);
  if (!parts) return std::nullopt;
  std::vector<double> values;
  values.reserve(total);
  WordVec words(word_count_for(total), 0);
  std::uint64_t offset = 0;
  for (std::size_t k = 0; k < parts->size(); ++k) {
    const F64WithValidity& part = (*parts)[k];
    // A view whose length differs from its column's row count cannot be placed.
    if (part.values.size() != column_len(*columns[k])) return std::nullopt;
    values.insert(values.end(), part.values.begin(), part.values.end());
    validity_or_into_words(*part.validity, words, offset);
    offset += part.values.size();
  }
  normalise_f64_missing(values, words);
  return column_from_f64_vec_with_validity(std::move(values), validity_from_words(std::move(words), total));
}

std::optional<Column> concat_datetime(std::span<const Column* const> columns, std::uint64_t total) {
  const types::DType& dtype = columns.front()->dtype();
  std::vector<std::int64_t> values;
  values.reserve(total);
  WordVec words(word_count_for(total), 0);
  std::uint64_t offset = 0;
  for (const Column* c : columns) {
    // Same variant and the same zone name byte for byte (or no zone on both).
    if (!(c->dtype() == dtype)) return std::nullopt;
    const auto nanos = column_datetime_i64_slice(*c);
    if (!nanos || nanos->size() != column_len(*c)) return std::nullopt;
    values.insert(values.end(), nanos->begin(), nanos->end());
    validity_or_into_words(c->validity(), words, offset);
    offset += nanos->size();
  }
  ColumnParts parts =
      column_from_datetime_vec_with_validity(std::move(values), validity_from_words(std::move(words), total))
          .into_parts();
  parts.dtype = dtype;
  return Column(std::move(parts));
}

}  // namespace

std::optional<std::vector<F64WithValidity>> column_f64_with_validity_list(std::span<const Column* const> columns) {
  std::vector<F64WithValidity> out;
  out.reserve(columns.size());
  for (const Column* c : columns) {
    QV_CHECK(c != nullptr, "concatenated columns are present");
    auto view = column_f64_with_validity(*c);
    if (!view) return std::nullopt;
    out.push_back(*view);
  }
  return out;
}

std::optional<Column> column_concat(std::span<const Column* const> columns) {
  if (columns.empty()) return std::nullopt;
  const auto total = total_rows(columns);
  if (!total) return std::nullopt;
  switch (columns.front()->dtype().kind()) {
    case DTypeKind::Float64:
      return concat_f64(columns, *total);
    case DTypeKind::Datetime64:
      return concat_datetime(columns, *total);
    default:
      return std::nullopt;
  }
}

}  // namespace qv::columnar
