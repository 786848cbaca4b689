// DataFrameGroupBy.filter, pipe and get_group.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frame/groupby/group_results.h"
#include "frame/groupby/positional_ops.h"
#include "frame/model/column_labels.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/groupby/group_listing.h"
#include "python/groupby/groupby_combine.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_state.h"
#include "python/module/new_objects.h"

namespace qv::py {

namespace {
namespace groupby_filter_local {

std::string answer_type_name(nb::handle value) {
  nb::object name = nb::getattr(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr()))), "__name__");
  return std::string(nb::str(name).c_str());
}

[[noreturn]] void raise_not_scalar_bool(nb::handle value) {
  PyErr_SetString(PyExc_TypeError,
                  fmt::format("filter function returned a {}, but expected a scalar bool", answer_type_name(value)).c_str());
  throw nb::python_error();
}

// Whether the predicate's answer keeps the group.
bool keeps_group(nb::handle answer) {
  nb::object value = nb::borrow(answer);
  if (PyObject_HasAttrString(value.ptr(), "squeeze")) {
    value = nb::steal(PyObject_CallMethod(value.ptr(), "squeeze", nullptr));
    if (!value.is_valid()) throw nb::python_error();
  }
  const std::string name = answer_type_name(value);
  if (PyBool_Check(value.ptr()) || name == "bool" || name == "bool_") {
    const int truth = PyObject_IsTrue(value.ptr());
    if (truth < 0) throw nb::python_error();
    return truth == 1;
  }
  const bool text = PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr());
  if (!text && PyObject_HasAttrString(value.ptr(), "__iter__")) raise_not_scalar_bool(value);
  if (py_scalar_is_missing(value)) return false;
  raise_not_scalar_bool(value);
}

// The rows of one group with every column, finished like a row selection.
nb::object group_frame_object(const PyDataFrameGroupBy& s, const std::vector<std::uint64_t>& rows) {
  frame::DataFrame taken = with_engine_errors([&] { return frame::frame_take_rows_checked(s.frame, rows); });
  return new_dataframe_object(finish_grouped_result(s, std::move(taken)));
}

// Key equality for get_group: by value, and a missing name (NaN, None, NaT) finds the
// group of missing keys that dropna=False keeps.
bool same_group_key(const types::IndexLabel& key, const types::IndexLabel& wanted) {
  return types::label_eq(key, wanted) || (types::label_is_missing(key) && types::label_is_missing(wanted));
}

}  // namespace groupby_filter_local
}  // namespace

