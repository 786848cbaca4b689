#include "frame/reductions/describe.h"

#include <absl/container/flat_hash_map.h>

#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

#include "columnar/cast/cast.h"
#include "columnar/compare/column_stats.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/reductions/order_stats.h"
#include "frame/reductions/percentiles.h"
#include "frame/select/column_take.h"
#include "index/index_edit.h"
#include "types/error.h"
#include "types/moments.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace describe_local {

using columnar::WordVec;
using types::DTypeKind;
using types::Moments;
using types::NullKind;
using types::NumericSource;
using types::Scalar;
using types::ScalarTag;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kNegZeroBits = 0x8000000000000000;

bool is_plain_number(const types::DType& d) { return d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64); }

bool is_describe_numeric(const types::DType& d) {
  return is_plain_number(d) || d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Float64Nullable);
}

const Column& column_in_bounds(const DataFrame& sub, std::uint64_t position) {
  const Column* column = frame_column_at(sub, position);
  if (!column) QV_PANIC("column in bounds");
  return *column;
}

bool word_bit(const WordVec& words, std::uint64_t row) { return (words[row >> 6] >> (row & 63)) & 1; }

// The present values as floats in row order, from the first typed source that applies.
std::vector<double> present_values(const Column& column) {
  std::vector<double> out;
  if (auto chunks = columnar::column_f64_chunk_slices(column)) {
    for (const std::span<const double> c : *chunks)
      for (const double x : c)
        if (!std::isnan(x)) out.push_back(x);
    return out;
  }
  if (auto fv = columnar::column_f64_with_validity(column)) {
    out.reserve(fv->values.size());
    if (columnar::validity_all_valid(*fv->validity)) {
      for (const double x : fv->values)
        if (!std::isnan(x)) out.push_back(x);
      return out;
    }
    const WordVec words = columnar::validity_to_bitmap(*fv->validity);
    for (std::uint64_t r = 0; r < fv->values.size(); ++r)
      if (word_bit(words, r) && !std::isnan(fv->values[r])) out.push_back(fv->values[r]);
    return out;
  }
  if (auto chunks = columnar::column_i64_chunk_slices(column)) {
    for (const std::span<const std::int64_t> c : *chunks)
      for (const std::int64_t x : c) out.push_back(static_cast<double>(x));
    return out;
  }
  if (auto iv = columnar::column_i64_slice(column)) {
    out.reserve(iv->size());
    for (const std::int64_t x : *iv) out.push_back(static_cast<double>(x));
    return out;
  }
  if (auto iv = columnar::column_i64_with_validity(column)) {
    out.reserve(iv->values.size());
    const WordVec words = columnar::validity_to_bitmap(*iv->validity);
    for (std::uint64_t r = 0; r < iv->values.size(); ++r)
      if (word_bit(words, r)) out.push_back(static_cast<double>(iv->values[r]));
    return out;
  }
  return collect_scalar_numbers(columnar::column_values(column));
}

struct MeanVar {
  double mean;
  double var;
};

// Sum from -0.0 and squared deviations, both in row order.
MeanVar in_order_mean_var(std::span<const double> values) {
  const auto n = static_cast<double>(values.size());
  double sum = -0.0;
  for (const double x : values) sum = sum + x;
  const double mean = sum / n;
  if (values.size() == 1) return {mean, kNaN};
  double m2 = -0.0;
  for (const double x : values) {
    const double d = x - mean;
    m2 = m2 + d * d;
  }
  return {mean, m2 / (n - 1.0)};
}

bool any_negative_zero(std::span<const double> values) {
  for (const double x : values)
    if (std::bit_cast<std::uint64_t>(x) == kNegZeroBits) return true;
  return false;
}

std::vector<Scalar> as_scalars(std::span<const double> stats) {
  std::vector<Scalar> out;
  out.reserve(stats.size());
  for (const double x : stats) out.push_back(Scalar::float64(x));
  return out;
}

