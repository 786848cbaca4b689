#include "python/reductions/pct_change_methods.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "columnar/storage/validity.h"

#include "columnar/storage/column_views.h"
#include "frame/missing/shift_change_ops.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace pct_change_methods_local {

// A non-leading gap, or nothing but gaps.
bool column_has_gap(const columnar::Column& column) {
  if (columnar::column_f64_slice(column) || columnar::column_i64_slice(column)) return false;
  // Float and integer buffers are read as they are: invalid or NaN rows are the gaps.
  const auto typed_gap = [](const auto& view) {
    const std::uint64_t n = view.values.size();
    if (n == 0) return false;
    const bool all_valid = columnar::validity_all_valid(*view.validity);
    const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(*view.validity);
    const auto missing = [&](std::uint64_t i) {
      return (!all_valid && ((words[i >> 6] >> (i & 63)) & 1ULL) == 0) ||
             std::isnan(static_cast<double>(view.values[i]));
    };
    std::uint64_t i = 0;
    while (i < n && missing(i)) ++i;
    if (i == n) return true;
    for (; i < n; ++i)
      if (missing(i)) return true;
    return false;
  };
  const types::DTypeKind kind = column.dtype().kind();
  const bool numeric = kind == types::DTypeKind::Float64 || kind == types::DTypeKind::Float64Nullable ||
                       kind == types::DTypeKind::Int64 || kind == types::DTypeKind::Int64Nullable;
  if (numeric && column.categories() == nullptr) {
    if (auto f = columnar::column_f64_with_validity(column)) return typed_gap(*f);
    if (auto iv = columnar::column_i64_with_validity(column)) return typed_gap(*iv);
  }
  const auto values = columnar::column_values(column);
  if (values.empty()) return false;
  std::size_t i = 0;
  while (i < values.size() && values[i].is_missing()) ++i;
  if (i == values.size()) return true;
  for (; i < values.size(); ++i)
    if (values[i].is_missing()) return true;
  return false;
}

template <class PyT, class Value>
Value read_back(const nb::object& result, const char* type_name, Value (*clone)(const Value&)) {
  auto* out = downcast<PyT>(result);
  if (out == nullptr) raise_arg_not_convertible(result, "result", type_name);
  SharedRef<PyT> ref = borrow_shared(*out);
  return clone(ref->value);
}

}  // namespace pct_change_methods_local
}  // namespace

PctChangeFill resolve_pct_change_fill(std::string_view class_name, nb::handle fill_method, nb::handle limit,
                                      std::span<const columnar::Column* const> columns) {
  using namespace pct_change_methods_local;
  constexpr std::string_view kAdvice =
      "Either fill in any non-leading NA values prior to calling pct_change or specify 'fill_method=None' to not "
      "fill NA values.";
  const bool method_given = fill_method.is_valid();
  const bool limit_given = limit.is_valid();
  if ((method_given && !fill_method.is_none()) || limit_given) {
    warn_future(fmt::format(
        "The 'fill_method' keyword being not None and the 'limit' keyword in {}.pct_change are deprecated and will "
        "be removed in a future version. {}",
        class_name, kAdvice));
  }
  if (!method_given && !limit_given) {
    for (const columnar::Column* column : columns) {
      if (!column_has_gap(*column)) continue;
      warn_future(fmt::format(
          "The default fill_method='pad' in {}.pct_change is deprecated and will be removed in a future version. {}",
          class_name, kAdvice));
      break;
    }
  }
  PctChangeFill fill;
  if (!method_given) fill.method = "pad";
  else if (!fill_method.is_none()) fill.method = std::string(arg_str(fill_method, "fill_method"));
  if (limit_given && !limit.is_none()) fill.limit = arg_count(limit, "limit");
  return fill;
}

nb::object pct_change_by_freq(nb::handle obj, std::int64_t periods, std::string_view freq,
                              const PctChangeFill& fill) {
  nb::dict kwargs;
  kwargs["limit"] = fill.limit ? nb::object(nb::int_(*fill.limit)) : nb::none();
  nb::object filled = nb::borrow(obj);
  const auto call_fill = [&](const char* name) {
    nb::object r = nb::steal(PyObject_Call(obj.attr(name).ptr(), nb::tuple().ptr(), kwargs.ptr()));
    if (!r.is_valid()) throw nb::python_error();
    return r;
  };
  if (fill.method == "ffill" || fill.method == "pad") {
    filled = call_fill("ffill");
  } else if (fill.method == "bfill" || fill.method == "backfill") {
    filled = call_fill("bfill");
  }
  nb::object shifted = filled.attr("shift")(periods, nb::arg("freq") = nb::str(freq.data(), freq.size()));
  nb::object change = filled.attr("__truediv__")(shifted).attr("__sub__")(1);
  nb::object keep = change.attr("index").attr("duplicated")().attr("__invert__")();
  nb::object unique = change[keep];
  nb::object result = unique.attr("reindex_like")(filled);
  result.attr("index") = obj.attr("index");
  return result;
}

frame::Series pct_change_by_freq_of(const frame::Series& series, std::int64_t periods, std::string_view freq,
                                    const PctChangeFill& fill) {
  using namespace pct_change_methods_local;
  nb::object copy = new_series_object(frame::series_clone(series));
  return read_back<PySeries>(pct_change_by_freq(copy, periods, freq, fill), "Series", &frame::series_clone);
}

frame::DataFrame pct_change_by_freq_of(const frame::DataFrame& frame, std::int64_t periods, std::string_view freq,
                                       const PctChangeFill& fill) {
  using namespace pct_change_methods_local;
  nb::object copy = new_dataframe_object(frame::frame_clone(frame));
  return read_back<PyDataFrame>(pct_change_by_freq(copy, periods, freq, fill), "DataFrame", &frame::frame_clone);
}

frame::DataFrame frame_pct_change_impl(const frame::DataFrame& frame, std::int64_t periods, nb::handle fill_method,
                                       nb::handle limit, std::optional<std::string_view> freq, nb::handle axis) {
  const int ax = parse_axis(axis.is_valid() && !axis.is_none() ? axis : nb::handle(), "DataFrame").value_or(0);
  if (freq && ax == 1) reject_unsupported_kwargs("DataFrame.pct_change", {{"freq", false}});
  const std::uint64_t c = frame::frame_shape(frame).second;
  std::vector<const columnar::Column*> columns(c);
  for (std::uint64_t j = 0; j < c; ++j) {
    columns[j] = frame::frame_column_at(frame, j);
    QV_CHECK(columns[j] != nullptr, "column in bounds");
  }
  const PctChangeFill fill = resolve_pct_change_fill("DataFrame", fill_method, limit, columns);
  if (freq) return pct_change_by_freq_of(frame, periods, *freq, fill);
  try {
    if (ax == 1) return frame::frame_pct_change_columns(frame, periods);
    const std::optional<std::string_view> method =
        fill.method ? std::optional<std::string_view>(*fill.method) : std::nullopt;
    return frame::frame_pct_change_rows(frame, periods, method, fill.limit);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
