// DataFrameGroupBy.transform and pct_change, and the member table of the callback family.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/groupby/group_listing.h"
#include "frame/groupby/group_transforms.h"
#include "python/groupby/groupby_combine.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_methods.h"
#include "python/groupby/groupby_state.h"
#include "python/groupby/grouped_ops.h"
#include "python/module/new_objects.h"
#include "types/error.h"


namespace qv::py {

namespace {
namespace groupby_transform_local {

bool given(nb::handle h) { return h.is_valid(); }
bool given_not_none(nb::handle h) { return h.is_valid() && !h.is_none(); }

frame::DataFrame transform_by_name(const PyDataFrameGroupBy& s, const frame::FrameGrouping& grouping,
                                   std::string_view name) {
  return finish_grouped_result(s, with_engine_errors([&] { return frame::groupby_transform_by_name(grouping, name); }));
}

frame::DataFrame engine_pct_change(const frame::FrameGrouping& grouping, std::int32_t periods,
                                   std::optional<std::string_view> fill, std::optional<std::uint64_t> limit) {
  return frame::groupby_pct_change(grouping, periods, fill, limit);
}

// Whether a row that belongs to a group holds a missing value in a value column.
bool grouped_rows_hold_missing(const PyDataFrameGroupBy& s) {
  std::vector<const columnar::Column*> holding;
  for (const auto& name : groupby_value_columns(s)) {
    const columnar::Column* c = frame::frame_column(s.frame, name);
    if (c && columnar::column_has_nulls(*c)) holding.push_back(c);
  }
  if (holding.empty()) return false;
  const std::vector<GroupEntry> groups = groupby_groups(s, false);
  for (const columnar::Column* c : holding) {
    const auto values = columnar::column_values(*c);
    for (const auto& g : groups) {
      for (std::uint64_t r : g.rows) {
        if (r < values.size() && values[r].is_missing()) return true;
      }
    }
  }
  return false;
}

}  // namespace groupby_transform_local
}  // namespace

PctChangeArgs groupby_pct_change_args(std::string_view class_name, nb::handle fill_method, nb::handle limit,
                                      nb::handle freq, nb::handle axis, bool default_fill_matters) {
  using namespace groupby_transform_local;
  const std::string tail =
      ".pct_change are deprecated and will be removed in a future version. Either fill in any non-leading NA values "
      "prior to calling pct_change or specify 'fill_method=None' to not fill NA values.";
  if (given_not_none(fill_method) || given(limit)) {
    warn_future(fmt::format("The 'fill_method' keyword being not None and the 'limit' keyword in {}{}", class_name, tail));
  }
  PctChangeArgs out;
  if (!given(fill_method)) {
    if (!given(limit) && default_fill_matters) {
      warn_future(fmt::format(
          "The default fill_method='ffill' in {}.pct_change is deprecated and will be removed in a future version. "
          "Either fill in any non-leading NA values prior to calling pct_change or specify 'fill_method=None' to not "
          "fill NA values.",
          class_name));
    }
    out.fill_method = "ffill";
  } else if (!fill_method.is_none()) {
    const std::string_view text = arg_str(fill_method, "fill_method");
    if (text != "ffill" && text != "bfill") {
      PyErr_SetString(PyExc_AttributeError, fmt::format("'{}' object has no attribute '{}'", class_name, text).c_str());
      throw nb::python_error();
    }
    out.fill_method = std::string(text);
  }
  if (given_not_none(limit)) out.limit = arg_count(limit, "limit");
  groupby_axis(class_name, "pct_change", axis, false);
  reject_unsupported_kwargs(fmt::format("{}.pct_change", class_name), {{"freq", !given_not_none(freq)}});
  return out;
}

frame::DataFrame grouped_pct_change(const PyDataFrameGroupBy& s, std::int64_t periods, nb::handle fill_method,
                                    nb::handle limit, nb::handle freq, nb::handle axis) {
  using namespace groupby_transform_local;
  if (periods < std::numeric_limits<std::int32_t>::min() || periods > std::numeric_limits<std::int32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
    throw nb::python_error();
  }
  const bool missing = !given(fill_method) && !given(limit) && grouped_rows_hold_missing(s);
  const PctChangeArgs parsed = groupby_pct_change_args("DataFrameGroupBy", fill_method, limit, freq, axis, missing);
  frame::DataFrame result = with_engine_errors([&] {
    const frame::FrameGrouping grouping = py_frame_groupby(s);
    std::optional<std::string_view> fill;
    if (parsed.fill_method) fill = *parsed.fill_method;
    return engine_pct_change(grouping, static_cast<std::int32_t>(periods), fill, parsed.limit);
  });
  return finish_grouped_result(s, std::move(result));
}

frame::DataFrame grouped_transform_callable(const PyDataFrameGroupBy& s, nb::handle func, nb::handle args,
                                            nb::handle kwargs) {
  const frame::DataFrame values = finish_group_frame(
      s, with_engine_errors([&] { return frame::select_columns(s.frame, groupby_value_columns(s)); }));
  const std::vector<GroupEntry> groups = groupby_groups(s, false);
  const auto labels = index::index_values_slice(values.index);
  std::vector<frame::DataFrame> frames;
  frames.reserve(groups.size());
  std::vector<std::uint64_t> positions;
  for (const auto& g : groups) {
    frame::DataFrame chunk = with_engine_errors([&] { return frame::frame_take_rows_checked(values, g.rows); });
    nb::object group_frame = new_dataframe_object(std::move(chunk));
    nb::object returned = nb::steal(PyObject_Call(func.ptr(), call_args_tuple(group_frame, args).ptr(),
                                                  kwargs.is_valid() ? kwargs.ptr() : nullptr));
    if (!returned.is_valid()) throw nb::python_error();
    ApplyResult result = classify_apply_result(returned);
    auto* f = std::get_if<frame::DataFrame>(&result);
    bool over_rows = f != nullptr;
    if (f) {
      const auto got = index::index_values_slice(f->index);
      over_rows = got.size() == g.rows.size();
      for (std::size_t i = 0; over_rows && i < got.size(); ++i) over_rows = types::label_eq(got[i], labels[g.rows[i]]);
    }
    if (!over_rows) {
      raise_not_supported(
          "DataFrameGroupBy.transform(func) whose func does not return a frame over its group's rows (a reduction "
          "would be broadcast)");
    }
    frames.push_back(std::move(*f));
    positions.insert(positions.end(), g.rows.begin(), g.rows.end());
  }
  if (positions.size() != frame::frame_row_count(s.frame)) {
    raise_not_supported(
        "DataFrameGroupBy.transform(func) with rows whose key is missing (such rows would get NaN)");
  }
  return finish_grouped_result(s, combine_group_frames(std::move(frames), CombineMode::RowOrder, {}, {}, positions));
}

nb::object groupby_transform_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  using namespace groupby_transform_local;
  static const Signature sig("transform", {pos_required("func")}, true, true);
  BoundArgs a = sig.bind(args, kwargs);
  SharedRef<PyDataFrameGroupBy> s = borrow_groupby(self);
  const frame::FrameGrouping grouping = with_engine_errors([&] { return py_frame_groupby(*s); });
  nb::handle func = a[0];
  if (!PyUnicode_Check(func.ptr())) {
    return new_dataframe_object(grouped_transform_callable(*s, func, a.extra_args, a.extra_kwargs));
  }
  const std::string name(arg_str(func, "func"));
  const bool extra = (a.extra_args.is_valid() && nb::len(a.extra_args) > 0) ||
                     (a.extra_kwargs.is_valid() && nb::len(a.extra_kwargs) > 0);
  if (extra) raise_not_supported(fmt::format("DataFrameGroupBy.transform('{}') with arguments", name));
  frame::DataFrame out = [&]() -> frame::DataFrame {
    if (name == "diff") return grouped_diff(*s, 1, nb::handle());
    if (name == "ffill") return grouped_ffill(*s, std::nullopt);
    if (name == "bfill") return grouped_bfill(*s, std::nullopt);
    if (name == "cumsum") return grouped_cumsum(*s, nb::handle(), false);
    if (name == "cummin") return grouped_cummin(*s, nb::handle(), false);
    if (name == "cummax") return grouped_cummax(*s, nb::handle(), false);
    if (name == "cumprod") return grouped_cumprod(*s, nb::handle(), false);
    if (name == "pct_change") return grouped_pct_change(*s, 1, nb::handle(), nb::handle(), nb::handle(), nb::handle());
    return transform_by_name(*s, grouping, name);
  }();
  return new_dataframe_object(std::move(out));
}