std::pair<double, double> answer(const Moments& m) {
  const double var = m.count <= 1 ? kNaN : types::moments_var(m, 1);
  return {types::moments_mean(m), var};
}

// Bool, nullable and untyped backings, read through their Scalars; none when a value is
// neither a number nor missing.
std::optional<std::pair<double, double>> scalar_walk_mean_var(const Column& column) {
  std::optional<std::pair<double, double>> out;
  if (!columnar::with_column_scalar_moments(column, [&](const types::Moments& m) { out = answer(m); })) {
    return std::nullopt;
  }
  return out;
}

Column summary_cells(std::int64_t present, std::uint64_t unique, std::optional<Scalar> top, std::int64_t freq) {
  std::vector<Scalar> cells;
  cells.reserve(4);
  cells.push_back(Scalar::int64(present));
  cells.push_back(Scalar::int64(static_cast<std::int64_t>(unique)));
  cells.push_back(top ? std::move(*top) : Scalar::null(NullKind::NaN));
  cells.push_back(Scalar::int64(freq));
  return columnar::column_object_from_scalars(std::move(cells));
}

// One pass over rows 0..n with a map from each distinct key to its record (first row,
// count), records in order of first appearance; a record replaces the best only with a
// strictly greater count, so among equally frequent values the first seen is top.
template <class Key, class Hash = absl::Hash<Key>, class Present, class KeyOf, class Make>
Column summarise(std::uint64_t n, const Present& present, const KeyOf& key_of, const Make& make) {
  struct Record {
    std::uint64_t first_row;
    std::int64_t count;
  };
  std::vector<Record> records;
  absl::flat_hash_map<Key, std::uint64_t, Hash> seen;
  std::int64_t count = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (!present(r)) continue;
    ++count;
    auto [it, inserted] = seen.try_emplace(key_of(r), records.size());
    if (inserted) {
      records.push_back({r, 1});
    } else {
      ++records[it->second].count;
    }
  }
  const Record* best = nullptr;
  for (const Record& rec : records)
    if (!best || rec.count > best->count) best = &rec;
  if (!best) return summary_cells(count, 0, std::nullopt, 0);
  return summary_cells(count, records.size(), make(best->first_row), best->count);
}

// Present rows of a mask: every row when all are valid.
struct PresentRows {
  WordVec words;
  bool all = true;
  explicit PresentRows(const columnar::ValidityMask& mask) : all(columnar::validity_all_valid(mask)) {
    if (!all) words = columnar::validity_to_bitmap(mask);
  }
  bool operator()(std::uint64_t r) const { return all || word_bit(words, r); }
};

// Equal floats share a key with -0.0 read as 0.0; the record keeps the first sign seen.
std::uint64_t float_key(double x) { return std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x); }

// Typed storage is summarised in place; other columns through their Scalars, equal by
// kind and payload (the integer 1 and the float 1.0 are two values).
Column summary_column(const Column& column) {
  const types::DType& d = column.dtype();
  if (d.is(DTypeKind::Utf8)) {
    if (auto view = columnar::column_utf8_view(column); view && view->rows() == column.validity().len()) {
      const PresentRows present(column.validity());
      const auto text = [&](std::uint64_t r) {
        return std::string_view(view->bytes.data() + view->offsets[r], view->offsets[r + 1] - view->offsets[r]);
      };
      return summarise<std::string_view>(view->rows(), present, text,
                                         [&](std::uint64_t r) { return Scalar::utf8(std::string(text(r))); });
    }
  } else if (d.is(DTypeKind::Int64)) {
    if (auto iv = columnar::column_i64_with_validity(column)) {
      const PresentRows present(*iv->validity);
      const std::span<const std::int64_t> v = iv->values;
      return summarise<std::int64_t>(
          v.size(), present, [&](std::uint64_t r) { return v[r]; },
          [&](std::uint64_t r) { return Scalar::int64(v[r]); });
    }
  } else if (d.is(DTypeKind::Float64)) {
    if (auto fv = columnar::column_f64_with_validity(column)) {
      const PresentRows valid(*fv->validity);
      const std::span<const double> v = fv->values;
      return summarise<std::uint64_t>(
          v.size(), [&](std::uint64_t r) { return valid(r) && !std::isnan(v[r]); },
          [&](std::uint64_t r) { return float_key(v[r]); }, [&](std::uint64_t r) { return Scalar::float64(v[r]); });
    }
  }
  const std::span<const Scalar> values = columnar::column_values(column);
  return summarise<types::ScalarKey, types::ScalarKeyHash>(
      values.size(), [&](std::uint64_t r) { return !values[r].is_missing(); },
      [&](std::uint64_t r) { return types::scalar_key(values[r]); }, [&](std::uint64_t r) { return values[r]; });
}

