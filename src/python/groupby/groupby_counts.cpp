// Group sizes, row numbering within groups and value counts of DataFrameGroupBy.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/positional_ops.h"
#include "frame/groupby/series_grouping.h"
#include "frame/model/column_labels.h"
#include "frame/reductions/series_arg_counts.h"
#include "frame/select/label_helpers.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/groupby/group_listing.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_methods.h"
#include "python/groupby/groupby_state.h"
#include "python/module/class_catalogue.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/scalar_convert.h"

namespace qv::py {

namespace {
namespace groupby_counts_local {

using frame::Column;
using frame::Series;
using index::Index;
using types::IndexLabel;

// Steps shared by size and value_counts: the counted Series with its key index, unused
// categories and the key's categories applied, named `name`.
Series size_series(const PyDataFrameGroupBy& state, const char* name) {
  // The key index is wanted whatever as_index says: this function shapes the result itself.
  frame::FrameGrouping grouping = py_frame_groupby(state);
  grouping.as_index = true;
  Series counted = frame::groupby_size(grouping);
  Index rows = counted.index;
  if (state.key_columns.size() == 1) {
    rows.set_name(state.key_names.front() ? std::optional(index::label_name_clone(*state.key_names.front()))
                                          : std::nullopt);
  }
  Column values = index::index_len(rows) == 0 ? columnar::column_from_i64_values({}) : counted.values;
  Series out = frame::series_new(index::label_name_from_str(name), std::move(rows), std::move(values));
  const Column* key =
      state.key_columns.size() == 1 ? frame::frame_column(state.frame, state.key_columns.front()) : nullptr;
  if (state.as_index && key != nullptr && key->dtype().is(types::DTypeKind::Datetime64) && key->dtype().tz()) {
    out.index = index::index_with_tz(std::move(out.index), *key->dtype().tz());
  }
  if (!state.unused_categories.empty()) {
    // The frame fill adds the zero rows and puts them in category order under sort.
    PyDataFrameGroupBy keyed = derive_groupby_state(state, state.frame);
    keyed.as_index = true;
    frame::DataFrame one = frame::frame_of_named_columns(out.index, std::nullopt, {{"size", out.values}});
    one = fill_unused_categories(std::move(one), keyed, "size");
    out = frame::series_new(out.name, one.index, *frame::frame_column_at(one, 0));
  }
  if (key != nullptr) out = finish_group_series(std::move(out), *key);
  return out;
}

// The index levels of `series` as leading columns, then its values, over a range index.
frame::DataFrame series_reset_index_all(const Series& series) {
  frame::NamedColumns columns;
  const Index& rows = series.index;
  auto level_column = [](const index::LabelVec& labels) {
    std::vector<types::Scalar> cells;
    cells.reserve(labels.size());
    for (const IndexLabel& label : labels) cells.push_back(types::label_scalar(label));
    return columnar::column_from_scalars(std::move(cells));
  };
  if (const auto& mi = rows.row_multiindex()) {
    for (std::size_t l = 0; l < mi->levels.size(); ++l) {
      const auto& name = mi->names[l];
      columns.emplace_back(name ? name->text : fmt::format("level_{}", l), level_column(mi->levels[l]));
    }
  } else {
    const auto slice = index::index_values_slice(rows);
    Column column = rows.categories() ? frame::categorical_column_from_index(rows, *rows.categories())
                                      : level_column(index::LabelVec(slice.begin(), slice.end()));
    columns.emplace_back(rows.name() ? rows.name()->text : std::string("index"), std::move(column));
  }
  columns.emplace_back(series.name.text, series.values);
  const auto n = static_cast<std::int64_t>(index::index_len(rows));
  return frame::frame_of_named_columns(index::default_range_index(n), std::nullopt, std::move(columns));
}

nb::object size_method(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("size", {});
  sig.bind(args, kwargs);
  auto state = borrow_groupby(self);
  return grouped_size(*state);
}

nb::object ngroup_method(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("ngroup", {pos("ascending")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool ascending = a.present(0) ? arg_bool(a[0], "ascending") : true;
  auto state = borrow_groupby(self);
  refuse_unused_categories(*state, "ngroup");
  const frame::FrameGrouping grouping = py_frame_groupby(*state);
  return new_series_object(frame::frame_ngroup(grouping, ascending));
}

nb::object cumcount_method(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("cumcount", {pos("ascending")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool ascending = arg_flag(a, 0, "ascending", true);
  auto state = borrow_groupby(self);
  const frame::FrameGrouping grouping = py_frame_groupby(*state);
  return new_series_object(frame::frame_cumcount(grouping, ascending));
}

// ---- value_counts ----

std::vector<std::string> subset_names(nb::handle subset) {
  if (PyUnicode_Check(subset.ptr())) raise_arg_error("subset", "Can't extract `str` to `Vec`");
  std::vector<std::string> out;
  nb::object it = nb::steal(PyObject_GetIter(subset.ptr()));
  if (!it.is_valid()) {
    PyErr_Clear();
    raise_arg_not_convertible(subset, "subset", "PySequence");
  }
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    if (!PyUnicode_Check(item.ptr())) raise_arg_not_convertible(item, "subset", "PyString");
    out.emplace_back(arg_str(item, "subset"));
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return out;
}

std::string names_as_set(const std::vector<std::string>& names) {
  std::string out = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out + "}";
}

[[noreturn]] void raise_value_error(const std::string& text) {
  PyErr_SetString(PyExc_ValueError, text.c_str());
  throw nb::python_error();
}

struct PrefixHash {
  std::size_t operator()(const std::vector<IndexLabel>& prefix) const {
    std::size_t h = prefix.size();
    for (const IndexLabel& label : prefix) h = h * 1000003u ^ types::IndexLabelHash{}(label);
    return h;
  }
};
struct PrefixEq {
  bool operator()(const std::vector<IndexLabel>& a, const std::vector<IndexLabel>& b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!types::label_eq(a[i], b[i])) return false;
    }
    return true;
  }
};

int prefix_cmp(const std::vector<IndexLabel>& a, const std::vector<IndexLabel>& b, std::size_t width) {
  const std::size_t n = std::min({a.size(), b.size(), width});
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = types::label_cmp(a[i], b[i]); c != 0) return c;
  }
  const std::size_t la = std::min(a.size(), width);
  const std::size_t lb = std::min(b.size(), width);
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

nb::object value_counts_method(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("value_counts", {pos("subset"), pos("normalize"), pos("sort"), pos("ascending"),
                                              pos("dropna")});
  const BoundArgs a = sig.bind(args, kwargs);
  std::optional<std::vector<std::string>> subset;
  if (a.present(0)) subset = subset_names(a[0]);
  const bool normalize = arg_flag(a, 1, "normalize", false);
  const bool sort = arg_flag(a, 2, "sort", true);
  const bool ascending = arg_flag(a, 3, "ascending", false);
  const bool dropna = arg_flag(a, 4, "dropna", true);

  auto state = borrow_groupby(self);
  refuse_unused_categories(*state, "value_counts");
  const std::vector<std::string> candidates = groupby_value_columns(*state);
  std::vector<std::string> counted = candidates;
  if (subset) {
    auto collect = [&](auto&& wanted) {
      std::vector<std::string> out;
      for (const std::string& name : *subset) {
        if (wanted(name) && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
      }
      return out;
    };
    const std::vector<std::string> keys = collect([&](const std::string& name) {
      for (std::size_t k = 0; k < state->key_columns.size(); ++k) {
        if (state->key_columns[k] == name && !is_private_key(*state, k)) return true;
      }
      return false;
    });
    if (!keys.empty()) {
      raise_value_error(fmt::format("Keys {} in subset cannot be in the groupby column keys.", names_as_set(keys)));
    }
    const std::vector<std::string> missing = collect([&](const std::string& name) {
      return std::find(candidates.begin(), candidates.end(), name) == candidates.end();
    });
    if (!missing.empty()) {
      raise_value_error(fmt::format("Keys {} in subset do not exist in the DataFrame.", names_as_set(missing)));
    }
    counted.clear();
    for (const std::string& name : candidates) {
      if (std::find(subset->begin(), subset->end(), name) != subset->end()) counted.push_back(name);
    }
  }

  PyDataFrameGroupBy combined;
  combined.frame = frame::frame_clone(state->frame);
  combined.key_columns = state->key_columns;
  combined.key_names = state->key_names;
  for (const std::string& name : counted) {
    combined.key_columns.push_back(name);
    combined.key_names.emplace_back(groupby_column_name(*state, name));
  }
  combined.label_source = state->label_source;
  combined.group_cache = std::make_shared<const frame::SeriesGroupIdsCell>();
  combined.as_index = true;
  combined.sort = state->sort;
  combined.group_keys = state->group_keys;
  combined.dropna = state->dropna && dropna;
  Series sizes = size_series(combined, "");

  // Each row's labels and count.
  const std::size_t width = state->key_columns.size();
  const std::uint64_t n = index::index_len(sizes.index);
  std::vector<std::vector<IndexLabel>> labels;
  labels.reserve(n);
  if (const auto& mi = sizes.index.row_multiindex()) {
    for (std::uint64_t i = 0; i < n; ++i) labels.push_back(*index::multiindex_row(*mi, i));
  } else {
    for (const IndexLabel& label : index::index_values_slice(sizes.index)) labels.push_back({label});
  }
  std::vector<std::int64_t> counts(n, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::optional<types::Scalar> cell = columnar::column_scalar_at(sizes.values, i);
    if (cell && !cell->is_missing()) counts[i] = types::scalar_to_int64(*cell);
  }

  std::vector<std::uint64_t> order;
  order.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    bool keep = true;
    if (state->dropna != dropna) {
      for (std::size_t j = 0; j < labels[i].size() && keep; ++j) {
        const bool in_prefix = j < width;
        if (types::label_is_missing(labels[i][j]) && (in_prefix ? state->dropna : dropna)) keep = false;
      }
    }
    if (keep) order.push_back(i);
  }
  if (sort) {
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t x, std::uint64_t y) {
      return ascending ? counts[x] < counts[y] : counts[x] > counts[y];
    });
  }
  if (state->sort) {
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t x, std::uint64_t y) {
      return prefix_cmp(labels[x], labels[y], width) < 0;
    });
  }

