// pivot_table's margins: a totals row (and, with a column key, a totals column) aggregated
// from the data rows themselves, joined to the table with the module's own concat.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/reshape/pivot_table.h"

namespace qv::py {

namespace {
namespace pivot_margins_local {

nb::object margins_row_frame(nb::handle module, const std::string& margins_name, nb::handle row) {
  nb::list index;
  index.append(new_str(margins_name));
  return module.attr("DataFrame")(row, nb::arg("index") = index);
}

nb::list one_item(nb::handle value) {
  nb::list out;
  out.append(value);
  return out;
}

}  // namespace pivot_margins_local
}  // namespace

nb::object pivot_margins(const PivotPlan& plan, nb::object table) {
  using namespace pivot_margins_local;
  const PivotTableArgs& p = *plan.args;
  if (plan.index_keys.size() != 1) raise_not_supported("DataFrame.pivot_table(margins=True) over several index keys");
  nb::object key_name = new_str(plan.index_keys.front());
  nb::module_ module = nb::module_::import_("quorvin");
  nb::object concat = module.attr("concat");
  std::vector<std::string> every = plan.index_keys;
  every.insert(every.end(), plan.column_keys.begin(), plan.column_keys.end());
  every.insert(every.end(), plan.value_names.begin(), plan.value_names.end());
  nb::object margin_data = drop_rows_missing_keys(p.dropna, plan.data, every);
  nb::object grand = margin_data.attr("__getitem__")(plan.agg.value_list).attr("agg")(plan.agg.aggfunc);
  nb::dict row;
  if (plan.column_keys.empty()) {
    for (const std::string& name : plan.value_names) {
      nb::object text = new_str(name);
      row[text] = one_item(grand.attr("__getitem__")(text));
    }
  } else {
    nb::object value = new_str(plan.value_names.front());
    nb::object by_index = pivot_groupby_agg(plan.agg, margin_data, plan.index_keys).attr("__getitem__")(value);
    nb::object by_column = pivot_groupby_agg(plan.agg, margin_data, plan.column_keys).attr("__getitem__")(value);
    nb::object total_label = new_str(p.margins_name);
    table.attr("__setitem__")(total_label, by_index);
    nb::object nan = nb::float_(std::numeric_limits<double>::quiet_NaN());
    for (nb::handle label : table.attr("columns")) {
      nb::object equal = nb::steal(PyObject_RichCompare(label.ptr(), total_label.ptr(), Py_EQ));
      if (!equal.is_valid()) throw nb::python_error();
      if (!PyBool_Check(equal.ptr())) {
        raise_type_error(fmt::format("'{}' object cannot be converted to 'PyBool'", type_name_of(equal)));
      }
      if (equal.ptr() == Py_True) {
        row[label] = one_item(grand.attr("__getitem__")(value));
      } else {
        row[label] = one_item(by_column.attr("get")(label, nan));
      }
    }
  }
  nb::object totals = margins_row_frame(module, p.margins_name, row);
  nb::list pieces;
  pieces.append(table);
  pieces.append(totals);
  nb::object joined = concat(pieces);
  joined.attr("index").attr("name") = key_name;
  return drop_all_missing_columns(p.dropna, joined);
}

}  // namespace qv::py