std::vector<std::uint64_t> numeric_positions(const DataFrame& frame) {
  std::vector<std::uint64_t> positions;
  const std::uint64_t ncols = column_labels_len(frame.columns);
  for (std::uint64_t j = 0; j < ncols; ++j)
    if (is_describe_numeric(column_in_bounds(frame, j).dtype())) positions.push_back(j);
  return positions;
}

template <class PerColumn>
DataFrame describe_columns(const DataFrame& frame, index::Index rows, const PerColumn& per_column) {
  const std::vector<std::uint64_t> positions = numeric_positions(frame);
  const DataFrame sub = frame_take_columns(frame, positions);
  const std::uint64_t ncols = positions.size();
  const std::uint64_t nrows = frame_row_count(sub);
  std::vector<Column> statistics = columnar::par_map_columns(
      ncols, nrows, [&](std::uint64_t j) { return per_column(sub, j); }, columnar::column_fan_out::kByPosition);
  return frame_from_stat_columns(sub, std::move(rows), std::move(statistics));
}

}  // namespace describe_local
}  // namespace

using namespace describe_local;

std::vector<double> collect_scalar_numbers(std::span<const types::Scalar> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (const types::Scalar& v : values) {
    if (v.is_missing()) continue;
    if (auto x = types::scalar_to_number(v)) out.push_back(*x);
  }
  return out;
}

std::optional<std::pair<double, double>> column_mean_var_fast(const Column& column) {
  const types::DType& d = column.dtype();
  if (d.is(DTypeKind::Int64)) {
    if (auto chunks = columnar::column_i64_chunk_slices(column))
      return answer(types::moments_accumulate(NumericSource::i64_chunks(*chunks), nullptr, 0, false));
    if (auto v = columnar::column_i64_slice(column))
      return answer(types::moments_accumulate(NumericSource::i64_slice(*v), nullptr, 0, false));
    if (auto iv = columnar::column_i64_with_validity(column)) {
      const WordVec words = columnar::validity_to_bitmap(*iv->validity);
      return answer(types::moments_accumulate(NumericSource::i64_slice(iv->values), words.data(), words.size(), false));
    }
    return scalar_walk_mean_var(column);
  }
  if (d.is(DTypeKind::Float64)) {
    if (auto chunks = columnar::column_f64_chunk_slices(column))
      return answer(types::moments_accumulate_dense(NumericSource::f64_chunks(*chunks)));
    if (auto v = columnar::column_f64_slice(column))
      return answer(types::moments_accumulate_dense(NumericSource::f64_slice(*v)));
    if (auto fv = columnar::column_f64_with_validity(column)) {
      // The dense accumulator skips NaN itself, so missing rows that hold NaN need no bitmap.
      if (columnar::missing_rows_all_nan(fv->values, *fv->validity))
        return answer(types::moments_accumulate_dense(NumericSource::f64_slice(fv->values)));
      const WordVec words = columnar::valid_non_nan_words(fv->values, *fv->validity);
      return answer(types::moments_accumulate(NumericSource::f64_slice(fv->values), words.data(), words.size(), false));
    }
    return scalar_walk_mean_var(column);
  }
  if (d.is(DTypeKind::Bool) || types::dtype_is_nullable(d)) return scalar_walk_mean_var(column);
  return std::nullopt;
}

