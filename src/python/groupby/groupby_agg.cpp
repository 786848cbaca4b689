// DataFrameGroupBy.agg / aggregate: a description of the aggregation (a name, names, a dict,
// relabel pairs, named aggregation, callables) routed to the reductions by name, the
// engine's dict and named aggregation, a call of the method of that name, or the
// column-by-column fallback through Python.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/convert/to_label.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_methods.h"
#include "python/groupby/groupby_state.h"
#include "python/groupby/grouped_ops.h"
#include "python/indexing/indexing_keys.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/selection/frame_selection.h"
#include "types/index_label.h"

namespace qv::py {

// The describe body lives beside its helpers.
nb::object groupby_describe_method(nb::handle self, nb::handle args, nb::handle kwargs);

namespace {
namespace groupby_agg_local {

using frame::DataFrame;

constexpr std::string_view kNamedAggError = "Must provide 'func' or tuples of '(column, aggfunc).";
constexpr std::string_view kDescriptionError = "agg expects a function name, a list of them, or a dict of column -> name(s)";

[[noreturn]] void raise_args_for_function() {
  raise_not_supported("DataFrameGroupBy.agg with arguments for the function");
}

bool is_text(nb::handle obj) { return PyUnicode_Check(obj.ptr()); }

// A sequence of texts (never a text itself); none when it is not one.
std::optional<std::vector<std::string>> text_sequence(nb::handle obj) {
  if (is_text(obj) || PyBytes_Check(obj.ptr()) || PyDict_Check(obj.ptr()) || !PySequence_Check(obj.ptr()))
    return std::nullopt;
  nb::object seq = nb::steal(PySequence_Fast(obj.ptr(), "agg"));
  if (!seq.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::vector<std::string> out;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(seq.ptr(), i);
    if (!PyUnicode_Check(item)) return std::nullopt;
    out.push_back(py_str_take(nb::borrow(item)));
  }
  return out;
}

// ---- alias check for repeated column labels ----

void collect_named_texts(const DataFrame& frame, nb::handle obj, std::vector<std::string>& out) {
  if (is_text(obj)) {
    out.push_back(py_str_take(nb::borrow(obj)));
    return;
  }
  if (auto labels = key_label_list(frame, obj)) {
    for (std::string& text : *labels) out.push_back(std::move(text));
  }
}

void check_label_aliases(const PyDataFrameGroupBy& state, nb::handle func, nb::handle kwargs) {
  if (!state.label_source) return;
  std::vector<std::string> named;
  if (func.is_valid()) {
    if (PyDict_Check(func.ptr())) {
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      Py_ssize_t pos = 0;
      while (PyDict_Next(func.ptr(), &pos, &key, &value)) collect_named_texts(state.frame, key, named);
    } else {
      collect_named_texts(state.frame, func, named);
    }
  }
  if (has_keyword_items(kwargs)) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs.ptr(), &pos, &key, &value)) {
      if (!PyTuple_Check(value) || PyTuple_GET_SIZE(value) < 1) continue;
      collect_named_texts(state.frame, PyTuple_GET_ITEM(value, 0), named);
    }
  }
  for (const std::string& text : named) {
    for (const auto& pair : state.label_source->pairs) {
      if (pair.second == text) raise_attribute_error("'DataFrame' object has no attribute 'name'");
    }
  }
}

// ---- road 1: one name ----