nb::object groupby_pct_change_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("pct_change", {pos("periods"), pos("fill_method"), pos("limit"), pos("freq"), pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::int64_t periods = a.given(0) ? arg_i64(a[0], "periods") : 1;
  SharedRef<PyDataFrameGroupBy> s = borrow_groupby(self);
  return new_dataframe_object(grouped_pct_change(*s, periods, a[1], a[2], a[3], a[4]));
}

std::span<PyMethodDef> groupby_callback_methods() {
  static PyMethodDef methods[] = {
      QV_GROUPBY_METHOD("apply", groupby_apply_body,
                        "apply($self, func, *args, include_groups=True, **kwargs)\n--\n\n"
                        "Call func on each group's frame and combine the results."),
      QV_GROUPBY_METHOD("transform", groupby_transform_body,
                        "transform($self, func, *args, **kwargs)\n--\n\n"
                        "A frame like the grouped one, each row computed within its group."),
      QV_GROUPBY_METHOD("pct_change", groupby_pct_change_body,
                        "pct_change($self, periods=1, fill_method=..., limit=..., freq=None, axis=...)\n--\n\n"
                        "Relative change against the value periods rows earlier in the group."),
      QV_GROUPBY_METHOD("filter", groupby_filter_body,
                        "filter($self, func, dropna=True)\n--\n\n"
                        "The rows of the groups for which func answers true, in row order."),
      QV_GROUPBY_METHOD("pipe", groupby_pipe_body,
                        "pipe($self, func, *args, **kwargs)\n--\n\n"
                        "Call func with a copy of this groupby and return its result."),
      QV_GROUPBY_METHOD("get_group", groupby_get_group_body,
                        "get_group($self, name, obj=None)\n--\n\n"
                        "The rows of the group with this key."),
  };
  return methods;
}

}  // namespace qv::py