Column stat_column_from_scalars(const Column& source, std::vector<types::Scalar> statistics) {
  Column built = columnar::column_from_scalars(std::move(statistics));
  if (types::dtype_is_nullable(source.dtype()))
    return columnar::column_astype(built, types::DType(DTypeKind::Float64Nullable));
  return built;
}

DataFrame frame_from_stat_columns(const DataFrame& sub, index::Index rows, std::vector<Column> statistics) {
  EagerParts parts = column_store_from_iter(frame_column_names_owned(sub), std::move(statistics));
  DataFrame out =
      frame_from_store_with_labels(std::move(rows), std::nullopt, column_store_from_parts(std::move(parts)),
                                   column_labels_clone(sub.columns), copy_multiindex(sub.column_multiindex));
  out.allows_duplicate_labels = sub.allows_duplicate_labels;
  return out;
}

Column describe_column_default(const DataFrame& sub, std::uint64_t position) {
  const Column& column = column_in_bounds(sub, position);
  std::vector<double> values = present_values(column);
  const std::uint64_t n = values.size();
  if (n == 0) {
    const double none[] = {0.0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    return stat_column_from_scalars(column, as_scalars(none));
  }
  double mean, var;
  if (auto fast = column_mean_var_fast(column)) {
    std::tie(mean, var) = *fast;
  } else {
    const MeanVar mv = in_order_mean_var(values);
    mean = mv.mean;
    var = mv.var;
  }
  double lo, q1, q2, q3, hi;
  if (any_negative_zero(values)) {
    sort_f64_ascending(values);
    lo = values.front();
    hi = values.back();
    q1 = sorted_quantile_f64(values, 0.25);
    q2 = sorted_quantile_f64(values, 0.5);
    q3 = sorted_quantile_f64(values, 0.75);
  } else {
    lo = std::numeric_limits<double>::infinity();
    hi = -std::numeric_limits<double>::infinity();
    for (const double x : values) {
      if (x < lo) lo = x;
      if (x > hi) hi = x;
    }
    q1 = select_quantile_f64(values, 0.25);
    q2 = select_quantile_f64(values, 0.5);
    q3 = select_quantile_f64(values, 0.75);
  }
  const double stats[] = {static_cast<double>(n), mean, std::sqrt(var), lo, q1, q2, q3, hi};
  return stat_column_from_scalars(column, as_scalars(stats));
}

Column describe_column_percentiles(const DataFrame& sub, std::uint64_t position, std::span<const double> percentiles,
                                   std::uint64_t rows) {
  const Column& column = column_in_bounds(sub, position);
  // The same numbers in the same order as the column's Scalars give, read from typed storage.
  std::vector<double> values = present_values(column);
  const std::uint64_t n = values.size();
  std::vector<double> stats;
  stats.reserve(rows);
  if (n == 0) {
    stats.push_back(0.0);
    while (stats.size() < rows) stats.push_back(kNaN);
    return stat_column_from_scalars(column, as_scalars(stats));
  }
  const MeanVar mv = in_order_mean_var(values);
  sort_f64_ascending(values);
  stats.push_back(static_cast<double>(n));
  stats.push_back(mv.mean);
  stats.push_back(std::sqrt(mv.var));
  stats.push_back(values.front());
  for (const double p : percentiles) stats.push_back(sorted_quantile_f64(values, p));
  stats.push_back(values.back());
  return stat_column_from_scalars(column, as_scalars(stats));
}

DataFrame describe_numeric_default(const DataFrame& frame) {
  index::Index rows = index::index_from_strings({"count", "mean", "std", "min", "25%", "50%", "75%", "max"});
  return describe_columns(frame, std::move(rows), [](const DataFrame& sub, std::uint64_t j) {
    return describe_column_default(sub, j);
  });
}

DataFrame describe_numeric_percentiles(const DataFrame& frame, std::span<const double> percentiles) {
  const std::vector<double> checked = check_percentiles({percentiles.begin(), percentiles.end()});
  std::vector<std::string> labels{"count", "mean", "std", "min"};
  for (const double p : checked) labels.push_back(percentile_label(p));
  labels.emplace_back("max");
  const std::uint64_t nrows = labels.size();
  index::Index rows = index::index_from_strings(std::move(labels));
  return describe_columns(frame, std::move(rows), [&checked, nrows](const DataFrame& sub, std::uint64_t j) {
    return describe_column_percentiles(sub, j, checked, nrows);
  });
}

bool dtype_matches_selector(const types::DType& dtype, std::string_view name) {
  if (name == "all") return true;
  if (name == "int" || name == "int64") return dtype.is(DTypeKind::Int64);
  if (name == "float" || name == "float64") return dtype.is(DTypeKind::Float64);
  if (name == "number" || name == "numeric") return is_plain_number(dtype);
  if (name == "bool" || name == "boolean") return dtype.is(DTypeKind::Bool);
  if (name == "object" || name == "string" || name == "str") return dtype.is(DTypeKind::Utf8);
  if (name == "category" || name == "categorical") return dtype.is(DTypeKind::Categorical);
  return false;
}

bool dtype_selected(std::span<const std::string> include, std::span<const std::string> exclude,
                    const types::DType& dtype) {
  bool chosen = include.empty() ? is_plain_number(dtype) : false;
  for (const std::string& name : include) chosen = chosen || dtype_matches_selector(dtype, name);
  for (const std::string& name : exclude)
    if (dtype_matches_selector(dtype, name)) return false;
  return chosen;
}

std::vector<std::uint64_t> selected_column_positions(const DataFrame& frame, std::span<const std::string> include,
                                                     std::span<const std::string> exclude) {
  std::vector<std::uint64_t> positions;
  const std::uint64_t ncols = column_labels_len(frame.columns);
  for (std::uint64_t j = 0; j < ncols; ++j)
    if (dtype_selected(include, exclude, column_in_bounds(frame, j).dtype())) positions.push_back(j);
  return positions;
}

NameList selected_column_names(const DataFrame& frame, std::span<const std::string> include,
                               std::span<const std::string> exclude) {
  NameList names;
  for (const std::uint64_t j : selected_column_positions(frame, include, exclude)) {
    auto name = column_name_at(frame, j);
    if (!name) QV_PANIC("column in bounds");
    names.push_back(std::move(*name));
  }
  return names;
}

DataFrame describe_selected_columns(const DataFrame& frame, std::span<const std::string> include,
                                    std::span<const std::string> exclude) {
  // By position, so each of several columns sharing a name is read as itself.
  const std::vector<std::uint64_t> positions = selected_column_positions(frame, include, exclude);
  bool all_plain = true;
  for (const std::uint64_t j : positions) {
    if (!is_plain_number(column_in_bounds(frame, j).dtype())) {
      all_plain = false;
      break;
    }
  }
  if (all_plain) return describe_numeric_default(frame_take_columns(frame, positions));
  std::vector<std::pair<std::string, Column>> pairs;
  NameList names;
  pairs.reserve(positions.size());
  for (const std::uint64_t j : positions) {
    auto name = column_name_at(frame, j);
    if (!name) QV_PANIC("column in bounds");
    names.push_back(*name);
    pairs.emplace_back(std::move(*name), summary_column(column_in_bounds(frame, j)));
  }
  index::Index rows = index::index_from_strings({"count", "unique", "top", "freq"});
  return frame_from_store(std::move(rows), std::nullopt, column_store_from_pairs(std::move(pairs)), std::move(names),
                          std::nullopt);
}

}  // namespace qv::frame