DataFrame run_named_reduction(const PyDataFrameGroupBy& s, std::string_view name) {
  const std::optional<std::string_view> no_engine;
  const nb::handle no_axis;
  if (name == "sum") return grouped_sum(s, false, 0, no_engine);
  if (name == "prod") return grouped_prod(s, false, 0);
  if (name == "mean") return grouped_mean(s, false, no_engine);
  if (name == "median") return grouped_median(s, false);
  if (name == "min") return grouped_min(s, false, -1, no_engine);
  if (name == "max") return grouped_max(s, false, -1, no_engine);
  if (name == "first") return grouped_first(s, false, -1, true);
  if (name == "last") return grouped_last(s, false, -1, true);
  if (name == "var") return grouped_var(s, 1, no_engine, false);
  if (name == "std") return grouped_std(s, 1, no_engine, false);
  if (name == "sem") return grouped_sem(s, 1, false);
  if (name == "count") return grouped_count(s);
  if (name == "nunique") return grouped_nunique(s, true);
  if (name == "ohlc") return grouped_ohlc(s);
  if (name == "any") return bool_reduce(s, false, true);
  if (name == "all") return bool_reduce(s, true, true);
  if (name == "cumsum") return grouped_cumsum(s, no_axis, false);
  if (name == "cumprod") return grouped_cumprod(s, no_axis, false);
  if (name == "cummin") return grouped_cummin(s, no_axis, false);
  if (name == "cummax") return grouped_cummax(s, no_axis, false);
  raise_value_error(fmt::format("unsupported groupby aggregation '{}'", name));
}

// ---- road 4: named aggregation ----

nb::object run_named_aggregation(const PyDataFrameGroupBy& state, nb::handle kwargs) {
  std::vector<frame::NamedAgg> outputs;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t pos = 0;
  while (PyDict_Next(kwargs.ptr(), &pos, &key, &value)) {
    if (!PyTuple_Check(value) || PyTuple_GET_SIZE(value) != 2 || !PyUnicode_Check(PyTuple_GET_ITEM(value, 0)) ||
        !PyUnicode_Check(PyTuple_GET_ITEM(value, 1))) {
      raise_type_error(kNamedAggError);
    }
    outputs.push_back({py_str_take(nb::borrow(key)), py_str_take(nb::borrow(PyTuple_GET_ITEM(value, 0))),
                       py_str_take(nb::borrow(PyTuple_GET_ITEM(value, 1)))});
  }
  DataFrame result = with_engine_errors([&] { return frame::agg_named(py_frame_groupby(state), outputs); });
  return new_dataframe_object(std::move(result));
}

// ---- road 3: dict and list ----

struct AggEntries {
  std::vector<frame::AggDictEntry> entries;
  bool has_list = false;
};

AggEntries dict_entries(nb::handle func) {
  AggEntries out;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t pos = 0;
  while (PyDict_Next(func.ptr(), &pos, &key, &value)) {
    std::string column = py_str_take(nb::borrow(key));
    if (PyUnicode_Check(value)) {
      out.entries.push_back({std::move(column), {py_str_take(nb::borrow(value))}});
      continue;
    }
    std::optional<std::vector<std::string>> names = text_sequence(value);
    if (!names) raise_type_error(kDescriptionError);
    out.entries.push_back({std::move(column), std::move(*names)});
    out.has_list = true;
  }
  return out;
}

AggEntries list_entries(const PyDataFrameGroupBy& state, nb::handle func) {
  std::optional<std::vector<std::string>> names = text_sequence(func);
  if (!names) raise_type_error(kDescriptionError);
  AggEntries out;
  out.has_list = true;
  for (std::string& column : groupby_value_columns(state)) out.entries.push_back({std::move(column), *names});
  return out;
}

void check_entry_columns(const PyDataFrameGroupBy& state, const AggEntries& agg) {
  std::vector<std::string> missing;
  for (const frame::AggDictEntry& entry : agg.entries) {
    if (frame::frame_column(state.frame, entry.column) == nullptr) missing.push_back(fmt::format("'{}'", entry.column));
  }
  if (!missing.empty()) raise_key_error(fmt::format("Column(s) [{}] do not exist", fmt::join(missing, ", ")));
}

