// pivot_table and crosstab as module functions, DataFrame.pivot_table, and the least
// DataFrame.dropna and DataFrame.fillna the pivot table calls by name.
#include <array>

#include <fmt/format.h>

#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/frame/frame_class.h"
#include "python/module/combine_functions.h"
#include "python/module/module_add.h"
#include "python/module/objects.h"
#include "python/reshape/pivot_table.h"

namespace qv::py {

namespace {
namespace pivot_functions_local {

nb::handle present_or_invalid(const BoundArgs& a, std::size_t i) { return a.present(i) ? a[i] : nb::handle(); }

// The arguments after `data`, starting at position `first`.
PivotTableArgs pivot_args(const BoundArgs& a, std::size_t first) {
  PivotTableArgs p;
  p.values = present_or_invalid(a, first);
  p.index = present_or_invalid(a, first + 1);
  p.columns = present_or_invalid(a, first + 2);
  p.aggfunc = present_or_invalid(a, first + 3);
  p.fill_value = present_or_invalid(a, first + 4);
  p.margins = a.present(first + 5) ? arg_bool(a[first + 5], "margins") : false;
  p.dropna = a.present(first + 6) ? arg_bool(a[first + 6], "dropna") : true;
  p.margins_name = a.present(first + 7) ? std::string(arg_str(a[first + 7], "margins_name")) : std::string("All");
  p.observed = arg_opt_bool(a.get_or(first + 8, nb::none()), "observed");
  p.sort = a.present(first + 9) ? arg_bool(a[first + 9], "sort") : true;
  return p;
}

std::optional<std::vector<std::string>> names_arg(nb::handle value, std::string_view name) {
  if (!value.is_valid() || value.is_none()) return std::nullopt;
  return arg_str_list(value, name);
}

nb::object pivot_table_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("pivot_table", {pos_required("data"), pos("values"), pos("index"), pos("columns"),
                                             pos("aggfunc"), pos("fill_value"), pos("margins"), pos("dropna"),
                                             pos("margins_name"), pos("observed"), pos("sort")});
  BoundArgs a = sig.bind(args, kwargs);
  if (downcast<PyDataFrame>(a[0]) == nullptr) raise_arg_not_convertible(a[0], "data", "DataFrame");
  const PivotTableArgs p = pivot_args(a, 1);
  return pivot_table_core(a[0], p);
}

nb::object pivot_table_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("pivot_table", {pos("values"), pos("index"), pos("columns"), pos("aggfunc"),
                                             pos("fill_value"), pos("margins"), pos("dropna"), pos("margins_name"),
                                             pos("observed"), pos("sort")});
  BoundArgs a = sig.bind(args, kwargs);
  const PivotTableArgs p = pivot_args(a, 0);
  return pivot_table_core(self, p);
}

nb::object crosstab_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("crosstab", {pos_required("index"), pos_required("columns"), pos("values"),
                                          pos("rownames"), pos("colnames"), pos("aggfunc"), pos("margins"),
                                          pos("margins_name"), pos("dropna"), pos("normalize")});
  BoundArgs a = sig.bind(args, kwargs);
  CrosstabArgs c;
  c.index = a[0];
  c.columns = a[1];
  c.values = present_or_invalid(a, 2);
  c.rownames = names_arg(a.get_or(3, nb::none()), "rownames");
  c.colnames = names_arg(a.get_or(4, nb::none()), "colnames");
  c.aggfunc = present_or_invalid(a, 5);
  c.margins = a.present(6) ? arg_bool(a[6], "margins") : false;
  c.margins_name = a.present(7) ? std::string(arg_str(a[7], "margins_name")) : std::string("All");
  c.dropna = a.present(8) ? arg_bool(a[8], "dropna") : true;
  c.normalize = present_or_invalid(a, 9);
  return crosstab_impl(c);
}

}  // namespace pivot_functions_local
}  // namespace

std::span<const PyMethodDef> pivot_function_defs() {
  using namespace pivot_functions_local;
  static const std::array<PyMethodDef, 2> table{{
      function_record<pivot_table_function>(
          "pivot_table",
          "pivot_table(data, values=None, index=None, columns=None, aggfunc=None, fill_value=None, margins=False, "
          "dropna=True, margins_name=\"All\", observed=None, sort=True)\n--\n\n"
          "A spreadsheet-style pivot table of `data`: the `values` columns aggregated by `aggfunc` (\"mean\" by "
          "default) over the groups of the `index` keys, the `columns` keys spread into the columns."),
      function_record<crosstab_function>(
          "crosstab",
          "crosstab(index, columns, values=None, rownames=None, colnames=None, aggfunc=None, margins=False, "
          "margins_name=\"All\", dropna=True, normalize=None)\n--\n\n"
          "How often each combination of the row and column key arrays occurs, or `values` aggregated by "
          "`aggfunc` over them; `normalize` turns the table into shares."),
  }};
  return table;
}

void define_frame_pivot_table(FrameClass& cls) {
  cls.def("pivot_table", &pivot_functions_local::pivot_table_method,
          nb::sig("def pivot_table(self, values=None, index=None, columns=None, aggfunc=None, fill_value=None, "
                  "margins=False, dropna=True, margins_name='All', observed=None, sort=True)"),
          "A spreadsheet-style pivot table of the frame (see quorvin.pivot_table).");
  define_frame_missing_values(cls);
}

}  // namespace qv::py
