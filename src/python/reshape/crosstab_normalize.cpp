// crosstab's shares of the grand total, of each row's or of each column's total, written
// against the table's public methods and the module's concat like user code.
#include "python/convert/py_str.h"
#include "python/reductions/reduction_core.h"
#include "python/reshape/pivot_table.h"

namespace qv::py {

namespace {
namespace crosstab_normalize_local {

nb::object share_of_total(nb::handle x) { return x.attr("__truediv__")(x.attr("sum")()); }

nb::object all_but_last() { return nb::steal(PySlice_New(nb::int_(0).ptr(), nb::int_(-1).ptr(), nb::int_(1).ptr())); }

nb::object iloc_at(nb::handle table, nb::handle rows, nb::handle columns) {
  return table.attr("iloc").attr("__getitem__")(nb::make_tuple(rows, columns));
}

nb::object append_margin_row(nb::handle concat, nb::handle table, nb::handle series) {
  nb::list pieces;
  pieces.append(table);
  pieces.append(series.attr("to_frame")().attr("T"));
  return concat(pieces);
}

nb::object append_margin_column(nb::handle concat, nb::handle table, nb::handle column_margin) {
  nb::list pieces;
  pieces.append(table);
  pieces.append(share_of_total(column_margin));
  return concat(pieces, nb::arg("axis") = 1);
}

}  // namespace crosstab_normalize_local
}  // namespace

nb::object normalize_table(nb::handle table, std::string_view mode) {
  using namespace crosstab_normalize_local;
  nb::object shares;
  if (mode == "index") {
    nb::dict by_row;
    by_row["axis"] = nb::int_(1);
    nb::object totals = call_method_kwargs(table, "sum", by_row);
    shares = table.attr("div")(totals, nb::arg("axis") = 0);
  } else if (mode == "all") {
    shares = table.attr("__truediv__")(table.attr("sum")().attr("sum")());
  } else {
    shares = table.attr("__truediv__")(table.attr("sum")());
  }
  return shares.attr("fillna")(0);
}

nb::object normalize_table_with_margins(nb::handle table, std::string_view mode, std::string_view margins_name) {
  using namespace crosstab_normalize_local;
  nb::object row_labels = table.attr("index");
  nb::object column_labels = table.attr("columns");
  nb::object body_rows = all_but_last();
  nb::object column_margin = iloc_at(table, body_rows, nb::int_(-1));
  nb::object row_margin = iloc_at(table, nb::int_(-1), body_rows);
  nb::object body = iloc_at(table, body_rows, body_rows);
  nb::object shares = normalize_table(body, mode);
  nb::object concat = nb::module_::import_("quorvin").attr("concat");
  nb::object out;
  if (mode == "index") {
    out = append_margin_row(concat, shares, share_of_total(row_margin)).attr("fillna")(0);
    out.attr("index") = row_labels;
  } else if (mode == "columns") {
    out = append_margin_column(concat, shares, column_margin).attr("fillna")(0);
    out.attr("columns") = column_labels;
  } else {
    nb::object margin = share_of_total(row_margin);
    margin.attr("loc").attr("__setitem__")(new_str(std::string(margins_name)), nb::int_(1));
    out = append_margin_column(concat, shares, column_margin);
    out = append_margin_row(concat, out, margin).attr("fillna")(0);
    out.attr("index") = row_labels;
    out.attr("columns") = column_labels;
  }
  return out;
}

}  // namespace qv::py
