#include "python/reductions/value_counts_build.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/sort/sort_perm.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/model/series_utils.h"
#include "frame/reductions/row_group_counts.h"
#include "frame/reductions/series_arg_counts.h"
#include "frame/select/column_take.h"
#include "frame/select/index_columns.h"
#include "frame/sort/frame_sort.h"
#include "index/index_build.h"
#include "index/label_name.h"
#include "python/convert/host_object_py.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/module/singletons.h"
#include "python/selection/frame_selection.h"

namespace qv::py {

namespace {
namespace value_counts_build_local {

using frame::DataFrame;
using frame::Series;
using types::DTypeKind;
using types::IndexLabel;

bool absent(nb::handle h) { return !h.is_valid() || h.is_none(); }

bool masked_dtype(const types::DType& d) { return types::dtype_is_nullable(d); }

// Moves the first missing entry of a nullable count to where an NA group belongs: last
// without sort, else after every entry of its own count in the sorted order.
Series place_missing_entry(Series result, bool sort, bool ascending) {
  const auto labels = index::index_values_slice(result.index);
  std::optional<std::uint64_t> k;
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    if (types::label_is_missing(labels[i])) {
      k = i;
      break;
    }
  }
  if (!k) return result;
  const std::uint64_t n = labels.size();
  const auto counts = columnar::column_values(result.values);
  auto count_at = [&](std::uint64_t i) {
    const types::Scalar& v = counts[i];
    return v.is(types::ScalarTag::Int64) ? static_cast<double>(v.as_int64()) : v.as_f64();
  };
  const double mine = count_at(*k);
  std::vector<std::uint64_t> order;
  order.reserve(n);
  bool placed = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i == *k) continue;
    if (sort && !placed) {
      const double c = count_at(i);
      if (ascending ? c > mine : c < mine) {
        order.push_back(*k);
        placed = true;
      }
    }
    order.push_back(i);
  }
  if (!placed) order.push_back(*k);
  return with_engine_errors([&] { return frame::series_take_positions(result, order); });
}

