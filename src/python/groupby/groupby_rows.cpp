// head, tail, nth, take and sample of DataFrameGroupBy: rows chosen by their position
// inside their group.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frame/groupby/group_results.h"
#include "frame/groupby/positional_ops.h"
#include "frame/model/column_select.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/groupby/group_listing.h"
#include "python/groupby/groupby_combine.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_methods.h"
#include "python/groupby/groupby_sample.h"
#include "python/groupby/groupby_state.h"
#include "python/module/new_objects.h"

namespace qv::py {

namespace {
namespace groupby_rows_local {

// A conversion failure of a position list: named after the keyword when there is one.
[[noreturn]] void raise_list_error(std::optional<std::string_view> name, std::string_view message) {
  if (name) raise_arg_error(*name, message);
  raise_type_error(message);
}

// The pending Python error's text, cleared.
std::string pending_text() {
  nb::python_error err;
  return nb::str(err.value()).c_str();
}

std::int64_t list_item(nb::handle item, std::optional<std::string_view> name) {
  PyObject* index = PyNumber_Index(item.ptr());
  if (index == nullptr) {
    if (!name) throw nb::python_error();
    raise_list_error(name, pending_text());
  }
  const long long v = PyLong_AsLongLong(index);
  Py_DECREF(index);
  if (v == -1 && PyErr_Occurred()) {
    if (!name) throw nb::python_error();
    // Keep the class (OverflowError) and put the keyword in front.
    const std::string text = fmt::format("argument '{}': {}", *name, pending_text());
    PyErr_SetString(PyExc_OverflowError, text.c_str());
    throw nb::python_error();
  }
  return v;
}

// A sequence of integers; a str is not a list of positions.
std::vector<std::int64_t> int_list(nb::handle value, std::optional<std::string_view> name) {
  if (PyUnicode_Check(value.ptr())) raise_list_error(name, "Can't extract `str` to `Vec`");
  if (!PySequence_Check(value.ptr())) {
    raise_list_error(name, fmt::format("'{}' object cannot be converted to 'Sequence'", type_name_of(value)));
  }
  std::vector<std::int64_t> out;
  nb::object items = nb::steal(PySequence_Fast(value.ptr(), "expected a sequence"));
  if (!items.is_valid()) throw nb::python_error();
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.ptr());
  out.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) out.push_back(list_item(PySequence_Fast_GET_ITEM(items.ptr(), i), name));
  return out;
}

// nth's n: one integer, or a list of them.
std::vector<std::int64_t> nth_positions(nb::handle n) {
  // A numpy array has __index__ too, but it is a list of positions.
  if (PyLong_Check(n.ptr()) || (PyIndex_Check(n.ptr()) && !PySequence_Check(n.ptr()))) {
    return {list_item(n, std::nullopt)};
  }
  return int_list(n, std::nullopt);
}

// Position p of a group of `size` rows (negative p counts from its end), if inside it.
std::optional<std::uint64_t> in_group(std::int64_t p, std::uint64_t size) {
  const auto len = static_cast<std::int64_t>(size);
  const std::int64_t q = p < 0 ? p + len : p;
  if (q < 0 || q >= len) return std::nullopt;
  return static_cast<std::uint64_t>(q);
}

frame::DataFrame head_or_tail(const PyDataFrameGroupBy& state, std::int64_t n, bool head) {
  return with_engine_errors([&] {
    const frame::FrameGrouping grouping = py_frame_groupby(state);
    frame::DataFrame rows = head ? frame::groupby_head(grouping, n) : frame::groupby_tail(grouping, n);
    return finish_grouped_result(state, std::move(rows));
  });
}

nb::object head(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("head", {pos("n")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::int64_t n = a.given(0) ? arg_i64(a[0], "n") : 5;
  auto ref = borrow_groupby(self);
  return new_dataframe_object(head_or_tail(*ref, n, true));
}

nb::object tail(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("tail", {pos("n")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::int64_t n = a.given(0) ? arg_i64(a[0], "n") : 5;
  auto ref = borrow_groupby(self);
  return new_dataframe_object(head_or_tail(*ref, n, false));
}

nb::object nth(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("nth", {pos_required("n"), pos("dropna")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::string_view> dropna = a.given(1) ? arg_opt_str(a[1], "dropna") : std::nullopt;
  reject_unsupported_kwargs("DataFrameGroupBy.nth", {{"dropna", !dropna.has_value()}});
  const std::vector<std::int64_t> wanted = nth_positions(a[0]);
  auto ref = borrow_groupby(self);
  const PyDataFrameGroupBy& state = *ref;
  const std::vector<GroupEntry> groups = with_engine_errors([&] { return groupby_groups(state, false); });
  std::vector<std::uint64_t> rows;
  for (const GroupEntry& group : groups) {
    for (std::int64_t p : wanted) {
      if (auto q = in_group(p, group.rows.size())) rows.push_back(group.rows[*q]);
    }
  }
  // Each row once, in the frame's order, whatever the order of the list.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const std::vector<std::string> columns = public_column_names(state);
  frame::DataFrame out = with_engine_errors([&] {
    frame::DataFrame taken = frame::frame_take_rows_checked(state.frame, rows);
    return finish_group_frame(state, frame::select_columns(taken, columns));
  });
  return new_dataframe_object(std::move(out));
}

nb::object take(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("take", {pos_required("indices"), pos("axis")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::vector<std::int64_t> indices = int_list(a[0], "indices");
  const std::optional<std::uint64_t> axis = a.given(1) ? arg_opt_count(a[1], "axis") : std::nullopt;
  reject_unsupported_kwargs("DataFrameGroupBy.take", {{"axis", !axis || *axis == 0}});
  auto ref = borrow_groupby(self);
  const PyDataFrameGroupBy& state = *ref;
  const std::vector<std::string> value_columns = groupby_value_columns(state);
  const frame::DataFrame values =
      with_engine_errors([&] { return finish_group_frame(state, frame::select_columns(state.frame, value_columns)); });
  const std::vector<GroupEntry> groups = with_engine_errors([&] { return groupby_groups(state, false); });
  const index::Index key_index = with_engine_errors([&] { return group_key_index(state, groups); });

  std::vector<frame::DataFrame> frames;
  frames.reserve(groups.size());
  std::vector<std::uint64_t> positions;  // the chosen rows, frame after frame
  bool own_rows = true;                  // every frame is exactly its group, in order
  for (const GroupEntry& group : groups) {
    std::vector<std::uint64_t> chosen;
    chosen.reserve(indices.size());
    for (std::int64_t i : indices) {
      const auto q = in_group(i, group.rows.size());
      if (!q) raise_index_error("indices are out-of-bounds");
      chosen.push_back(group.rows[*q]);
    }
    own_rows = own_rows && chosen == group.rows;
    frames.push_back(with_engine_errors([&] { return frame::frame_take_rows_checked(values, chosen); }));
    positions.insert(positions.end(), chosen.begin(), chosen.end());
  }

  CombineMode mode = CombineMode::GroupOrder;
  if (state.group_keys) {
    mode = CombineMode::UnderKeys;
  } else if (own_rows) {
    mode = CombineMode::RowOrder;
  }
  std::vector<std::vector<types::IndexLabel>> keys;
  std::vector<std::optional<index::LabelName>> names;
  if (mode == CombineMode::UnderKeys) {
    std::vector<std::uint64_t> numbers(groups.size());
    for (std::size_t g = 0; g < numbers.size(); ++g) numbers[g] = g;
    keys = result_key_labels(state.as_index, key_index, numbers);
    names = result_key_names(state.as_index, key_index);
  }
  frame::DataFrame out = with_engine_errors(
      [&] { return combine_group_frames(std::move(frames), mode, keys, names, positions); });
  return new_dataframe_object(std::move(out));
}

nb::object sample(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("sample", {pos("n"), pos("frac"), pos("replace"), pos("weights"), pos("random_state")});
  const BoundArgs a = sig.bind(args, kwargs);
  SampleOptions options;
  options.n = a.given(0) ? arg_opt_i64(a[0], "n") : std::nullopt;
  if (a.present(1)) options.frac = arg_f64(a[1], "frac");
  options.replace = a.present(2) && arg_bool(a[2], "replace");
  const nb::handle weights = a.present(3) ? a[3] : nb::handle();
  const nb::handle random_state = a.given(4) ? a[4] : nb::handle();
  auto ref = borrow_groupby(self);
  return new_dataframe_object(grouped_sample(*ref, options, weights, random_state));
}

PyMethodDef row_methods[] = {
    QV_GROUPBY_METHOD("head", head,
                      "head($self, n=5)\n--\n\nThe first n rows of every group (n < 0: all but the last |n|), "
                      "in the frame's row order."),
    QV_GROUPBY_METHOD("tail", tail,
                      "tail($self, n=5)\n--\n\nThe last n rows of every group (n < 0: all but the first |n|), "
                      "in the frame's row order."),
    QV_GROUPBY_METHOD("nth", nth,
                      "nth($self, n, dropna=None)\n--\n\nThe rows at position n (or at each position of a list) of "
                      "every group, in the frame's row order."),
    QV_GROUPBY_METHOD("take", take,
                      "take($self, indices, axis=None)\n--\n\nThe rows at the given positions of every group, group "
                      "after group."),
    QV_GROUPBY_METHOD("sample", sample,
                      "sample($self, n=None, frac=None, replace=False, weights=None, random_state=None)\n--\n\n"
                      "Rows drawn at random from every group by numpy's generator."),
};

}  // namespace groupby_rows_local
}  // namespace

std::span<PyMethodDef> groupby_row_methods() { return groupby_rows_local::row_methods; }

}  // namespace qv::py