// Result columns that are not entries keep their place in front; the entries follow in
// dict order.
DataFrame order_single_result(DataFrame result, const AggEntries& agg) {
  std::vector<std::string> order;
  for (std::string_view name : frame::frame_column_names(result)) {
    const bool entry = std::any_of(agg.entries.begin(), agg.entries.end(),
                                   [&](const frame::AggDictEntry& e) { return e.column == name; });
    if (!entry) order.emplace_back(name);
  }
  for (const frame::AggDictEntry& e : agg.entries) {
    if (frame::frame_column(result, e.column) != nullptr) order.push_back(e.column);
  }
  return frame::select_columns(result, order);
}

// Over a frame with a column MultiIndex, each result column takes its source column's
// whole label tuple followed by the function name.
DataFrame relabel_over_column_levels(const PyDataFrameGroupBy& state, DataFrame result) {
  const auto& source_mi = state.frame.column_multiindex;
  const auto& result_mi = result.column_multiindex;
  if (!source_mi || !result_mi || index::multiindex_nlevels(*result_mi) != 2) return result;
  const auto refuse = [] { raise_not_supported("DataFrameGroupBy.agg of a list over MultiIndex columns"); };
  const std::vector<std::string_view> names = frame::frame_column_names(state.frame);
  const std::size_t depth = index::multiindex_nlevels(*source_mi);
  std::vector<index::LabelVec> levels(depth + 1);
  for (std::uint64_t i = 0; i < index::multiindex_height(*result_mi); ++i) {
    const std::optional<index::RowTuple> row = index::multiindex_row(*result_mi, i);
    if (!row || row->size() < 2) refuse();
    const std::string text = types::label_to_string((*row)[0]);
    const auto at = std::find(names.begin(), names.end(), text);
    if (at == names.end()) refuse();
    const std::optional<index::RowTuple> source_row =
        index::multiindex_row(*source_mi, static_cast<std::uint64_t>(at - names.begin()));
    if (!source_row || source_row->size() != depth) refuse();
    for (std::size_t l = 0; l < depth; ++l) levels[l].push_back((*source_row)[l]);
    levels[depth].push_back((*row)[1]);
  }
  index::MultiIndex mi = [&] {
    try {
      return index::multiindex_from_arrays(std::move(levels));
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }();
  index::LevelNames level_names = source_mi->names;
  level_names.push_back(result_mi->names.size() > 1 ? result_mi->names[1] : std::nullopt);
  mi = index::multiindex_with_names(std::move(mi), std::move(level_names));
  return with_engine_errors([&] { return frame_with_column_multiindex(result, std::move(mi)); });
}

nb::object run_dict_or_list(const PyDataFrameGroupBy& state, nb::handle func) {
  AggEntries agg = PyDict_Check(func.ptr()) ? dict_entries(func) : list_entries(state, func);
  check_entry_columns(state, agg);
  DataFrame result = with_engine_errors([&] {
    frame::FrameGrouping gb = py_frame_groupby(state);
    if (agg.has_list) return frame::agg_dict_list(gb, agg.entries);
    std::vector<std::pair<std::string, std::string>> single;
    for (const frame::AggDictEntry& e : agg.entries) single.emplace_back(e.column, e.names.front());
    return finish_dict_agg_columns(single, order_single_result(frame::agg_dict_single(gb, single), agg), state);
  });
  if (agg.has_list) result = relabel_over_column_levels(state, std::move(result));
  result = with_engine_errors([&] {
    return finish_group_frame(state, frame::inherit_column_metadata(std::move(result), state.frame));
  });
  return new_dataframe_object(std::move(result));
}

// ---- the whole operation ----

nb::object run_agg(nb::handle self, nb::object func, nb::object args, nb::object kwargs);

// Relabel list: aggregate by the pairs' functions, then name the function level by the
// pairs' labels, cyclically over the aggregated columns. Key columns (as_index=False)
// carry their own labels and do not advance the cycle.
nb::object run_relabel(nb::handle self, const std::vector<std::pair<std::string, nb::object>>& pairs,
                       nb::object args, nb::object kwargs, const std::vector<std::string>& key_texts,
                       bool as_index) {
  nb::list functions;
  for (const auto& pair : pairs) functions.append(pair.second);
  nb::object result = run_agg(self, functions, std::move(args), std::move(kwargs));
  nb::list labels;
  std::size_t aggregated = 0;
  bool leading = true;
  for (nb::handle label : result.attr("columns")) {
    if (!PyTuple_Check(label.ptr()) || PyTuple_GET_SIZE(label.ptr()) < 1) {
      raise_type_error(fmt::format("'{}' object cannot be converted to 'PyTuple'", Py_TYPE(label.ptr())->tp_name));
    }
    nb::handle first = PyTuple_GET_ITEM(label.ptr(), 0);
    if (!as_index && leading && PyUnicode_Check(first.ptr()) &&
        std::find(key_texts.begin(), key_texts.end(), py_str_take(nb::borrow(first))) != key_texts.end()) {
      labels.append(label);
      continue;
    }
    leading = false;
    const std::string& text = pairs[aggregated % pairs.size()].first;
    labels.append(nb::make_tuple(first, nb::str(text.data(), text.size())));
    ++aggregated;
  }
  nb::object multiindex = nb::module_::import_("quorvin").attr("MultiIndex").attr("from_tuples")(labels);
  result.attr("columns") = multiindex;
  return result;
}

nb::object run_agg(nb::handle self, nb::object func, nb::object args, nb::object kwargs) {
  PyDataFrameGroupBy state = [&] {
    SharedRef<PyDataFrameGroupBy> ref = borrow_groupby(self);
    return clone_groupby_state(*ref);
  }();
  if (func.is_valid() && func.is_none()) func = nb::object();
  if (!has_keyword_items(kwargs)) kwargs = nb::object();
  const bool has_args = args.is_valid() && PyTuple_Size(args.ptr()) > 0;
  nb::object no_args = nb::steal(PyTuple_New(0));
  nb::handle call_args = has_args ? nb::handle(args) : nb::handle(no_args);

  if (func.is_valid()) {
    if (auto pairs = parse_relabel_pairs(func)) {
      std::vector<std::string> key_texts = state.key_columns;
      return run_relabel(self, *pairs, args, kwargs, key_texts, state.as_index);
    }
  }
  check_label_aliases(state, func, kwargs);
  if (func.is_valid() && PyDict_Check(func.ptr())) func = normalize_column_dict_keys(state.frame, func);
  if (!state.unused_categories.empty()) return groupby_agg_fallback(state, func, call_args, kwargs);

  if (!func.is_valid()) {
    if (kwargs.is_valid() && contains_callable(kwargs)) {
      std::optional<nb::object> translated = translate_agg_callables(kwargs, "DataFrameGroupBy");
      if (!translated) return groupby_agg_fallback(state, nb::handle(), call_args, kwargs);
      kwargs = std::move(*translated);
    }
    if (has_args) raise_args_for_function();
    if (kwargs.is_valid()) return run_named_aggregation(state, kwargs);
    raise_type_error(kNamedAggError);
  }

  if (contains_callable(func)) {
    std::optional<nb::object> translated = translate_agg_callables(func, "DataFrameGroupBy");
    if (!translated) return groupby_agg_fallback(state, func, call_args, kwargs);
    func = std::move(*translated);
  }

  if (has_args || kwargs.is_valid()) {
    if (!is_text(func)) raise_args_for_function();
    const std::string name = py_str_take(nb::borrow(func));
    nb::object copy = new_dataframe_groupby_object(clone_groupby_state(state));
    nb::object method = copy.attr(name.c_str());
    PyObject* out = PyObject_Call(method.ptr(), call_args.ptr(), kwargs.is_valid() ? kwargs.ptr() : nullptr);
    if (out == nullptr) throw nb::python_error();
    return nb::steal(out);
  }

  if (is_text(func)) {
    const std::string name = py_str_take(nb::borrow(func));
    return new_dataframe_object(run_named_reduction(state, name));
  }
  return run_dict_or_list(state, func);
}

nb::object bind_and_run(const Signature& sig, nb::handle self, nb::handle args, nb::handle kwargs) {
  BoundArgs a = sig.bind(args, kwargs);
  nb::object func = a.given(0) ? nb::borrow(a[0]) : nb::object();
  return run_agg(self, std::move(func), a.extra_args, a.extra_kwargs);
}

nb::object agg_method(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("agg", {pos("func")}, true, true);
  return bind_and_run(sig, self, args, kwargs);
}
nb::object aggregate_method(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("aggregate", {pos("func")}, true, true);
  return bind_and_run(sig, self, args, kwargs);
}

}  // namespace groupby_agg_local
}  // namespace

