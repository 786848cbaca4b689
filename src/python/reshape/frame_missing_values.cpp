// DataFrame.dropna over rows or columns and DataFrame.fillna with one scalar: the missing-
// value methods the pivot table and crosstab call by name. Other arguments are refused.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/frame_maps.h"
#include "frame/groupby/group_results.h"
#include "frame/missing/frame_ffill.h"
#include "frame/model/column_labels.h"
#include "frame/select/column_take.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reshape/pivot_table.h"

namespace qv::py {

using frame::DataFrame;

std::vector<std::uint8_t> column_missing_rows(const columnar::Column& column) {
  const std::uint64_t rows = columnar::column_len(column);
  std::vector<std::uint8_t> missing(rows, 0);
  const bool nulls = columnar::column_has_nulls(column);
  if (column.dtype().is(types::DTypeKind::Float64) && !nulls) {
    if (auto values = columnar::column_f64_slice(column)) {
      for (std::uint64_t i = 0; i < rows; ++i) missing[i] = std::isnan((*values)[i]) ? 1 : 0;
      return missing;
    }
  }
  if (column.dtype().is(types::DTypeKind::Int64) && !nulls && columnar::column_i64_slice(column)) return missing;
  const auto values = columnar::column_values(column);
  for (std::uint64_t i = 0; i < rows; ++i) missing[i] = values[i].is_missing() ? 1 : 0;
  return missing;
}

namespace {
namespace frame_missing_values_local {

// Rows (axis 0) or columns (axis 1) kept: those not missing any (how "any") or not
// missing every (how "all") of their cells.
DataFrame frame_dropna(const DataFrame& frame, int axis, bool all) {
  const auto [rows, cols] = frame::frame_shape(frame);
  std::vector<std::uint64_t> missing_per_row(rows, 0);
  std::vector<std::uint64_t> kept_columns;
  for (std::uint64_t j = 0; j < cols; ++j) {
    const std::vector<std::uint8_t> missing = column_missing_rows(*frame::frame_column_at(frame, j));
    std::uint64_t count = 0;
    for (std::uint64_t i = 0; i < rows; ++i) {
      missing_per_row[i] += missing[i];
      count += missing[i];
    }
    const bool drop = all ? (count == rows && rows > 0) : count > 0;
    if (!drop) kept_columns.push_back(j);
  }
  if (axis == 1) return frame::frame_take_columns(frame, kept_columns);
  std::vector<std::uint64_t> kept_rows;
  for (std::uint64_t i = 0; i < rows; ++i) {
    const bool drop = all ? (missing_per_row[i] == cols && cols > 0) : missing_per_row[i] > 0;
    if (!drop) kept_rows.push_back(i);
  }
  return frame::frame_take_rows_checked(frame, kept_rows);
}

nb::object dropna(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.dropna", {pos("axis"), pos("how"), pos("thresh"), pos("subset"),
                                                  pos("inplace"), pos("ignore_index")});
  BoundArgs a = sig.bind(args, kwargs);
  const int axis = a.given(0) ? parse_axis(a[0], "DataFrame").value_or(0) : 0;
  bool all = false;
  if (a.given(1)) {
    const std::string how(arg_str(a[1], "how"));
    if (how != "any" && how != "all") raise_value_error(fmt::format("invalid how option: {}", how));
    all = how == "all";
  }
  const bool inplace = arg_flag(a, 4, "inplace", false);
  const bool ignore_index = arg_flag(a, 5, "ignore_index", false);
  reject_unsupported_kwargs("DataFrame.dropna", {{"thresh", !a.given(2)},
                                                 {"subset", !a.present(3)},
                                                 {"inplace", !inplace},
                                                 {"ignore_index", !ignore_index}});
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  try {
    return new_dataframe_object(frame_dropna(ref->value, axis, all));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// Fill by method down the rows: forward, or backward as a forward fill of the reversed rows.
DataFrame fill_by_method(const DataFrame& frame, std::string_view method, std::optional<std::uint64_t> limit) {
  if (method == "ffill" || method == "pad") return frame::frame_ffill(frame, limit);
  if (method != "bfill" && method != "backfill") {
    raise_value_error(fmt::format("Invalid fill method. Expecting pad (ffill) or backfill (bfill). Got {}", method));
  }
  const std::uint64_t rows = frame::frame_row_count(frame);
  std::vector<std::uint64_t> reversed(rows);
  for (std::uint64_t i = 0; i < rows; ++i) reversed[i] = rows - 1 - i;
  return frame::frame_take_rows_checked(frame::frame_ffill(frame::frame_take_rows_checked(frame, reversed), limit),
                                        reversed);
}

nb::object fillna(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.fillna",
                             {pos("value"), pos("method"), pos("axis"), pos("inplace"), pos("limit"), pos("downcast")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::string_view> method = arg_opt_str(a.get_or(1, nb::none()), "method");
  const bool inplace = arg_flag(a, 3, "inplace", false);
  const std::optional<std::uint64_t> limit = arg_opt_count(a.get_or(4, nb::none()), "limit");
  reject_unsupported_kwargs("DataFrame.fillna", {{"axis", !a.present(2)},
                                                 {"inplace", !inplace},
                                                 {"downcast", !a.present(5)}});
  if (!a.present(0) && !method) raise_value_error("Must specify a fill 'value' or 'method'.");
  if (a.present(0) && method) raise_value_error("Cannot specify both 'value' and 'method'.");
  if (method) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    try {
      return new_dataframe_object(fill_by_method(ref->value, *method, limit));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  reject_unsupported_kwargs("DataFrame.fillna", {{"limit", !limit}});
  const nb::handle value = a[0];
  if (PyDict_Check(value.ptr()) || PyList_Check(value.ptr()) || PyTuple_Check(value.ptr()) ||
      downcast<PyDataFrame>(value) != nullptr || downcast<PySeries>(value) != nullptr) {
    raise_not_supported("DataFrame.fillna(value=<not a scalar>)");
  }
  const types::Scalar fill = py_to_engine_scalar(value);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  try {
    return new_dataframe_object(frame::frame_fillna_scalar_columns(ref->value, fill));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace frame_missing_values_local
}  // namespace

void define_frame_missing_values(FrameClass& cls) {
  cls.def("dropna", &frame_missing_values_local::dropna,
          nb::sig("def dropna(self, axis=0, how='any', thresh=None, subset=None, inplace=False, ignore_index=False)"),
          "Drop the rows (axis=0) or columns (axis=1) holding a missing value (how='any') or only missing "
          "values (how='all'). thresh, subset, inplace and ignore_index are not supported yet.");
  cls.def("fillna", &frame_missing_values_local::fillna,
          nb::sig("def fillna(self, value=None, method=None, axis=None, inplace=False, limit=None, downcast=None)"),
          "Replace every missing cell by the scalar `value`, or fill down the rows by `method` ('ffill'/'pad' "
          "or 'bfill'/'backfill', at most `limit` cells of a gap). Other forms of value, axis, inplace and "
          "downcast are not supported yet.");
}

}  // namespace qv::py
