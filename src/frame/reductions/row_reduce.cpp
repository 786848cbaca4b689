#include "frame/reductions/row_reduce.h"

#include <cmath>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "index/index.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace row_reduce_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

// A bounds check that turns a short column into a broken invariant, not a wild read.
inline void check_view_len(std::uint64_t len, std::uint64_t rows) {
  if (len < rows) QV_PANIC("row index in bounds of the column");
}

}  // namespace row_reduce_local
}  // namespace

using namespace row_reduce_local;

std::optional<std::vector<MaskedF64Column>> masked_tier_columns(std::span<const Column* const> listed) {
  if (listed.empty()) return std::nullopt;
  for (const Column* c : listed)
    if (c->dtype().kind() != types::DTypeKind::Float64) return std::nullopt;
  return float_columns_with_validity(listed);
}

std::vector<const Column*> frame_numeric_columns(const DataFrame& frame) {
  std::vector<const Column*> out;
  const std::uint64_t ncols = column_store_len(frame.store);
  for (std::uint64_t j = 0; j < ncols; ++j) {
    const Column* c = frame_column_at(frame, j);
    if (c != nullptr && types::is_numeric_kind(c->dtype().kind())) out.push_back(c);
  }
  return out;
}

std::optional<std::vector<std::span<const std::int64_t>>> dense_i64_columns(std::span<const Column* const> listed) {
  std::vector<std::span<const std::int64_t>> out;
  out.reserve(listed.size());
  for (const Column* c : listed) {
    auto s = columnar::column_i64_slice(*c);
    if (!s) return std::nullopt;
    out.push_back(*s);
  }
  return out;
}

std::vector<std::span<const double>> collect_dense_f64_columns(std::span<const Column* const> listed,
                                                               std::span<const std::uint8_t> flags,
                                                               std::span<const std::vector<double>> owned) {
  if (flags.size() != listed.size()) QV_PANIC("one kind flag per listed column");
  std::vector<std::span<const double>> views;
  views.reserve(listed.size());
  std::size_t next_owned = 0;
  for (std::size_t k = 0; k < listed.size(); ++k) {
    if (flags[k] == kDenseConvertedI64) {
      if (next_owned >= owned.size()) QV_PANIC("one owned vec per Int64 column");
      views.emplace_back(owned[next_owned++]);
    } else {
      auto s = columnar::column_f64_slice(*listed[k]);
      if (!s) QV_PANIC("Float64 column checked all-valid above");
      views.push_back(*s);
    }
  }
  return views;
}

std::optional<DenseF64Columns> classify_dense_f64_columns(std::span<const Column* const> listed) {
  if (listed.empty()) return std::nullopt;
  DenseF64Columns out;
  out.flags.reserve(listed.size());
  for (const Column* c : listed) {
    const DTypeKind kind = c->dtype().kind();
    if (kind == DTypeKind::Float64 && columnar::column_f64_slice(*c)) {
      out.flags.push_back(kDenseOwnF64);
    } else if (kind == DTypeKind::Int64) {
      auto s = columnar::column_i64_slice(*c);
      if (!s) return std::nullopt;
      std::vector<double> converted(s->size());
      for (std::size_t i = 0; i < s->size(); ++i) converted[i] = static_cast<double>((*s)[i]);
      out.owned.push_back(std::move(converted));
      out.flags.push_back(kDenseConvertedI64);
      out.any_int64 = true;
    } else {
      return std::nullopt;
    }
  }
  out.views = collect_dense_f64_columns(listed, out.flags, out.owned);
  return out;
}

std::optional<std::vector<MaskedF64Column>> float_columns_with_validity(std::span<const Column* const> listed) {
  std::vector<MaskedF64Column> out;
  out.reserve(listed.size());
  for (const Column* c : listed) {
    auto v = columnar::column_f64_with_validity(*c);
    if (!v || v->validity == nullptr) return std::nullopt;
    out.push_back(MaskedF64Column{v->values, v->validity});
  }
  return out;
}

std::optional<double> cell_as_number(std::uint64_t row, const Column& column) {
  const auto values = columnar::column_values(column);
  if (row >= values.size()) QV_PANIC("row index in bounds of the column");
  const Scalar& v = values[row];
  if (v.is_missing()) return std::nullopt;
  return types::scalar_to_number(v);
}

