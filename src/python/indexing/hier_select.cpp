#include "python/indexing/hier_select.h"

#include <algorithm>
#include <utility>

#include "columnar/cast/cast.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "frame/select/frame_rows.h"
#include "frame/select/take_rows.h"
#include "frame/sort/series_sort.h"
#include "index/index_errors.h"
#include "index/multi_flatten.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/indexing/column_scalar.h"
#include "python/indexing/hier_keys.h"
#include "python/indexing/level_args.h"
#include "python/frame/frame_numpy_members.h"
#include "types/error.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace hier_select_local {

// KeyError carrying the object itself; a tuple stays one argument.
[[noreturn]] void hs_raise_key_error_of(nb::handle obj) {
  nb::object exc = nb::steal(PyObject_CallOneArg(PyExc_KeyError, obj.ptr()));
  if (!exc.is_valid()) throw nb::python_error();
  PyErr_SetObject(PyExc_KeyError, exc.ptr());
  throw nb::python_error();
}

// The level positions of `mi` as spans, in the given order.
std::vector<std::span<const IndexLabel>> hs_level_arrays(const index::MultiIndex& mi,
                                                         std::span<const std::uint64_t> levels) {
  std::vector<std::span<const IndexLabel>> out;
  out.reserve(levels.size());
  for (const std::uint64_t k : levels) {
    if (k >= mi.levels.size()) {
      throw index_error_to_pyerr(index::IndexEngineError::out_of_bounds(k, mi.levels.size()));
    }
    out.emplace_back(mi.levels[k]);
  }
  return out;
}

bool hs_level_holds(std::span<const IndexLabel> level, const IndexLabel& key) {
  return std::any_of(level.begin(), level.end(), [&](const IndexLabel& l) { return types::label_eq(l, key); });
}

// The Series' rows with `index` in place of the gathered one.
frame::Series hs_series_rows(const frame::Series& series, std::span<const std::uint64_t> rows, index::Index index) {
  frame::Series out = frame::series_rows_at_positions(series, rows);
  out.index = std::move(index);
  return out;
}

index::Index hs_attached(KeptLevelsIndex kept) {
  if (!kept.multi) return std::move(kept.flat);
  try {
    return index::index_with_row_multiindex(std::move(kept.flat), *std::move(kept.multi));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

// Rows of a Series under every level of its MultiIndex.
frame::Series hs_series_all_levels(const frame::Series& series, const index::MultiIndex& mi,
                                   std::span<const std::uint64_t> rows) {
  return hs_series_rows(series, rows, joined_label_index(multiindex_rows_at(mi, rows)));
}

bool hs_is_int_or_none(nb::handle obj) { return obj.is_none() || PyIndex_Check(obj.ptr()); }

}  // namespace hier_select_local
}  // namespace

using namespace hier_select_local;

