// pivot_table's core: array-like keys, key and value names, defaults, ordering, lists of
// functions, row dropping, the categorical warning and the choice of path.
#include "python/reshape/pivot_table.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "python/apply/frame_agg.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/groupby/grouped_ops.h"
#include "python/indexing/frame_column_keys.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/truth_reduce.h"
#include "types/index_label.h"

namespace qv::py {

using frame::DataFrame;
using types::IndexLabel;

namespace {
namespace pivot_table_local {

// The display text of one key item.
std::string key_item_text(const DataFrame& data, nb::handle item) {
  if (PyUnicode_Check(item.ptr())) return std::string(str_utf8_view(item));
  if (auto text = column_text_for_key(data, item)) return *text;
  return py_str_text(item);
}

bool has_len(nb::handle obj) {
  PyTypeObject* t = Py_TYPE(obj.ptr());
  return (t->tp_as_sequence && t->tp_as_sequence->sq_length) || (t->tp_as_mapping && t->tp_as_mapping->mp_length);
}

// Each nested list of functions runs the whole core again, whose frames are large: the
// nesting is capped well below what the C++ stack holds, besides Python's own limit.
constexpr int kMaxAggfuncNesting = 32;
thread_local int aggfunc_nesting = 0;

// Leaves both recursion counters on every way out.
struct RecursionGuard {
  RecursionGuard() {
    if (aggfunc_nesting >= kMaxAggfuncNesting) {
      PyErr_SetString(PyExc_RecursionError,
                      "maximum recursion depth exceeded while running pivot_table over a list of functions");
      throw nb::python_error();
    }
    if (Py_EnterRecursiveCall(" while running pivot_table over a list of functions")) throw nb::python_error();
    ++aggfunc_nesting;
  }
  ~RecursionGuard() {
    --aggfunc_nesting;
    Py_LeaveRecursiveCall();
  }
  RecursionGuard(const RecursionGuard&) = delete;
  RecursionGuard& operator=(const RecursionGuard&) = delete;
};

nb::object sorted_dict(nb::handle dict) {
  std::vector<std::pair<IndexLabel, std::pair<nb::object, nb::object>>> items;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t pos = 0;
  while (PyDict_Next(dict.ptr(), &pos, &key, &value)) {
    items.push_back({IndexLabel(), {nb::borrow(key), nb::borrow(value)}});
  }
  for (auto& item : items) item.first = py_to_index_label(item.second.first);
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return types::label_cmp(a.first, b.first) < 0; });
  nb::dict out;
  for (auto& item : items) out[item.second.first] = item.second.second;
  return out;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

nb::list str_list(const std::vector<std::string>& names) {
  nb::list out;
  for (const std::string& name : names) out.append(new_str(name));
  return out;
}

// Keys that are also values: the "Grouper" refusal, or the de-duplicated key table when no
// value is left (none otherwise).
std::optional<nb::object> keys_among_values(nb::handle data, const DataFrame& frame, const PivotTableArgs& p,
                                            const std::vector<std::string>& index_keys,
                                            const std::vector<std::string>& column_keys,
                                            std::vector<std::string>& value_names) {
  if (value_names.empty()) return std::nullopt;
  const std::string* found = nullptr;
  for (const auto* keys : {&index_keys, &column_keys}) {
    for (const std::string& key : *keys) {
      if (found == nullptr && contains(value_names, key)) found = &key;
    }
  }
  if (found == nullptr) return std::nullopt;
  if (index_keys.size() + column_keys.size() + value_names.size() < frame::frame_shape(frame).second) {
    raise_value_error(fmt::format("Grouper for '{}' not 1-dimensional", *found));
  }
  std::erase_if(value_names,
                [&](const std::string& v) { return contains(index_keys, v) || contains(column_keys, v); });
  if (!value_names.empty()) return std::nullopt;
  nb::list keys = str_list(index_keys);
  nb::object selected = data.attr("__getitem__")(keys);
  nb::object table = selected.attr("drop_duplicates")().attr("set_index")(keys);
  if (p.sort) table = table.attr("sort_index")();
  return table;
}

void warn_categorical_observed(const DataFrame& frame, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const columnar::Column* column = frame::frame_column(frame, key);
    if (column != nullptr && column->categories() != nullptr) {
      warn_future(
          "The default value of observed=False is deprecated and will change to observed=True in a future "
          "version of dizuro. Specify observed=False to silence this warning and retain the current behavior");
      return;
    }
  }
}

nb::object core_with_key_columns(nb::handle data, const PivotTableArgs& p, PivotKeyColumns keyed) {
  nb::object copy = new_dataframe_object(std::move(keyed.frame));
  PivotTableArgs rewritten = p;
  rewritten.index = keyed.index.is_none() ? nb::handle() : nb::handle(keyed.index);
  rewritten.columns = keyed.columns.is_none() ? nb::handle() : nb::handle(keyed.columns);
  nb::object result = pivot_table_core(copy, rewritten);
  PyDataFrame* v = downcast<PyDataFrame>(result);
  if (v == nullptr || !v->borrow_flag.try_shared()) return result;
  std::optional<DataFrame> restored;
  {
    SharedRef<PyDataFrame> ref(*v);
    try {
      restored = restore_pivot_key_names(ref->value, keyed.record);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  (void)data;
  return new_dataframe_object(std::move(*restored));
}

}  // namespace pivot_table_local
}  // namespace

std::vector<std::string> pivot_key_names(const DataFrame& data, nb::handle arg) {
  using namespace pivot_table_local;
  if (!arg.is_valid() || arg.is_none()) return {};
  nb::object normalized = nb::borrow(arg);
  if (PyList_Check(arg.ptr())) {
    nb::list texts;
    nb::list items = nb::steal<nb::list>(PySequence_List(arg.ptr()));
    for (nb::handle item : items) texts.append(new_str(key_item_text(data, item)));
    normalized = texts;
  } else if (!PyUnicode_Check(arg.ptr()) && !PyBytes_Check(arg.ptr()) && !PyTuple_Check(arg.ptr()) && has_len(arg)) {
    nb::object iterator = nb::steal(PyObject_GetIter(arg.ptr()));
    if (!iterator.is_valid()) throw nb::python_error();
    nb::object first = nb::steal(PyIter_Next(iterator.ptr()));
    if (!first.is_valid() && PyErr_Occurred()) throw nb::python_error();
    if (first.is_valid()) normalized = new_str(key_item_text(data, first));
  }
  if (PyUnicode_Check(normalized.ptr())) {
    Py_ssize_t n = 0;
    const char* p = PyUnicode_AsUTF8AndSize(normalized.ptr(), &n);
    if (p == nullptr) {
      PyErr_Clear();
      raise_type_error("Can't extract `str` to `Vec`");
    }
    return {std::string(p, static_cast<std::size_t>(n))};
  }
  if (!PySequence_Check(normalized.ptr())) {
    raise_type_error(fmt::format("'{}' object cannot be converted to 'Sequence'", type_name_of(normalized)));
  }
  std::vector<std::string> names;
  nb::object items = nb::steal(PySequence_List(normalized.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  for (nb::handle item : nb::borrow<nb::list>(items)) {
    if (!PyUnicode_Check(item.ptr())) {
      raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(item)));
    }
    names.emplace_back(str_utf8_view(item));
  }
  return names;
}

nb::object drop_rows_missing_keys(bool dropna, nb::handle data, const std::vector<std::string>& keys) {
  if (!dropna) return nb::borrow(data);
  std::optional<DataFrame> kept;
  {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(data);
    const DataFrame& frame = ref->value;
    std::vector<const columnar::Column*> missing_keys;
    for (const std::string& key : keys) {
      const columnar::Column* column = frame::frame_column(frame, key);
      if (column != nullptr && column_has_missing(*column)) missing_keys.push_back(column);
    }
    if (missing_keys.empty()) return nb::borrow(data);
    std::vector<std::uint8_t> dropped(frame::frame_row_count(frame), 0);
    for (const columnar::Column* column : missing_keys) {
      const std::vector<std::uint8_t> missing = column_missing_rows(*column);
      for (std::size_t i = 0; i < dropped.size(); ++i) dropped[i] |= missing[i];
    }
    std::vector<std::uint64_t> positions;
    for (std::size_t i = 0; i < dropped.size(); ++i) {
      if (!dropped[i]) positions.push_back(i);
    }
    if (positions.size() == dropped.size()) return nb::borrow(data);
    try {
      kept = frame::frame_take_rows_checked(frame, positions);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return new_dataframe_object(std::move(*kept));
}

nb::object pivot_table_core(nb::handle data, const PivotTableArgs& p) {
  using namespace pivot_table_local;
  // A snapshot (shared column buffers): the argument reads below run Python code, and no
  // borrow of the data may be held across it.
  const DataFrame frame = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(data);
    return frame::frame_clone(ref->value);
  }();
  std::optional<PivotKeyColumns> keyed = pivot_key_columns(frame, p.index, p.columns);
  if (keyed) return core_with_key_columns(data, p, std::move(*keyed));

  PivotPlan plan;
  plan.data = data;
  plan.args = &p;
  std::vector<std::string> value_names;
  std::optional<nb::object> key_table;
  nb::object aggfunc = p.aggfunc.is_valid() ? nb::borrow(p.aggfunc) : new_str("mean");
  {
    plan.index_keys = pivot_key_names(frame, p.index);
    plan.column_keys = pivot_key_names(frame, p.columns);
    if (plan.index_keys.empty()) raise_not_supported("DataFrame.pivot_table without index");
    value_names = pivot_key_names(frame, p.values);
    const bool given_values = !value_names.empty();
    key_table = keys_among_values(data, frame, p, plan.index_keys, plan.column_keys, value_names);
    if (key_table) return *key_table;
    if (!given_values) {
      for (std::string_view name : frame::frame_column_names(frame)) {
        const std::string n(name);
        if (!contains(plan.index_keys, n) && !contains(plan.column_keys, n)) value_names.push_back(n);
      }
    }
    if (p.sort) {
      std::vector<std::pair<IndexLabel, std::string>> labelled;
      for (std::string& name : value_names) labelled.emplace_back(frame::frame_column_label(frame, name), name);
      std::stable_sort(labelled.begin(), labelled.end(),
                       [](const auto& a, const auto& b) { return types::label_cmp(a.first, b.first) < 0; });
      value_names.clear();
      for (auto& entry : labelled) value_names.push_back(std::move(entry.second));
    }
  }
  if (p.sort && PyDict_Check(aggfunc.ptr())) aggfunc = sorted_dict(aggfunc);
  if (PyList_Check(aggfunc.ptr()) || PyTuple_Check(aggfunc.ptr())) {
    nb::list pieces;
    std::vector<std::string> names;
    nb::object items = nb::steal(PySequence_List(aggfunc.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    for (nb::handle item : nb::borrow<nb::list>(items)) {
      PivotTableArgs one = p;
      one.aggfunc = item;
      {
        RecursionGuard guard;
        pieces.append(pivot_table_core(data, one));
      }
      names.push_back(callable_name(item));
    }
    return call_module_concat(pieces, names);
  }
  plan.value_names = std::move(value_names);
  plan.agg.sort = p.sort;
  plan.agg.dropna = p.dropna;
  plan.agg.value_list = str_list(plan.value_names);
  plan.agg.aggfunc = aggfunc;
  std::vector<std::string> keys = plan.index_keys;
  keys.insert(keys.end(), plan.column_keys.begin(), plan.column_keys.end());
  plan.kept = drop_rows_missing_keys(p.dropna, data, keys);
  if (!p.observed) warn_categorical_observed(frame, keys);
  const columnar::Column* first_value =
      plan.value_names.empty() ? nullptr : frame::frame_column(frame, plan.value_names.front());
  const bool value_has_missing = first_value != nullptr && column_has_missing(*first_value);
  plan.agg.observed = p.observed.value_or(false);
  plan.values_one_label = p.values.is_valid() && !PyList_Check(p.values.ptr()) && !PyTuple_Check(p.values.ptr());
  if (plan.column_keys.empty()) return pivot_finish(plan, pivot_grouped_path(plan), PivotPath::Grouped);
  const bool single_pair = plan.values_one_label && plan.column_keys.size() == 1 && plan.index_keys.size() == 1 &&
                           PyUnicode_Check(aggfunc.ptr()) && p.dropna && !(value_has_missing && p.sort && !p.margins);
  if (single_pair) return pivot_finish(plan, pivot_single_pair_path(plan), PivotPath::SinglePair);
  if (p.margins) {
    raise_not_supported("DataFrame.pivot_table(margins=True) with several index / columns / values keys");
  }
  if (!p.sort) raise_not_supported("DataFrame.pivot_table(sort=False) with several index / columns / values keys");
  return pivot_finish(plan, pivot_several_keys_path(plan), PivotPath::SeveralKeys);
}

}  // namespace qv::py