// Nullable counts: masked values, and NA itself in place of a missing label.
Series to_nullable_counts(Series result, bool normalize) {
  columnar::Column values = [&] {
    try {
      return columnar::column_astype(result.values,
                                     normalize ? DTypeKind::Float64Nullable : DTypeKind::Int64Nullable);
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  const auto labels = index::index_values_slice(result.index);
  const bool has_missing = std::any_of(labels.begin(), labels.end(), types::label_is_missing);
  index::Index out_index = index::index_clone(result.index);
  if (has_missing) {
    index::LabelVec replaced;
    replaced.reserve(labels.size());
    for (const IndexLabel& l : labels) {
      replaced.push_back(types::label_is_missing(l) ? IndexLabel::object(wrap_py_object(na_singleton())) : l);
    }
    out_index = index::index_new(std::move(replaced));
    out_index.set_name(result.index.name());
  }
  return with_engine_errors(
      [&] { return frame::series_from_parts(result.name, std::move(out_index), std::move(values)); });
}

// Room for count + 1 edges, tried and released.
bool edges_reservable(std::uint64_t count) {
  try {
    std::vector<double> probe;
    probe.reserve(count + 1);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The bins of value_counts: right-closed, lowest edge included, precision 3; every value
// outside the bins is missing.
Series cut_series(const Series& series, nb::handle bins) {
  constexpr std::uint32_t kPrecision = 3;
  std::vector<double> edges;
  nb::object index_value;
  if (PyIndex_Check(bins.ptr())) {
    // An array also offers __index__ but refuses it: it is read as edges.
    if (PyObject* v = PyNumber_Index(bins.ptr())) {
      index_value = nb::steal(v);
    } else {
      PyErr_Clear();
    }
  }
  if (PyObject* as_int = index_value.ptr(); as_int != nullptr) {
    int overflow = 0;
    const long long count = PyLong_AsLongLongAndOverflow(as_int, &overflow);
    if (count == -1 && PyErr_Occurred()) throw nb::python_error();
    if (overflow < 0 || (overflow == 0 && count <= 0)) raise_value_error("`bins` should be a positive integer.");
    if (overflow > 0 || !edges_reservable(static_cast<std::uint64_t>(count))) {
      PyObject* plus_one = PyNumber_Add(as_int, nb::int_(1).ptr());
      if (plus_one == nullptr) throw nb::python_error();
      raise_py(PyExc_MemoryError, fmt::format("Unable to allocate an array with shape ({},) and data type float64",
                                              nb::str(nb::steal(plus_one)).c_str()));
    }
    if (index::index_is_empty(series.index)) raise_value_error("Cannot cut empty array");
    const std::optional<std::pair<double, double>> span =
        with_engine_errors([&] { return frame::series_numeric_span(series); });
    if (!span) {
      if (count != 1) {
        std::string nans;
        for (long long i = 0; i <= count; ++i) nans += i == 0 ? "nan" : ", nan";
        raise_value_error(fmt::format(
            "Bin edges must be unique: Index([{}], dtype='float64').\nYou can drop duplicate edges by setting the "
            "'duplicates' kwarg",
            nans));
      }
      return with_engine_errors([&] { return frame::cut_series_by_edges(series, {}, true, kPrecision); });
    }
    if (std::isinf(span->first) || std::isinf(span->second)) {
      raise_value_error("cannot specify integer `bins` when input data contains infinity");
    }
    edges = frame::integer_bin_edges(static_cast<std::uint64_t>(count), true, span->first, span->second);
  } else {
    if (PyUnicode_Check(bins.ptr()) || PyFloat_Check(bins.ptr())) {
      raise_type_error("bins must be an integer or a list of bin edges");
    }
    nb::object items = nb::borrow(bins);
    if (nb::hasattr(items, "tolist")) items = items.attr("tolist")();
    PyObject* it = PyObject_GetIter(items.ptr());
    if (it == nullptr) {
      PyErr_Clear();
      raise_type_error("bins must be an integer or a list of bin edges");
    }
    nb::object iter = nb::steal(it);
    while (PyObject* item = PyIter_Next(iter.ptr())) {
      nb::object owned = nb::steal(item);
      const double x = PyFloat_AsDouble(owned.ptr());
      if (x == -1.0 && PyErr_Occurred()) throw nb::python_error();
      edges.push_back(x);
    }
    if (PyErr_Occurred()) throw nb::python_error();
  }
  return with_engine_errors([&] { return frame::cut_series_by_edges(series, edges, true, kPrecision); });
}

// The shares of a bins count divide by every row, counted or not.
Series bins_shares(const Series& counts, std::uint64_t rows) {
  std::vector<double> shares;
  const auto values = columnar::column_values(counts.values);
  shares.reserve(values.size());
  for (const types::Scalar& v : values) {
    shares.push_back(static_cast<double>(v.as_int64()) / static_cast<double>(rows));
  }
  return with_engine_errors([&] {
    return frame::series_new_named_str("proportion", index::index_clone(counts.index),
                                       columnar::column_from_f64_vec(std::move(shares)));
  });
}

// Positions of the columns each name bears, in name order; KeyError for a name of no column.
std::vector<std::uint64_t> name_positions(const DataFrame& frame, const std::vector<std::string>& names) {
  const std::vector<std::string_view> all = frame::frame_column_names(frame);
  std::vector<std::uint64_t> out;
  for (const std::string& name : names) {
    bool found = false;
    for (std::uint64_t j = 0; j < all.size(); ++j) {
      if (all[j] == name) {
        out.push_back(j);
        found = true;
      }
    }
    if (!found) raise_key_error(fmt::format("Column '{}' not found", name));
  }
  return out;
}

// The labels of a key column; a missing key (kept with dropna=False) is a missing label.
index::Index key_level(const columnar::Column& column) {
  const auto values = columnar::column_values(column);
  const columnar::ValidityMask& validity = column.validity();
  bool any_missing = false;
  for (std::uint64_t i = 0; i < values.size() && !any_missing; ++i) {
    any_missing = !columnar::validity_is_valid(validity, i) || values[i].is_missing();
  }
  if (!any_missing) return frame::index_from_column(column);
  index::LabelVec labels;
  labels.reserve(values.size());
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    const types::Scalar& v = values[i];
    if (columnar::validity_is_valid(validity, i) && !v.is_missing()) {
      labels.push_back(types::scalar_to_index_label(v));
    } else if (column.dtype().is(DTypeKind::Float64)) {
      labels.push_back(IndexLabel::float64(std::numeric_limits<double>::quiet_NaN()));
    } else {
      labels.push_back(IndexLabel::null());
    }
  }
  index::Index out = index::index_new(std::move(labels));
  if (column.dtype().is(DTypeKind::Datetime64)) out.set_tz(column.dtype().tz());
  return out;
}

// Not a str, and Python can iterate it.
bool list_like(nb::handle key) {
  if (PyUnicode_Check(key.ptr())) return false;
  PyObject* it = PyObject_GetIter(key.ptr());
  if (it == nullptr) {
    PyErr_Clear();
    return false;
  }
  Py_DECREF(it);
  return true;
}

}  // namespace value_counts_build_local
}  // namespace

using namespace value_counts_build_local;

std::optional<index::MultiIndex> make_result_multiindex(const frame::Series& result, const columnar::Column& counted) {
  std::optional<std::size_t> width;
  for (const types::Scalar& v : columnar::column_values(counted)) {
    if (v.is_missing()) continue;
    if (!v.is(types::ScalarTag::Object)) return std::nullopt;
    nb::handle obj = py_object_of(v.as_object());
    if (!obj.is_valid() || !PyTuple_Check(obj.ptr())) return std::nullopt;
    const auto n = static_cast<std::size_t>(PyTuple_GET_SIZE(obj.ptr()));
    if (width && *width != n) return std::nullopt;
    width = n;
  }
  if (!width || *width == 0) return std::nullopt;
  index::Levels levels(*width);
  for (const IndexLabel& label : index::index_values_slice(result.index)) {
    nb::handle obj = label.is(types::IndexLabelKind::Object) ? py_object_of(label.as_object()) : nb::handle();
    for (std::size_t l = 0; l < *width; ++l) {
      if (obj.is_valid() && PyTuple_Check(obj.ptr())) {
        levels[l].push_back(py_to_index_label(nb::handle(PyTuple_GET_ITEM(obj.ptr(), l))));
      } else {
        levels[l].push_back(IndexLabel::null());
      }
    }
  }
  try {
    return index::multiindex_from_arrays(std::move(levels));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

frame::Series value_counts_series(const frame::Series& series, bool normalize, bool sort, bool ascending,
                                  nb::handle bins, bool dropna) {
  const bool with_bins = !absent(bins);
  Series result = [&] {
    if (with_bins) {
      const Series cut = cut_series(series, bins);
      Series counts = with_engine_errors([&] { return frame::series_value_counts(cut, false, sort, ascending, true); });
      if (normalize) counts = bins_shares(counts, index::index_len(series.index));
      index::Index unnamed = index::index_clone(counts.index);
      unnamed.set_name(std::nullopt);
      return with_engine_errors(
          [&] { return frame::series_from_parts(counts.name, std::move(unnamed), std::move(counts.values)); });
    }
    Series counts = with_engine_errors([&] {
      return frame::series_value_counts(frame::series_clone(series), normalize, sort, ascending, dropna);
    });
    if (!dropna && masked_dtype(series.values.dtype())) counts = place_missing_entry(std::move(counts), sort, ascending);
    return counts;
  }();
  if (masked_dtype(frame::series_dtype(series)) || series.values.utf8_flag()) {
    return to_nullable_counts(std::move(result), normalize);
  }
  if (!with_bins) {
    if (std::optional<index::MultiIndex> mi = make_result_multiindex(result, series.values)) {
      index::Index over = [&] {
        try {
          return index::index_with_row_multiindex(index::index_clone(result.index), std::move(*mi));
        } catch (const qv::Error& e) {
          throw index_error_to_pyerr(e);
        }
      }();
      return with_engine_errors(
          [&] { return frame::series_from_parts(result.name, std::move(over), std::move(result.values)); });
    }
  }
  return result;
}

nb::object value_counts_frame(nb::handle frame_obj, nb::handle subset, bool normalize, bool sort, bool ascending,
                              bool dropna) {
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(frame_obj);
  const DataFrame& frame = ref->value;
  std::vector<std::uint64_t> positions;
  bool multi = true;
  if (absent(subset)) {
    for (std::uint64_t j = 0; j < frame::frame_shape(frame).second; ++j) positions.push_back(j);
  } else {
    multi = list_like(subset);
    if (frame.column_multiindex && PyTuple_Check(subset.ptr()) && column_tuple_key(frame, subset)) multi = false;
    std::vector<std::string> names;
    if (auto resolved = frame_key_column_names(frame, subset)) {
      names = std::move(*resolved);
    } else {
      names = extract_column_names(subset);
    }
    positions = name_positions(frame, names);
  }
  try {
    const frame::RowGroupCounts groups = frame::frame_row_group_counts(frame, positions, dropna);
    DataFrame keys = frame::frame_take_rows(frame::frame_take_columns(frame, positions), groups.first_rows);
    const std::uint64_t nkeys = frame::frame_shape(keys).second;
    // Groups in key order (as a grouping lists them), then a stable sort by count.
    std::vector<std::uint64_t> order(groups.counts.size());
    for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    if (nkeys > 0) {
      frame::NameList by_position;
      for (std::uint64_t j = 0; j < nkeys; ++j) by_position.push_back(fmt::format("{}", j));
      const DataFrame positional = frame::frame_set_column_names(keys, by_position);
      std::unique_ptr<bool[]> up(new bool[nkeys]);
      for (std::uint64_t j = 0; j < nkeys; ++j) up[j] = true;
      order = frame::frame_sort_positions(positional, by_position, std::span<const bool>(up.get(), nkeys),
                                          frame::NaPosition::Last);
    }
    if (sort) {
      std::vector<std::uint64_t> count_keys(order.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        count_keys[i] = ascending ? groups.counts[order[i]] : ~groups.counts[order[i]];
      }
      const std::vector<std::uint64_t> by_count = columnar::radix_sort_permutation(count_keys);
      std::vector<std::uint64_t> sorted(order.size());
      for (std::size_t i = 0; i < by_count.size(); ++i) sorted[i] = order[by_count[i]];
      order = std::move(sorted);
    }
    keys = frame::frame_take_rows(keys, order);
    index::Index result_index = index::default_range_index(static_cast<std::int64_t>(order.size()));
    if (nkeys > 0) {
      std::vector<index::LabelVec> arrays;
      index::LevelNames level_names;
      for (std::uint64_t j = 0; j < nkeys; ++j) {
        const index::Index level = key_level(*frame::frame_column_at(keys, j));
        const std::span<const IndexLabel> labels = index::index_values_slice(level);
        arrays.emplace_back(labels.begin(), labels.end());
        const std::string name = *frame::column_name_at(keys, j);
        level_names.push_back(index::label_name_from_label(frame::frame_column_label(frame, name)));
        if (!multi) {
          result_index = level;
          result_index.set_name(index::label_name_from_label(frame::frame_column_label(frame, name)));
        }
      }
      if (multi) {
        index::MultiIndex mi =
            index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), std::move(level_names));
        result_index = joined_label_index(std::move(mi));
      }
    }
    std::uint64_t total = 0;
    for (const std::uint64_t g : order) total += groups.counts[g];
    columnar::Column values = [&] {
      if (normalize) {
        std::vector<double> shares;
        shares.reserve(order.size());
        for (const std::uint64_t g : order) {
          shares.push_back(static_cast<double>(groups.counts[g]) / static_cast<double>(total));
        }
        return columnar::column_from_f64_vec(std::move(shares));
      }
      std::vector<std::int64_t> counts;
      counts.reserve(order.size());
      for (const std::uint64_t g : order) counts.push_back(static_cast<std::int64_t>(groups.counts[g]));
      return columnar::column_from_i64_vec(std::move(counts));
    }();
    return new_series_object(frame::series_new_named_str(normalize ? "proportion" : "count", std::move(result_index),
                                                         std::move(values)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
