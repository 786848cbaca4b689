// crosstab: a frame of the key arrays (and the values) pivoted through DataFrame.pivot_table,
// counting rows or aggregating the values, optionally turned into shares.
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/reductions/reduction_core.h"
#include "python/reshape/pivot_table.h"

namespace qv::py {

namespace {
namespace crosstab_local {

bool is_list_like(nb::handle obj) {
  if (PyUnicode_Check(obj.ptr()) || PyBytes_Check(obj.ptr())) return false;
  return is_sized_iterable(obj);
}

// A list whose first item is list-like holds one key array per item; anything else is
// one key array.
std::vector<nb::object> key_arrays(nb::handle arg) {
  std::vector<nb::object> out;
  if (PyList_Check(arg.ptr()) && PyList_GET_SIZE(arg.ptr()) > 0 && is_list_like(PyList_GET_ITEM(arg.ptr(), 0))) {
    nb::list items = nb::steal<nb::list>(PySequence_List(arg.ptr()));
    for (nb::handle item : items) out.push_back(nb::borrow(item));
  } else {
    out.push_back(nb::borrow(arg));
  }
  return out;
}

std::string normalize_mode(nb::handle normalize) {
  if (!normalize.is_valid() || normalize.is_none()) return {};
  if (PyBool_Check(normalize.ptr())) return normalize.ptr() == Py_True ? "all" : "";
  if (PyUnicode_Check(normalize.ptr())) {
    const std::string_view text = str_utf8_view(normalize);
    if (text == "index" || text == "columns" || text == "all") return std::string(text);
  }
  raise_value_error("Not a valid normalize argument");
}

std::vector<std::string> key_names(const std::vector<nb::object>& series,
                                   const std::optional<std::vector<std::string>>& given, std::string_view prefix) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (given && i < given->size()) {
      names.push_back((*given)[i]);
      continue;
    }
    nb::object name = series[i].attr("name");
    names.push_back(name.is_none() ? fmt::format("{}{}", prefix, i) : py_str_text(name));
  }
  return names;
}

nb::object names_argument(const std::vector<std::string>& names) {
  if (names.size() == 1) return new_str(names.front());
  nb::list out;
  for (const std::string& name : names) out.append(new_str(name));
  return out;
}

}  // namespace crosstab_local
}  // namespace

nb::object crosstab_impl(const CrosstabArgs& args) {
  using namespace crosstab_local;
  if (args.values.is_valid() && !args.aggfunc.is_valid()) {
    raise_value_error("values cannot be used without an aggfunc.");
  }
  if (args.aggfunc.is_valid() && !args.values.is_valid()) raise_value_error("aggfunc cannot be used without values.");
  const bool counting = !args.values.is_valid();
  const std::vector<nb::object> row_arrays = key_arrays(args.index);
  const std::vector<nb::object> column_arrays = key_arrays(args.columns);
  const std::string mode = normalize_mode(args.normalize);
  nb::module_ module = nb::module_::import_("quorvin");
  nb::object series_class = module.attr("Series");
  std::vector<nb::object> row_series, column_series;
  for (const nb::object& a : row_arrays) row_series.push_back(series_class(a));
  for (const nb::object& a : column_arrays) column_series.push_back(series_class(a));

  // Series keys are aligned on the labels they all share.
  std::optional<nb::object> common;
  bool all_series = true;
  for (const auto* arrays : {&row_arrays, &column_arrays}) {
    for (const nb::object& a : *arrays) all_series = all_series && downcast<PySeries>(a) != nullptr;
  }
  if (all_series) {
    std::vector<nb::object> indexes;
    for (const auto* arrays : {&row_arrays, &column_arrays}) {
      for (const nb::object& a : *arrays) indexes.push_back(a.attr("index"));
    }
    bool all_equal = true;
    for (std::size_t k = 1; k < indexes.size() && all_equal; ++k) {
      nb::object equal = indexes[k].attr("equals")(indexes.front());
      const int truth = PyObject_IsTrue(equal.ptr());
      if (truth < 0) throw nb::python_error();
      all_equal = truth == 1;
    }
    if (!all_equal) {
      nb::object joined = indexes.front();
      for (std::size_t k = 1; k < indexes.size(); ++k) joined = joined.attr("intersection")(indexes[k]);
      common = joined;
    }
  }
  if (!common) {
    const Py_ssize_t rows = PyObject_Length(row_series.front().ptr());
    if (rows < 0) throw nb::python_error();
    for (const auto* all : {&row_series, &column_series}) {
      for (const nb::object& s : *all) {
        const Py_ssize_t n = PyObject_Length(s.ptr());
        if (n < 0) throw nb::python_error();
        if (n != rows) raise_value_error("index and columns must have the same length");
      }
    }
  }
  const std::vector<std::string> row_names = key_names(row_series, args.rownames, "row_");
  const std::vector<std::string> column_names = key_names(column_series, args.colnames, "col_");
  std::set<std::string> seen;
  for (const auto* names : {&row_names, &column_names}) {
    for (const std::string& name : *names) {
      if (!seen.insert(name).second) raise_not_supported("crosstab whose row and column arrays share a name");
    }
  }
  nb::dict data;
  for (std::size_t i = 0; i < row_names.size(); ++i) data[new_str(row_names[i])] = row_series[i];
  for (std::size_t i = 0; i < column_names.size(); ++i) data[new_str(column_names[i])] = column_series[i];
  nb::dict kwargs;
  nb::object dummy = new_str("__dummy__");
  if (counting) {
    kwargs["aggfunc"] = new_str("count");
    kwargs["fill_value"] = nb::int_(0);
  } else {
    data[dummy] = series_class(args.values);
    kwargs["aggfunc"] = args.aggfunc;
  }
  kwargs["values"] = dummy;
  kwargs["index"] = names_argument(row_names);
  kwargs["columns"] = names_argument(column_names);
  kwargs["margins"] = nb::bool_(args.margins);
  kwargs["margins_name"] = new_str(args.margins_name);
  kwargs["dropna"] = nb::bool_(args.dropna);
  nb::object frame_class = module.attr("DataFrame");
  nb::object frame = common ? frame_class(data, nb::arg("index") = *common) : frame_class(data);
  if (counting) frame.attr("__setitem__")(dummy, nb::int_(0));
  nb::object table = call_method_kwargs(frame, "pivot_table", kwargs);
  if (row_names.size() == 1) table.attr("index").attr("name") = new_str(row_names.front());
  if (mode.empty()) return table;
  if (!args.margins) return normalize_table(table, mode);
  return normalize_table_with_margins(table, mode, args.margins_name);
}

}  // namespace qv::py