nb::object group_rows_of(nb::handle self, nb::handle name, nb::handle obj) {
  nb::object indices = nb::getattr(self, "indices");
  nb::object positions = nb::steal(PyObject_GetItem(indices.ptr(), name.ptr()));
  if (!positions.is_valid()) throw nb::python_error();
  warn_future(
      "obj is deprecated and will be removed in a future version. Do ``df.iloc[gb.indices.get(name)]`` instead of "
      "``gb.get_group(name, obj=df)``.");
  nb::object iloc = nb::getattr(obj, "iloc");
  nb::object out = nb::steal(PyObject_GetItem(iloc.ptr(), positions.ptr()));
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

nb::object groupby_filter_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  using namespace groupby_filter_local;
  static const Signature sig("filter", {pos_required("func"), pos("dropna")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool dropna = a.present(1) ? arg_bool(a[1], "dropna") : true;
  reject_unsupported_kwargs("DataFrameGroupBy.filter", {{"dropna", dropna}});
  SharedRef<PyDataFrameGroupBy> s = borrow_groupby(self);
  const frame::DataFrame source = s->label_source ? finish_group_frame(*s, frame::frame_clone(s->frame)) : s->frame;
  const std::vector<GroupEntry> groups = groupby_groups(*s, false);
  std::vector<std::uint64_t> kept;
  for (const auto& g : groups) {
    frame::DataFrame chunk = with_engine_errors([&] { return frame::frame_take_rows_checked(source, g.rows); });
    nb::object group_frame = new_dataframe_object(std::move(chunk));
    nb::object answer = a[0](group_frame);
    if (keeps_group(answer)) kept.insert(kept.end(), g.rows.begin(), g.rows.end());
  }
  std::stable_sort(kept.begin(), kept.end());
  return new_dataframe_object(with_engine_errors([&] { return frame::frame_take_rows_checked(source, kept); }));
}

nb::object groupby_pipe_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("pipe", {pos_required("func")}, true, true);
  BoundArgs a = sig.bind(args, kwargs);
  nb::object copy = [&] {
    SharedRef<PyDataFrameGroupBy> s = borrow_groupby(self);
    return new_dataframe_groupby_object(clone_groupby_state(*s));
  }();
  nb::handle func = a[0];
  const nb::object rest = a.extra_args.is_valid() ? a.extra_args : nb::object(nb::tuple());
  if (PyTuple_Check(func.ptr()) && PyTuple_GET_SIZE(func.ptr()) == 2) {
    nb::handle target_callable = PyTuple_GET_ITEM(func.ptr(), 0);
    const std::string target(arg_str(PyTuple_GET_ITEM(func.ptr(), 1), "target"));
    nb::dict call_kwargs = a.extra_kwargs.is_valid() ? nb::borrow<nb::dict>(a.extra_kwargs) : nb::dict();
    call_kwargs[target.c_str()] = copy;
    nb::object out = nb::steal(PyObject_Call(target_callable.ptr(), rest.ptr(), call_kwargs.ptr()));
    if (!out.is_valid()) throw nb::python_error();
    return out;
  }
  nb::object out = nb::steal(PyObject_Call(func.ptr(), call_args_tuple(copy, rest).ptr(),
                                           a.extra_kwargs.is_valid() ? a.extra_kwargs.ptr() : nullptr));
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

nb::object groupby_get_group_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  using namespace groupby_filter_local;
  static const Signature sig("get_group", {pos_required("name"), pos("obj")});
  BoundArgs a = sig.bind(args, kwargs);
  nb::handle name = a[0];
  if (a.present(1)) return group_rows_of(self, name, a[1]);
  SharedRef<PyDataFrameGroupBy> s = borrow_groupby(self);
  if (s->key_columns.size() >= 2 && PyTuple_Check(name.ptr())) {
    std::vector<types::IndexLabel> wanted;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(name.ptr()); ++i) {
      wanted.push_back(py_to_index_label(PyTuple_GET_ITEM(name.ptr(), i)));
    }
    const std::vector<GroupEntry> groups = groupby_groups(*s, false);
    const auto keys = group_key_labels(*s, groups);
    for (std::size_t g = 0; g < groups.size() && g < keys.size(); ++g) {
      if (keys[g].size() != wanted.size()) continue;
      bool equal = true;
      for (std::size_t k = 0; equal && k < wanted.size(); ++k) equal = same_group_key(keys[g][k], wanted[k]);
      if (equal) return group_frame_object(*s, groups[g].rows);
    }
    // The tuple itself is the one argument, not unpacked into several.
    nb::object error = nb::steal(PyObject_CallOneArg(PyExc_KeyError, name.ptr()));
    if (!error.is_valid()) throw nb::python_error();
    PyErr_SetObject(PyExc_KeyError, error.ptr());
    throw nb::python_error();
  }
  if (s->key_columns.size() == 1) {
    // A key equal by value (1 and 1.0) is found before the key's printed text is compared.
    std::optional<types::IndexLabel> wanted;
    try {
      wanted = py_to_index_label(name);
    } catch (const nb::python_error&) {
      wanted.reset();
    }
    if (wanted) {
      const std::vector<GroupEntry> groups = groupby_groups(*s, false);
      const auto keys = group_key_labels(*s, groups);
      for (std::size_t g = 0; g < groups.size() && g < keys.size(); ++g) {
        if (keys[g].size() == 1 && same_group_key(keys[g][0], *wanted)) return group_frame_object(*s, groups[g].rows);
      }
    }
  }
  const std::string text = PyUnicode_Check(name.ptr()) ? std::string(arg_str(name, "name")) : std::string(nb::str(name).c_str());
  frame::DataFrame rows = with_engine_errors([&] {
    const frame::FrameGrouping grouping = py_frame_groupby(*s);
    return frame::groupby_get_group(grouping, text);
  });
  return new_dataframe_object(finish_grouped_result(*s, std::move(rows)));
}

}  // namespace qv::py
