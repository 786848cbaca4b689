#include "python/reductions/frame_reductions.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "columnar/sort/sort_perm.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/reductions/row_group_counts.h"
#include "frame/select/index_columns.h"
#include "frame/sort/frame_sort.h"
#include "index/index_build.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/selection/frame_selection.h"
#include "frame/select/column_take.h"

namespace qv::py {

using frame::DataFrame;

namespace {
namespace frame_reductions_local {

bool red_absent(nb::handle h) { return !h.is_valid() || h.is_none(); }

// Positions of the columns each name bears, in name order.
std::vector<std::uint64_t> red_name_positions(const DataFrame& frame, const std::vector<std::string>& names) {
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

}  // namespace frame_reductions_local
}  // namespace

using namespace frame_reductions_local;

nb::object py_frame_value_counts(nb::handle frame_obj, nb::handle subset, bool normalize, bool sort, bool ascending,
                                 bool dropna) {
  PyDataFrame* v = downcast<PyDataFrame>(frame_obj);
  if (v == nullptr) raise_class_mismatch(frame_obj, ClassId::DataFrame);
  SharedRef<PyDataFrame> ref = borrow_shared(*v);
  const DataFrame& frame = ref->value;
  std::vector<std::uint64_t> positions;
  bool multi = true;
  if (red_absent(subset)) {
    for (std::uint64_t j = 0; j < frame::frame_shape(frame).second; ++j) positions.push_back(j);
  } else {
    std::vector<std::string> names;
    if (auto resolved = frame_key_column_names(frame, subset)) {
      names = std::move(*resolved);
    } else {
      names = extract_column_names(subset);
    }
    multi = PyList_Check(subset.ptr()) || PyTuple_Check(subset.ptr()) || is_instance_of(subset, ClassId::Index) ||
            type_name_of(subset) == "ndarray";
    if (frame.column_multiindex && PyTuple_Check(subset.ptr()) && column_tuple_key(frame, subset)) multi = false;
    positions = red_name_positions(frame, names);
  }
  try {
    const frame::RowGroupCounts groups = frame::frame_row_group_counts(frame, positions, dropna);
    DataFrame keys = frame::frame_take_rows(frame::frame_take_columns(frame, positions), groups.first_rows);
    std::vector<std::uint64_t> order(groups.counts.size());
    for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    if (sort) {
      // Key order first, then a stable sort by count keeps it among equal counts.
      const frame::NameList key_names = frame::frame_column_names_owned(keys);
      std::unique_ptr<bool[]> up(new bool[key_names.size() + 1]);
      for (std::size_t i = 0; i < key_names.size(); ++i) up[i] = true;
      std::vector<std::uint64_t> by_key;
      if (key_names.empty()) {
        by_key = order;
      } else {
        std::vector<std::vector<std::uint64_t>> rank;
        // Sort by every key column by position (names may repeat).
        DataFrame positional = frame::frame_set_column_names(keys, [&] {
          frame::NameList n;
          for (std::size_t i = 0; i < key_names.size(); ++i) n.push_back(fmt::format("{}", i));
          return n;
        }());
        by_key = frame::frame_sort_positions(positional, frame::frame_column_names_owned(positional),
                                             std::span<const bool>(up.get(), key_names.size()), frame::NaPosition::Last);
      }
      std::vector<std::uint64_t> count_keys(by_key.size());
      for (std::size_t i = 0; i < by_key.size(); ++i) {
        count_keys[i] = ascending ? groups.counts[by_key[i]] : ~groups.counts[by_key[i]];
      }
      const std::vector<std::uint64_t> by_count = columnar::radix_sort_permutation(count_keys);
      for (std::size_t i = 0; i < by_count.size(); ++i) order[i] = by_key[by_count[i]];
    }
    keys = frame::frame_take_rows(keys, order);
    // The result index: one level per key column, named by its label.
    const std::uint64_t nkeys = frame::frame_shape(keys).second;
    index::Index result_index = index::default_range_index(static_cast<std::int64_t>(order.size()));
    if (nkeys > 0) {
      std::vector<index::LabelVec> arrays;
      index::LevelNames level_names;
      for (std::uint64_t j = 0; j < nkeys; ++j) {
        const index::Index level = frame::index_from_column(*frame::frame_column_at(keys, j));
        std::span<const types::IndexLabel> labels = index::index_values_slice(level);
        arrays.emplace_back(labels.begin(), labels.end());
        const std::string name = *frame::column_name_at(keys, j);
        level_names.push_back(index::label_name_from_label(frame::frame_column_label(frame, name)));
        if (!multi) {
          result_index = level;
          result_index.set_name(index::label_name_from_label(frame::frame_column_label(frame, name)));
        }
      }
      if (multi) {
        index::MultiIndex mi = index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)),
                                                            std::move(level_names));
        result_index = joined_label_index(std::move(mi));
      }
    }
    columnar::Column values = [&] {
      if (normalize) {
        std::vector<double> shares;
        for (std::uint64_t g : order) {
          shares.push_back(groups.total == 0 ? 0.0
                                             : static_cast<double>(groups.counts[g]) / static_cast<double>(groups.total));
        }
        return columnar::column_from_f64_vec(std::move(shares));
      }
      std::vector<std::int64_t> counts;
      for (std::uint64_t g : order) counts.push_back(static_cast<std::int64_t>(groups.counts[g]));
      return columnar::column_from_i64_vec(std::move(counts));
    }();
    frame::Series out = frame::series_new_named_str(normalize ? "proportion" : "count", std::move(result_index),
                                                    std::move(values));
    return new_series_object(std::move(out));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