std::optional<std::vector<std::pair<std::string, nb::object>>> parse_relabel_pairs(nb::handle func) {
  if (!PyList_Check(func.ptr()) || PyList_GET_SIZE(func.ptr()) == 0) return std::nullopt;
  std::vector<std::pair<std::string, nb::object>> pairs;
  const Py_ssize_t n = PyList_GET_SIZE(func.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(func.ptr(), i);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2 || !PyUnicode_Check(PyTuple_GET_ITEM(item, 0)))
      return std::nullopt;
    pairs.emplace_back(py_str_take(nb::borrow(PyTuple_GET_ITEM(item, 0))), nb::borrow(PyTuple_GET_ITEM(item, 1)));
  }
  return pairs;
}

frame::DataFrame finish_dict_agg_columns(const std::vector<std::pair<std::string, std::string>>& entries,
                                         frame::DataFrame result, const PyDataFrameGroupBy& state) {
  using namespace groupby_agg_local;
  // The reductions' own dtype rules, applied name by name to the columns aggregated by it.
  const std::vector<std::string_view> names = frame::frame_column_names(result);
  std::vector<frame::Column> columns;
  columns.reserve(names.size());
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const frame::Column* column = frame::frame_column_at(result, i);
    QV_CHECK(column != nullptr, "column position in range");
    columns.push_back(*column);
  }
  std::vector<std::string> done;
  for (const auto& [unused, how] : entries) {
    if (std::find(done.begin(), done.end(), how) != done.end()) continue;
    done.push_back(how);
    std::vector<std::string> chosen;
    for (const auto& [column, name] : entries) {
      if (name == how && !is_key_column(state, column) && frame::frame_column(result, column) != nullptr)
        chosen.push_back(column);
    }
    if (chosen.empty()) continue;
    const frame::DataFrame restored = restore_declared_dtypes(frame::select_columns(result, chosen), state, how);
    for (const std::string& column : chosen) {
      const frame::Column* fixed = frame::frame_column(restored, column);
      const auto at = std::find(names.begin(), names.end(), column);
      if (fixed != nullptr && at != names.end()) columns[static_cast<std::size_t>(at - names.begin())] = *fixed;
    }
  }
  return frame::frame_with_columns(result, std::move(columns));
}

std::span<PyMethodDef> groupby_agg_methods() {
  using namespace groupby_agg_local;
  static PyMethodDef defs[] = {
      QV_GROUPBY_METHOD("agg", agg_method,
                        "agg($self, func=None, *args, **kwargs)\n--\n\n"
                        "Aggregate each group by a function name, a list of them, a dict of column -> name(s) or "
                        "named aggregation."),
      QV_GROUPBY_METHOD("aggregate", aggregate_method,
                        "aggregate($self, func=None, *args, **kwargs)\n--\n\n"
                        "Aggregate each group by a function name, a list of them, a dict of column -> name(s) or "
                        "named aggregation."),
      QV_GROUPBY_METHOD("describe", groupby_describe_method,
                        "describe($self, percentiles=None, include=None, exclude=None)\n--\n\n"
                        "Describe every group's columns; one row per group, columns (column, statistic)."),
  };
  return defs;
}

}  // namespace qv::py
