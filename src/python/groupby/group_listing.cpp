// The group list of a DataFrameGroupBy, its key index and key labels, and the dicts that
// `groups` and `indices` answer.
#include "python/groupby/group_listing.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "columnar/storage/column.h"
#include "frame/groupby/group_keys.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/positional_ops.h"
#include "frame/model/column_labels.h"
#include "index/index_edit.h"
#include "index/multi_index.h"
#include "python/convert/to_numpy.h"
#include "python/convert/to_python.h"
#include "python/groupby/groupby_state.h"
#include "python/index/axis_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace group_listing_local {

using types::IndexLabel;

// Each group's position among the categories of the first key column, computed once per
// group; a key that is no category goes after all of them.
void sort_groups_by_category(std::vector<GroupEntry>& groups, const columnar::CategoricalMeta& meta) {
  std::vector<IndexLabel> categories;
  categories.reserve(meta.categories.size());
  for (const types::Scalar& c : meta.categories) {
    categories.push_back(frame::key_label_from_scalar(c));
  }
  index::LabelPositionMap first;
  for (std::uint64_t i = 0; i < categories.size(); ++i) first.try_emplace(categories[i], i);
  const std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
  order.reserve(groups.size());
  for (std::uint64_t g = 0; g < groups.size(); ++g) {
    std::uint64_t pos = last;
    if (auto it = first.find(groups[g].key); it != first.end()) {
      pos = it->second;
    } else {
      for (std::uint64_t i = 0; i < categories.size(); ++i) {
        if (types::label_eq(categories[i], groups[g].key)) {
          pos = i;
          break;
        }
      }
    }
    order.emplace_back(pos, g);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<GroupEntry> sorted;
  sorted.reserve(groups.size());
  for (const auto& [pos, g] : order) sorted.push_back(std::move(groups[g]));
  groups = std::move(sorted);
}

}  // namespace group_listing_local
}  // namespace

nb::object numpy_flavoured(const types::IndexLabel& label, nb::handle numpy) {
  if (label.is(types::IndexLabelKind::Int64)) return numpy.attr("int64")(label.as_int64());
  if (label.is(types::IndexLabelKind::Float64)) return numpy.attr("float64")(label.as_f64());
  return label_to_py(label);
}

std::vector<GroupEntry> groupby_groups(const PyDataFrameGroupBy& state, bool with_unused) {
  using namespace group_listing_local;
  const frame::FrameGrouping grouping = py_frame_groupby(state);
  frame::LabelRows listed = frame::frame_group_rows_by_label(grouping);
  std::vector<GroupEntry> groups;
  groups.reserve(listed.size() + (with_unused ? state.unused_categories.size() : 0));
  for (auto& [label, rows] : listed) groups.push_back(GroupEntry{std::move(label), std::move(rows)});
  if (!with_unused || state.unused_categories.empty()) return groups;
  for (const types::Scalar& category : state.unused_categories) {
    groups.push_back(GroupEntry{frame::key_label_from_scalar(category), {}});
  }
  if (state.sort && !state.key_columns.empty()) {
    const columnar::Column* key = frame::frame_column(state.frame, state.key_columns.front());
    if (key && key->categories()) sort_groups_by_category(groups, *key->categories());
  }
  return groups;
}

index::Index group_key_index(const PyDataFrameGroupBy& state, const std::vector<GroupEntry>& groups) {
  if (state.key_names.size() == 1) {
    index::LabelVec labels;
    labels.reserve(groups.size());
    for (const GroupEntry& g : groups) labels.push_back(g.key);
    index::Index out = index::index_new(std::move(labels));
    if (state.key_names.front()) out.set_name(index::label_name_clone(*state.key_names.front()));
    return out;
  }
  const frame::FrameGrouping grouping = py_frame_groupby(state);
  return frame::group_row_labels(grouping).labels;
}

std::vector<std::vector<types::IndexLabel>> group_key_labels(const PyDataFrameGroupBy& state,
                                                             const std::vector<GroupEntry>& groups) {
  const index::Index keys = group_key_index(state, groups);
  std::vector<std::vector<types::IndexLabel>> out;
  if (const auto& mi = keys.row_multiindex()) {
    const std::uint64_t n = index::multiindex_height(*mi);
    out.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) out.push_back(*index::multiindex_row(*mi, i));
  } else {
    const auto labels = index::index_values_slice(keys);
    out.reserve(labels.size());
    for (const types::IndexLabel& label : labels) out.push_back({label});
  }
  if (out.size() != groups.size()) {
    // Groups appended for unused categories lie beyond the key index: use their own keys.
    out.clear();
    out.reserve(groups.size());
    for (const GroupEntry& g : groups) out.push_back({g.key});
  }
  return out;
}

nb::object group_dict(const std::vector<std::vector<types::IndexLabel>>& keys,
                      const std::vector<GroupEntry>& groups, const PyDataFrameGroupBy* state) {
  using namespace group_listing_local;
  const std::size_t n = std::min(keys.size(), groups.size());
  if (state) {
    nb::object out = new_pretty_dict();
    for (std::size_t g = 0; g < n; ++g) {
      nb::object key;
      if (keys[g].size() == 1) {
        key = label_to_py(keys[g].front());
      } else {
        nb::list key_items;
        for (const auto& label : keys[g]) key_items.append(label_to_py(label));
        key = nb::tuple(key_items);
      }
      // A frame over a row MultiIndex hands out its rows' tuples, not the flat joined texts.
      nb::object value = state->frame.row_multiindex
                             ? multiindex_object(index::multiindex_take(*state->frame.row_multiindex, groups[g].rows))
                             : py_index_from_engine(index::index_take(state->frame.index, groups[g].rows));
      if (PyDict_SetItem(out.ptr(), key.ptr(), value.ptr()) != 0) throw nb::python_error();
    }
    return out;
  }
  nb::object numpy = nb::module_::import_("numpy");
  nb::dict out;
  for (std::size_t g = 0; g < n; ++g) {
    nb::object key;
    if (keys[g].size() == 1) {
      key = numpy_flavoured(keys[g].front(), numpy);
    } else {
      nb::list key_items;
      for (const auto& label : keys[g]) key_items.append(numpy_flavoured(label, numpy));
      key = nb::tuple(key_items);
    }
    std::vector<std::int64_t> rows(groups[g].rows.begin(), groups[g].rows.end());
    nb::object value = i64_vec_to_numpy(rows, "int64");
    if (PyDict_SetItem(out.ptr(), key.ptr(), value.ptr()) != 0) throw nb::python_error();
  }
  return out;
}

}  // namespace qv::py