void row_numeric_values(std::span<const Column* const> listed, std::uint64_t row, std::vector<double>& out) {
  out.clear();
  for (const Column* c : listed) {
    if (auto x = cell_as_number(row, *c)) out.push_back(*x);
  }
}

Series row_result_series(const DataFrame& frame, Column values) {
  return series_new_named_str("", index::index_clone(frame.index), std::move(values));
}

Series frame_reduce_rows_generic(const DataFrame& frame, std::span<const Column* const> listed,
                                 const RowReducer& reducer, const types::Scalar& empty_row) {
  const std::uint64_t nrows = index::index_len(frame.index);
  std::vector<Scalar> output;
  output.reserve(nrows);
  std::vector<double> row;
  row.reserve(listed.size());
  auto emit = [&] { output.push_back(row.empty() ? empty_row : reducer(std::span<const double>(row))); };

  if (auto dense = classify_dense_f64_columns(listed); dense && dense->any_int64) {
    for (const auto& v : dense->views) check_view_len(v.size(), nrows);
    for (std::uint64_t r = 0; r < nrows; ++r) {
      row.clear();
      for (const auto& v : dense->views) {
        const double x = v[r];
        if (!std::isnan(x)) row.push_back(x);
      }
      emit();
    }
  } else if (auto masked = masked_tier_columns(listed)) {
    for (const auto& m : *masked) check_view_len(m.values.size(), nrows);
    for (std::uint64_t r = 0; r < nrows; ++r) {
      row.clear();
      for (const auto& m : *masked) {
        if (!columnar::validity_is_valid(*m.validity, r)) continue;
        const double x = m.values[r];
        if (!std::isnan(x)) row.push_back(x);
      }
      emit();
    }
  } else {
    // Each column's Scalars are taken once, not once per cell.
    std::vector<std::span<const Scalar>> cells;
    cells.reserve(listed.size());
    for (const Column* c : listed) {
      cells.push_back(columnar::column_values(*c));
      check_view_len(cells.back().size(), nrows);
    }
    for (std::uint64_t r = 0; r < nrows; ++r) {
      row.clear();
      for (const auto& col : cells) {
        const Scalar& v = col[r];
        if (v.is_missing()) continue;
        if (auto x = types::scalar_to_number(v)) row.push_back(*x);
      }
      emit();
    }
  }
  return row_result_series(frame, columnar::column_from_scalars(std::move(output)));
}

bool frame_all_timedelta(const DataFrame& frame) {
  const std::uint64_t ncols = column_store_len(frame.store);
  if (ncols == 0) return false;
  for (std::uint64_t j = 0; j < ncols; ++j) {
    const Column* c = frame_column_at(frame, j);
    if (c == nullptr) QV_PANIC("column in bounds");
    if (c->dtype().kind() != DTypeKind::Timedelta64) return false;
  }
  return true;
}

DurationColumns frame_duration_columns(const DataFrame& frame) {
  DurationColumns out;
  const std::uint64_t ncols = column_store_len(frame.store);
  const std::uint64_t nrows = index::index_len(frame.index);
  // Owned vectors first, so the views taken after never move.
  std::vector<std::optional<std::span<const std::int64_t>>> lent(ncols);
  for (std::uint64_t j = 0; j < ncols; ++j) {
    const Column* c = frame_column_at(frame, j);
    if (c == nullptr) QV_PANIC("column in bounds");
    if (auto s = columnar::column_timedelta_i64_slice(*c); s && !columnar::column_has_nulls(*c)) {
      check_view_len(s->size(), nrows);
      lent[j] = *s;
      continue;
    }
    const auto values = columnar::column_values(*c);
    check_view_len(values.size(), nrows);
    std::vector<std::int64_t> ns(nrows, types::kNaT);
    for (std::uint64_t r = 0; r < nrows; ++r) {
      const Scalar& v = values[r];
      if (v.is(ScalarTag::Timedelta64)) ns[r] = v.as_timedelta_ns();
    }
    out.owned.push_back(std::move(ns));
  }
  std::size_t next_owned = 0;
  for (std::uint64_t j = 0; j < ncols; ++j) {
    if (lent[j]) {
      out.views.push_back(*lent[j]);
    } else {
      out.views.emplace_back(out.owned[next_owned++]);
    }
  }
  return out;
}

}  // namespace qv::frame
