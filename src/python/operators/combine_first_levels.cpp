#include "python/operators/combine_first_levels.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "columnar/sort/position_sort.h"
#include "frame/binary/combine_first.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "index/alignment.h"
#include "python/errors/py_errors.h"
#include "python/selection/frame_selection.h"
#include "frame/select/column_take.h"

namespace qv::py {

using frame::DataFrame;
using index::MultiIndex;
using index::RowTuple;

namespace {
namespace combine_first_levels_local {

int tuple_cmp(const RowTuple& a, const RowTuple& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = types::label_cmp(a[i], b[i]);
    if (c != 0) return c;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool same_level_names(const MultiIndex& a, const MultiIndex& b) {
  if (a.names.size() != b.names.size()) return false;
  for (std::size_t l = 0; l < a.names.size(); ++l) {
    const auto& x = a.names[l];
    const auto& y = b.names[l];
    if (x.has_value() != y.has_value() || (x && !index::label_name_eq(*x, *y))) return false;
  }
  return true;
}

DataFrame rebuild_levels(DataFrame combined, const DataFrame& self, const DataFrame& other) {
  if (!self.column_multiindex || !other.column_multiindex) return combined;
  const MultiIndex& left = *self.column_multiindex;
  const MultiIndex& right = *other.column_multiindex;
  if (index::multiindex_nlevels(left) != index::multiindex_nlevels(right) || !same_level_names(left, right))
    return combined;
  if (index::level_arrays_equal(left.levels, right.levels)) {
    if (frame::frame_column_names(self) == frame::frame_column_names(other)) return combined;
    const frame::NameList names = frame::frame_column_names_owned(self);
    return set_column_multiindex_copy(frame::select_columns(combined, names), left);
  }
  const std::vector<std::string_view> names = frame::frame_column_names(combined);
  std::vector<TuplePosition> pairs;
  pairs.reserve(names.size());
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    auto t = column_tuple_by_name(self, left, names[j]);
    if (!t) t = column_tuple_by_name(other, right, names[j]);
    if (!t) return combined;
    pairs.emplace_back(std::move(*t), j);
  }
  sort_tuples_with_positions(pairs);
  std::vector<RowTuple> tuples;
  std::vector<std::uint64_t> order;
  for (auto& [t, p] : pairs) {
    tuples.push_back(std::move(t));
    order.push_back(p);
  }
  MultiIndex mi = [&] {
    try {
      return index::multiindex_with_names(index::multiindex_from_tuples(std::move(tuples)), left.names);
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }();
  return set_column_multiindex(frame::frame_take_columns(combined, order), std::move(mi));
}

}  // namespace combine_first_levels_local
}  // namespace

std::optional<RowTuple> column_tuple_by_name(const DataFrame& frame, const MultiIndex& mi, std::string_view name) {
  const std::vector<std::string_view> names = frame::frame_column_names(frame);
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    if (names[j] == name) return index::multiindex_row(mi, j);
  }
  return std::nullopt;
}

void sort_tuples_with_positions(std::vector<TuplePosition>& pairs) {
  std::vector<std::uint64_t> order(pairs.size());
  for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto less = [&pairs](std::uint64_t a, std::uint64_t b) {
    return combine_first_levels_local::tuple_cmp(pairs[a].first, pairs[b].first) < 0;
  };
  columnar::stable_sort_positions(order, less);
  std::vector<TuplePosition> sorted;
  sorted.reserve(pairs.size());
  for (std::uint64_t p : order) sorted.push_back(std::move(pairs[p]));
  pairs = std::move(sorted);
}

DataFrame set_column_multiindex(DataFrame frame, MultiIndex mi) {
  const std::uint64_t columns = frame::frame_column_names(frame).size();
  const std::uint64_t height = index::multiindex_height(mi);
  if (columns != height) {
    throw frame::FrameError::compatibility_rejected(
        fmt::format("Length mismatch: Expected axis has {} elements, new values have {} elements", columns, height));
  }
  return frame_with_column_multiindex(frame, std::move(mi));
}

DataFrame set_column_multiindex_copy(DataFrame frame, const MultiIndex& mi) {
  return set_column_multiindex(std::move(frame), index::multiindex_clone(mi));
}

DataFrame frame_combine_first_py(const DataFrame& self, const DataFrame& other) {
  try {
    DataFrame combined = frame::frame_combine_first(self, other);
    return combine_first_levels_local::rebuild_levels(std::move(combined), self, other);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
