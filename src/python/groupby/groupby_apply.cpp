// DataFrameGroupBy.apply: a Python callable per group, its results laid out by kind.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/groupby/group_listing.h"
#include "python/groupby/groupby_combine.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_state.h"
#include "python/module/new_objects.h"

namespace qv::py {

namespace {
namespace groupby_apply_local {

constexpr std::string_view kMixedKinds =
    "DataFrameGroupBy.apply of a function returning different kinds of results (frames, Series, scalars) for "
    "different groups";

// Whether two label runs are equal label by label.
bool same_labels(std::span<const types::IndexLabel> a, std::span<const types::IndexLabel> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!types::label_eq(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace groupby_apply_local
}  // namespace

nb::object group_key_to_py(const std::vector<types::IndexLabel>& labels) {
  if (labels.size() == 1) return label_to_py(labels.front());
  nb::list items;
  for (const auto& label : labels) items.append(label_to_py(label));
  return nb::tuple(items);
}

nb::object grouped_apply(const PyDataFrameGroupBy& s, nb::handle func, nb::handle args, bool include_groups,
                         nb::handle kwargs) {
  using namespace groupby_apply_local;
  // Shown grouping columns are keys given as the caller's own columns; others are private.
  bool any_shown = false;
  for (std::size_t k = 0; k < s.key_columns.size(); ++k) any_shown = any_shown || !is_private_key(s, k);
  if (!s.selection && include_groups && any_shown) {
    warn_with(PyExc_DeprecationWarning,
              "DataFrameGroupBy.apply operated on the grouping columns. This behavior is deprecated, and in a future "
              "version of quorvin the grouping columns will be excluded from the operation. Either pass "
              "include_groups=False to exclude the groupings or explicitly select the grouping columns after "
              "groupby to silence this warning.");
  }
  std::vector<std::string> columns;
  if (s.selection) {
    columns = *s.selection;
  } else {
    for (std::string_view name : frame::frame_column_names(s.frame)) {
      bool drop = false;
      for (std::size_t k = 0; k < s.key_columns.size(); ++k) {
        if (s.key_columns[k] != name) continue;
        if (is_private_key(s, k) || !include_groups) drop = true;
      }
      if (!drop) columns.emplace_back(name);
    }
  }
  const frame::DataFrame source =
      finish_group_frame(s, with_engine_errors([&] { return frame::select_columns(s.frame, columns); }));

  const std::vector<GroupEntry> groups = groupby_groups(s, true);
  const index::Index key_index = with_engine_errors([&] { return group_key_index(s, groups); });
  const std::vector<std::vector<types::IndexLabel>> keys = group_key_labels(s, groups);

  std::vector<ApplyResult> results;
  results.reserve(groups.size());
  bool kept_rows = true;
  const auto source_labels = index::index_values_slice(source.index);
  std::vector<types::IndexLabel> group_labels;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& rows = groups[g].rows;
    frame::DataFrame chunk = with_engine_errors([&] { return frame::frame_take_rows_checked(source, rows); });
    nb::object group_frame = new_dataframe_object(std::move(chunk));
    nb::object key = g < keys.size() ? group_key_to_py(keys[g]) : label_to_py(groups[g].key);
    if (PyObject_SetAttrString(group_frame.ptr(), "name", key.ptr()) != 0) throw nb::python_error();
    nb::object returned = nb::steal(PyObject_Call(func.ptr(), call_args_tuple(group_frame, args).ptr(),
                                                  kwargs.is_valid() ? kwargs.ptr() : nullptr));
    if (!returned.is_valid()) throw nb::python_error();
    ApplyResult result = classify_apply_result(returned);
    if (kept_rows) {
      const auto* f = std::get_if<frame::DataFrame>(&result);
      if (!f) {
        kept_rows = false;
      } else {
        group_labels.clear();
        for (std::uint64_t r : rows) group_labels.push_back(source_labels[r]);
        kept_rows = same_labels(index::index_values_slice(f->index), group_labels);
      }
    }
    results.push_back(std::move(result));
  }

  std::size_t first = 0;
  while (first < results.size() && std::holds_alternative<ApplyMissing>(results[first])) ++first;
  if (first == results.size()) return new_dataframe_object(frame::empty_frame());

  if (std::holds_alternative<frame::DataFrame>(results[first])) {
    std::vector<frame::DataFrame> frames;
    std::vector<std::uint64_t> numbers;
    std::vector<std::uint64_t> positions;
    for (std::size_t g = 0; g < results.size(); ++g) {
      if (std::holds_alternative<ApplyMissing>(results[g])) continue;
      auto* f = std::get_if<frame::DataFrame>(&results[g]);
      if (!f) raise_not_supported(kMixedKinds);
      frames.push_back(std::move(*f));
      numbers.push_back(g);
      positions.insert(positions.end(), groups[g].rows.begin(), groups[g].rows.end());
    }
    CombineMode mode = s.group_keys ? CombineMode::UnderKeys : kept_rows ? CombineMode::RowOrder : CombineMode::GroupOrder;
    std::vector<std::vector<types::IndexLabel>> outer;
    std::vector<std::optional<index::LabelName>> names;
    if (mode == CombineMode::UnderKeys) {
      outer = result_key_labels(s.as_index, key_index, numbers);
      names = result_key_names(s.as_index, key_index);
    }
    return new_dataframe_object(combine_group_frames(std::move(frames), mode, outer, names, positions));
  }

  if (std::holds_alternative<frame::Series>(results[first])) {
    for (const auto& r : results) {
      if (!std::holds_alternative<frame::Series>(r) && !std::holds_alternative<ApplyMissing>(r)) {
        raise_not_supported(kMixedKinds);
      }
    }
    const frame::Series& lead = std::get<frame::Series>(results[first]);
    const auto lead_labels = index::index_values_slice(lead.index);
    bool shared = true;
    for (const auto& r : results) {
      if (const auto* ser = std::get_if<frame::Series>(&r)) {
        shared = shared && same_labels(index::index_values_slice(ser->index), lead_labels);
      }
    }
    if (shared) {
      const std::vector<types::IndexLabel> labels(lead_labels.begin(), lead_labels.end());
      return group_series_to_frame(s, results, labels, key_index);
    }
    std::vector<frame::Series> series;
    series.reserve(results.size());
    const index::Index lead_index = lead.index;  // the results are moved from below
    const std::uint64_t lead_len = index::index_len(lead_index);
    for (auto& r : results) {
      if (auto* ser = std::get_if<frame::Series>(&r)) {
        series.push_back(std::move(*ser));
      } else {
        series.push_back(frame::series_from_parts(index::LabelName{}, lead_index,
                                                  columnar::column_from_f64_vec(std::vector<double>(lead_len, std::nan("")))));
      }
    }
    std::vector<std::vector<types::IndexLabel>> outer;
    std::vector<std::optional<index::LabelName>> names;
    if (s.group_keys) {
      std::vector<std::uint64_t> numbers(results.size());
      for (std::size_t g = 0; g < numbers.size(); ++g) numbers[g] = g;
      outer = result_key_labels(s.as_index, key_index, numbers);
      names = result_key_names(s.as_index, key_index);
    }
    return new_series_object(combine_group_series(std::move(series),
                                                  s.group_keys ? CombineMode::UnderKeys : CombineMode::GroupOrder,
                                                  outer, names, {}));
  }

  if (!s.as_index) {
    raise_not_supported(
        "DataFrameGroupBy.apply(as_index=False) of a function returning scalars (the result column would be named "
        "None)");
  }
  std::vector<types::Scalar> values;
  values.reserve(results.size());
  for (auto& r : results) {
    if (auto* v = std::get_if<types::Scalar>(&r)) {
      values.push_back(std::move(*v));
    } else if (std::holds_alternative<ApplyMissing>(r)) {
      values.push_back(types::Scalar::null(types::NullKind::NaN));
    } else {
      raise_not_supported(kMixedKinds);
    }
  }
  columnar::Column column = [&] {
    try {
      return columnar::column_from_scalars(std::move(values));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  return with_engine_errors([&] {
    return new_series_object(frame::series_from_parts(index::LabelName{}, key_index, std::move(column)));
  });
}

nb::object groupby_apply_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("apply", {pos_required("func"), kw_only("include_groups")}, true, true);
  BoundArgs a = sig.bind(args, kwargs);
  const bool include_groups = arg_flag(a, 1, "include_groups", true);
  SharedRef<PyDataFrameGroupBy> s = borrow_groupby(self);
  return grouped_apply(*s, a[0], a.extra_args, include_groups, a.extra_kwargs);
}

}  // namespace qv::py
