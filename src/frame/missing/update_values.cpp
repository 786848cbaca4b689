#include "frame/missing/update_values.h"

#include <absl/container/flat_hash_map.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/alignment.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "index/index_meta.h"

namespace qv::frame {

using columnar::Column;
using columnar::OptPosition;
using types::DTypeKind;
using types::Scalar;

Column keep_string_flag(Column built, const Column& self) {
  if (self.utf8_flag() && built.dtype().is(DTypeKind::Utf8) && !built.utf8_flag())
    return columnar::column_with_utf8_flag(std::move(built));
  return built;
}

namespace {
namespace update_values_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using LastPositions = absl::flat_hash_map<types::IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq>;

// Each label of the index to its last row: a label other repeats supplies its last value.
LastPositions last_positions(const Index& index) {
  LastPositions map;
  const auto labels = index::index_values_slice(index);
  map.reserve(labels.size());
  for (std::uint64_t i = 0; i < labels.size(); ++i) map.insert_or_assign(labels[i], i);
  return map;
}

// Other's row for each of self's rows: the same position for equal indexes, else by label.
std::vector<OptPosition> update_rows(const Index& self, const Index& other, bool same) {
  const std::uint64_t n = index::index_len(self);
  std::vector<OptPosition> rows(n);
  if (same) {
    for (std::uint64_t i = 0; i < n; ++i) rows[i] = i;
    return rows;
  }
  const LastPositions map = last_positions(other);
  const auto labels = index::index_values_slice(self);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (auto it = map.find(labels[i]); it != map.end()) rows[i] = it->second;
  }
  return rows;
}

bool plain_f64(const Column& c) { return columnar::column_f64_with_validity(c).has_value(); }

// Both plain Float64 on the same rows: other's value where valid and not NaN.
Column update_f64(const Column& self, const Column& other) {
  const auto x = *columnar::column_f64_with_validity(self);
  const auto y = *columnar::column_f64_with_validity(other);
  const std::uint64_t n = x.values.size();
  const bool xv = columnar::validity_all_valid(*x.validity);
  const bool yv = columnar::validity_all_valid(*y.validity);
  std::vector<double> out(n);
  bool any_nan = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double o = y.values[i];
    if ((yv || columnar::validity_is_valid(*y.validity, i)) && !std::isnan(o)) {
      out[i] = o;
    } else {
      out[i] = (xv || columnar::validity_is_valid(*x.validity, i)) ? x.values[i] : kNaN;
    }
    any_nan |= std::isnan(out[i]);
  }
  return columnar::column_from_f64_vec_hinted(std::move(out), any_nan);
}

// Scalar rule: other's present value at the matched row, else self's.
Column update_general(const Column& self, const Column& other, std::span<const OptPosition> rows) {
  const auto sv = columnar::column_values(self);
  const auto ov = columnar::column_values(other);
  std::vector<Scalar> values;
  values.reserve(sv.size());
  for (std::uint64_t i = 0; i < sv.size(); ++i) {
    const OptPosition r = i < rows.size() ? rows[i] : OptPosition{};
    if (r && *r < ov.size() && !ov[*r].is_missing()) {
      values.push_back(ov[*r]);
    } else {
      values.push_back(sv[i]);
    }
  }
  return keep_string_flag(columnar::column_from_scalars(std::move(values)), self);
}

std::vector<OptPosition> opt_positions(const index::PositionVec& v) {
  std::vector<OptPosition> out(v.size());
  for (std::uint64_t i = 0; i < v.size(); ++i)
    if (v[i] >= 0) out[i] = static_cast<std::uint64_t>(v[i]);
  return out;
}

// Self's float where valid and not NaN, else other's float (other has no missing row).
template <class T>
Column first_of_floats(const columnar::F64WithValidity& x, std::span<const T> y) {
  const bool xv = columnar::validity_all_valid(*x.validity);
  std::vector<double> out(x.values.size());
  bool any_nan = false;
  for (std::uint64_t i = 0; i < out.size(); ++i) {
    const double v = x.values[i];
    out[i] = ((xv || columnar::validity_is_valid(*x.validity, i)) && !std::isnan(v)) ? v : static_cast<double>(y[i]);
    any_nan |= std::isnan(out[i]);
  }
  return columnar::column_from_f64_vec_hinted(std::move(out), any_nan);
}