  Series taken = frame::series_take_positions(sizes, order);
  Column values = columnar::column_from_i64_values({});
  if (normalize) {
    absl::flat_hash_map<std::vector<IndexLabel>, std::int64_t, PrefixHash, PrefixEq> totals;
    auto prefix_of = [&](std::uint64_t i) {
      const auto& row = labels[i];
      return std::vector<IndexLabel>(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(std::min(width, row.size())));
    };
    for (const std::uint64_t i : order) totals[prefix_of(i)] += counts[i];
    std::vector<double> shares;
    shares.reserve(order.size());
    for (const std::uint64_t i : order) {
      const std::int64_t total = totals[prefix_of(i)];
      shares.push_back(total == 0 ? 0.0 : static_cast<double>(counts[i]) / static_cast<double>(total));
    }
    values = columnar::column_from_f64_values(std::move(shares));
  } else {
    std::vector<std::int64_t> kept;
    kept.reserve(order.size());
    for (const std::uint64_t i : order) kept.push_back(counts[i]);
    values = columnar::column_from_i64_values(std::move(kept));
  }
  Series out = frame::series_new(index::label_name_from_str(normalize ? "proportion" : "count"), taken.index,
                                 std::move(values));
  if (state->as_index) return new_series_object(std::move(out));
  return new_dataframe_object(series_reset_index_all(out));
}

}  // namespace groupby_counts_local
}  // namespace

nb::object grouped_size(const PyDataFrameGroupBy& state) {
  using namespace groupby_counts_local;
  Series out = size_series(state, state.as_index ? "" : "size");
  if (state.as_index) return new_series_object(std::move(out));
  return new_dataframe_object(series_reset_index_all(out));
}

std::span<PyMethodDef> groupby_listing_methods() {
  using namespace groupby_counts_local;
  static PyMethodDef methods[] = {
      QV_GROUPBY_METHOD("size", size_method,
                        "size($self)\n--\n\nThe number of rows of every group, missing values included."),
      QV_GROUPBY_METHOD("ngroup", ngroup_method,
                        "ngroup($self, ascending=True)\n--\n\nEach row's group number."),
      QV_GROUPBY_METHOD("cumcount", cumcount_method,
                        "cumcount($self, ascending=True)\n--\n\nEach row's position within its group."),
      QV_GROUPBY_METHOD("value_counts", value_counts_method,
                        "value_counts($self, subset=None, normalize=False, sort=True, ascending=False, "
                        "dropna=True)\n--\n\nThe count (or share) of each combination of values within each "
                        "group."),
  };
  return methods;
}

}  // namespace qv::py