index::MultiIndex multiindex_rows_at(const index::MultiIndex& mi, std::span<const std::uint64_t> rows) {
  try {
    return frame::multiindex_meta_take(mi, rows);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

frame::DataFrame take_rows_with_multiindex(const frame::DataFrame& frame, const index::MultiIndex& mi,
                                           std::span<const std::uint64_t> rows) {
  index::MultiIndex taken_mi = multiindex_rows_at(mi, rows);
  try {
    frame::DataFrame taken = frame::frame_take_rows_bounded(frame, rows);
    return frame::frame_with_row_multiindex(std::move(taken), std::move(taken_mi));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

KeptLevelsIndex kept_levels_index(const index::MultiIndex& mi, std::span<const std::uint64_t> rows,
                                  std::span<const std::uint64_t> kept) {
  QV_CHECK(!kept.empty(), "at least one kept level");
  const auto arrays = hs_level_arrays(mi, kept);
  std::vector<index::LabelVec> taken;
  taken.reserve(arrays.size());
  for (const auto level : arrays) {
    index::LabelVec labels;
    labels.reserve(rows.size());
    for (const std::uint64_t r : rows) {
      if (r >= level.size()) throw index_error_to_pyerr(index::IndexEngineError::out_of_bounds(r, level.size()));
      labels.push_back(level[r]);
    }
    taken.push_back(std::move(labels));
  }
  if (taken.size() == 1) {
    index::Index flat = index::index_new(std::move(taken.front()));
    const std::uint64_t k = kept.front();
    flat.set_name(k < mi.names.size() ? mi.names[k] : std::nullopt);
    return {std::move(flat), std::nullopt};
  }
  index::LevelNames names;
  names.reserve(kept.size());
  for (const std::uint64_t k : kept) names.push_back(k < mi.names.size() ? mi.names[k] : std::nullopt);
  try {
    index::MultiIndex multi = index::multiindex_with_names(index::multiindex_from_arrays(std::move(taken)), names);
    index::Index flat = index::multiindex_to_flat_index(multi, "|");
    return {std::move(flat), std::move(multi)};
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

KeptLevelsIndex levels_after_key(const index::MultiIndex& mi, std::span<const std::uint64_t> rows,
                                 std::uint64_t depth, std::span<const std::size_t> partial_date_keys) {
  std::vector<std::uint64_t> kept;
  const std::uint64_t n = index::multiindex_nlevels(mi);
  for (std::uint64_t k = 0; k < n; ++k) {
    const bool partial = std::find(partial_date_keys.begin(), partial_date_keys.end(), k) != partial_date_keys.end();
    if (k >= depth || partial) kept.push_back(k);
  }
  return kept_levels_index(mi, rows, kept);
}

std::optional<FrameLocResult> frame_multiindex_loc(const frame::DataFrame& frame, nb::handle key,
                                                   bool per_level_allowed) {
  if (!frame.row_multiindex) return std::nullopt;
  const index::MultiIndex& mi = *frame.row_multiindex;
  if (per_level_allowed) {
    if (auto rows = per_level_key_rows(mi, key)) return take_rows_with_multiindex(frame, mi, *rows);
  }
  if (auto rows = tuple_list_rows(mi, key)) return take_rows_with_multiindex(frame, mi, *rows);
  const auto path = key_label_path(key, index::multiindex_nlevels(mi));
  if (!path) return std::nullopt;
  const LevelKeyRows found = leading_level_rows(mi, *path, false);
  if (found.rows.empty()) return std::nullopt;

  if (path->size() == index::multiindex_nlevels(mi) && found.partial_date_keys.empty()) {
    if (found.rows.size() > 1) return take_rows_with_multiindex(frame, mi, found.rows);
    frame::Series row = [&] {
      try {
        return row_series_common_dtype(frame, frame::frame_row_as_series(frame, found.rows.front()));
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }();
    nb::object name = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(path->size())));
    if (!name.is_valid()) throw nb::python_error();
    for (std::size_t k = 0; k < path->size(); ++k) {
      PyTuple_SET_ITEM(name.ptr(), static_cast<Py_ssize_t>(k), label_to_py((*path)[k]).release().ptr());
    }
    row.name = py_to_label_name(name);
    return row;
  }

  frame::DataFrame taken = [&] {
    try {
      return frame::frame_take_rows_bounded(frame, found.rows);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  return replace_frame_index(taken, hs_attached(levels_after_key(mi, found.rows, path->size(), found.partial_date_keys)));
}

std::optional<SeriesLocResult> series_multiindex_loc(const frame::Series& series, nb::handle key,
                                                     bool positional_list_mode) {
  const auto& carried = series.index.row_multiindex();
  if (!carried) return std::nullopt;
  const index::MultiIndex& mi = *carried;
  const std::uint64_t n = index::multiindex_nlevels(mi);

  if (PySlice_Check(key.ptr())) {
    nb::object start = key.attr("start");
    nb::object stop = key.attr("stop");
    if (hs_is_int_or_none(start) && hs_is_int_or_none(stop)) {
      // Integer bounds are positions unless level 0 itself holds only integers (loc).
      if (positional_list_mode) return std::nullopt;
      const bool level0_ints = n > 0 && std::all_of(mi.levels[0].begin(), mi.levels[0].end(), [](const IndexLabel& l) {
                                 return l.is(IndexLabelKind::Int64);
                               });
      if (!level0_ints) return std::nullopt;
    }
  }

  bool try_lists = PyList_Check(key.ptr()) || PySlice_Check(key.ptr());
  if (try_lists && positional_list_mode && PyList_Check(key.ptr())) {
    for (nb::handle item : nb::iter(key)) {
      if (PyLong_Check(item.ptr())) try_lists = false;
    }
  }
  if (try_lists) {
    if (auto rows = tuple_list_rows(mi, key)) return hs_series_all_levels(series, mi, *rows);
  }

  if (auto rows = per_level_key_rows(mi, key)) {
    // Levels fixed by a scalar element go; sliced or listed ones and those after the key stay.
    std::vector<std::uint64_t> kept;
    const auto size = static_cast<std::uint64_t>(PyTuple_GET_SIZE(key.ptr()));
    for (std::uint64_t k = 0; k < n; ++k) {
      if (k >= size) {
        kept.push_back(k);
        continue;
      }
      PyObject* item = PyTuple_GET_ITEM(key.ptr(), static_cast<Py_ssize_t>(k));
      if (PySlice_Check(item) || PyList_Check(item)) kept.push_back(k);
    }
    return hs_series_rows(series, *rows, hs_attached(kept_levels_index(mi, *rows, kept)));
  }

  const auto path = key_label_path(key, n);
  if (!path) return std::nullopt;
  const LevelKeyRows found = leading_level_rows(mi, *path, false);
  if (found.rows.empty()) return std::nullopt;
  if (path->size() == n && found.partial_date_keys.empty()) {
    if (found.rows.size() > 1) return hs_series_all_levels(series, mi, found.rows);
    const std::uint64_t row = found.rows.front();
    const std::optional<types::Scalar> value = columnar::column_scalar_at(series.values, row);
    if (!value) {
      throw engine_error_to_pyerr(
          index::IndexEngineError::out_of_bounds(row, columnar::column_len(series.values)));
    }
    return column_scalar_to_py(series.values, *value);
  }
  return hs_series_rows(series, found.rows,
                        hs_attached(levels_after_key(mi, found.rows, path->size(), found.partial_date_keys)));
}

XsLevelRows xs_level_rows(const index::MultiIndex& mi, nb::handle key, nb::handle level, bool drop_level) {
  const std::uint64_t n = index::multiindex_nlevels(mi);
  const bool tuple_key = PyTuple_Check(key.ptr());
  const bool level_given = level.is_valid() && !level.is_none();

  std::vector<std::uint64_t> levels;
  if (level_given && (PyList_Check(level.ptr()) || PyTuple_Check(level.ptr()))) {
    for (nb::handle item : nb::iter(level)) levels.push_back(resolve_level(item, mi));
  } else if (level_given) {
    levels.push_back(resolve_level(level, mi));
  } else if (!tuple_key) {
    levels.push_back(0);
  } else {
    const auto len = static_cast<std::uint64_t>(PyTuple_GET_SIZE(key.ptr()));
    for (std::uint64_t k = 0; k < std::min(len, n); ++k) levels.push_back(k);
  }

  std::vector<nb::object> keys;
  if (tuple_key && (!level_given || levels.size() > 1)) {
    for (nb::handle item : nb::iter(key)) keys.push_back(nb::borrow(item));
  } else {
    keys.push_back(nb::borrow(key));
  }
  if (keys.size() != levels.size()) {
    raise_py(PyExc_AssertionError, "Key for location must have same length as number of levels");
  }

  std::vector<IndexLabel> labels;
  labels.reserve(keys.size());
  for (const nb::object& k : keys) labels.push_back(py_to_index_label(k));
  const auto arrays = hs_level_arrays(mi, levels);
  LevelKeyRows found = match_level_keys(arrays, labels, index::multiindex_height(mi), false);
  if (found.rows.empty()) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (!hs_level_holds(arrays[k], labels[k])) hs_raise_key_error_of(keys[k]);
    }
    hs_raise_key_error_of(key);
  }

  XsLevelRows out;
  out.rows = std::move(found.rows);
  std::vector<std::uint64_t> kept;
  for (std::uint64_t k = 0; k < n; ++k) {
    if (std::find(levels.begin(), levels.end(), k) == levels.end()) kept.push_back(k);
  }
  if (drop_level && found.partial_date_keys.empty() && !kept.empty()) out.kept_levels = std::move(kept);
  return out;
}

}  // namespace qv::py