// The typed paths of equal, unique indexes; none when no path applies.
std::optional<Column> combine_first_typed(const Column& a, const Column& b) {
  if (columnar::column_len(a) != columnar::column_len(b) || columnar::column_has_nulls(b)) return std::nullopt;
  const bool a_f64 = a.dtype().is(DTypeKind::Float64);
  const bool a_i64 = a.dtype().is(DTypeKind::Int64);
  if (b.dtype().is(DTypeKind::Float64)) {
    auto y = columnar::column_f64_slice(b);
    if (!y) return std::nullopt;
    if (a_f64) {
      if (auto x = columnar::column_f64_with_validity(a)) return first_of_floats<double>(*x, *y);
    }
    if (a_i64) {
      if (auto x = columnar::column_i64_with_validity(a)) {
        const bool xv = columnar::validity_all_valid(*x->validity);
        std::vector<double> out(x->values.size());
        for (std::uint64_t i = 0; i < out.size(); ++i)
          out[i] = (xv || columnar::validity_is_valid(*x->validity, i)) ? static_cast<double>(x->values[i]) : (*y)[i];
        return columnar::column_from_f64_vec_nan_scan(std::move(out));
      }
    }
    return std::nullopt;
  }
  if (b.dtype().is(DTypeKind::Int64) && a_i64) {
    auto y = columnar::column_i64_slice(b);
    auto x = columnar::column_i64_with_validity(a);
    if (!x || !y) return std::nullopt;
    const bool xv = columnar::validity_all_valid(*x->validity);
    std::vector<std::int64_t> out(x->values.size());
    for (std::uint64_t i = 0; i < out.size(); ++i)
      out[i] = (xv || columnar::validity_is_valid(*x->validity, i)) ? x->values[i] : (*y)[i];
    return columnar::column_from_i64_vec(std::move(out));
  }
  return std::nullopt;
}

}  // namespace update_values_local
}  // namespace

Series series_update(const Series& self, const Series& other) {
  using namespace update_values_local;
  const bool same = index::index_equals(self.index, other.index);
  const Column& a = self.values;
  const Column& b = other.values;
  if (same && columnar::column_len(a) == columnar::column_len(b)) {
    auto xs = columnar::column_f64_slice(a);
    if (xs && a.dtype().is(DTypeKind::Float64) && !columnar::column_has_nulls(a) && plain_f64(b)) {
      return series_new(self.name, index::index_clone(self.index), update_f64(a, b));
    }
    auto xi = columnar::column_i64_slice(a);
    auto yi = columnar::column_i64_with_validity(b);
    if (xi && a.dtype().is(DTypeKind::Int64) && !columnar::column_has_nulls(a) && yi &&
        b.dtype().is(DTypeKind::Int64)) {
      const bool yv = columnar::validity_all_valid(*yi->validity);
      std::vector<std::int64_t> out(xi->size());
      for (std::uint64_t i = 0; i < out.size(); ++i)
        out[i] = (yv || columnar::validity_is_valid(*yi->validity, i)) ? yi->values[i] : (*xi)[i];
      return series_new(self.name, index::index_clone(self.index), columnar::column_from_i64_vec(std::move(out)));
    }
  }
  const std::vector<OptPosition> rows = update_rows(self.index, other.index, same);
  return series_new(self.name, index::index_clone(self.index), update_general(a, b, rows));
}

DataFrame frame_update(const DataFrame& self, const DataFrame& other) {
  using namespace update_values_local;
  const std::vector<std::string_view> names = frame_column_names(self);
  const std::uint64_t height = frame_row_count(self);
  const bool same = index::index_equals(self.index, other.index);
  std::vector<const Column*> theirs(names.size(), nullptr);
  bool fast = same && !self.row_multiindex;
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    theirs[j] = column_lookup_materialized(other.store, names[j]);
    const Column* mine = frame_column_at(self, j);
    if (fast && (mine == nullptr || !mine->dtype().is(DTypeKind::Float64) || !plain_f64(*mine) ||
                 columnar::column_len(*mine) != height))
      fast = false;
    if (fast && theirs[j] && (!theirs[j]->dtype().is(DTypeKind::Float64) || !plain_f64(*theirs[j]))) fast = false;
  }
  std::vector<OptPosition> rows;
  if (!fast) rows = update_rows(self.index, other.index, same);
  // Each column of self by position, so repeated labels keep their own data.
  const auto work = [&](std::uint64_t j) -> Column {
    const Column* mine = frame_column_at(self, j);
    QV_CHECK(mine != nullptr, "column in bounds");
    const Column* src = theirs[j];
    if (src == nullptr) return *mine;
    if (fast) {
      if (columnar::column_len(*src) != height) return *mine;
      return update_f64(*mine, *src);
    }
    return update_general(*mine, *src, rows);
  };
  std::vector<Column> columns =
      columnar::par_map_columns(names.size(), height, work, columnar::column_fan_out::kByPosition);
  DataFrame out = frame_with_columns(self, std::move(columns));
  out.allows_duplicate_labels = self.allows_duplicate_labels;
  return out;
}

Series series_combine_first(const Series& self, const Series& other) {
  using namespace update_values_local;
  const bool same = index::index_equals(self.index, other.index);
  const Column& a = self.values;
  const Column& b = other.values;
  const bool self_dups = index::index_has_duplicates(self.index);
  if (same && !self_dups) {
    if (auto c = combine_first_typed(a, b)) return series_new(self.name, index::index_clone(self.index), std::move(*c));
  }
  const bool other_dups = index::index_has_duplicates(other.index);
  if (!same && !self_dups && !other_dups) {
    auto x = columnar::column_f64_with_validity(a);
    auto y = columnar::column_f64_with_validity(b);
    if (x && y && a.dtype().is(DTypeKind::Float64) && b.dtype().is(DTypeKind::Float64)) {
      index::IndexAlignment al = align_for_binary_op(self.index, other.index);
      index::validate_alignment(al);
      const bool xv = columnar::validity_all_valid(*x->validity);
      const bool yv = columnar::validity_all_valid(*y->validity);
      std::vector<double> out(al.left.size(), kNaN);
      for (std::uint64_t r = 0; r < out.size(); ++r) {
        const std::int64_t l = al.left[r];
        if (l >= 0 && static_cast<std::uint64_t>(l) < x->values.size() &&
            (xv || columnar::validity_is_valid(*x->validity, static_cast<std::uint64_t>(l))) &&
            !std::isnan(x->values[static_cast<std::uint64_t>(l)])) {
          out[r] = x->values[static_cast<std::uint64_t>(l)];
          continue;
        }
        const std::int64_t o = al.right[r];
        if (o >= 0 && static_cast<std::uint64_t>(o) < y->values.size() &&
            (yv || columnar::validity_is_valid(*y->validity, static_cast<std::uint64_t>(o))))
          out[r] = y->values[static_cast<std::uint64_t>(o)];
      }
      return series_new(self.name, std::move(al.joined), columnar::column_from_f64_vec_nan_scan(std::move(out)));
    }
  }
  std::optional<Index> rows;
  Column left = a;
  Column right = b;
  if (same) {
    rows = index::index_clone(self.index);
  } else {
    index::IndexAlignment al = (self_dups || other_dups) ? align_with_duplicates(self.index, other.index)
                                                         : align_outer_union(self.index, other.index);
    index::validate_alignment(al);
    left = columnar::column_take_or_null(a, opt_positions(al.left));
    right = columnar::column_take_or_null(b, opt_positions(al.right));
    rows = std::move(al.joined);
  }
  const auto lv = columnar::column_values(left);
  const auto rv = columnar::column_values(right);
  std::vector<Scalar> values;
  values.reserve(lv.size());
  for (std::uint64_t i = 0; i < lv.size(); ++i) {
    if (!lv[i].is_missing() || i >= rv.size()) {
      values.push_back(lv[i]);
    } else {
      values.push_back(rv[i]);
    }
  }
  return series_new(self.name, std::move(*rows), columnar::column_from_scalars(std::move(values)));
}

}  // namespace qv::frame
