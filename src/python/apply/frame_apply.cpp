// DataFrame.apply: argument checks, the dispatch on `func`, and the per-item calls.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/row_ops.h"
#include "frame/model/series.h"
#include "frame/model/column_meta.h"
#include "index/multi_index.h"
#include "python/apply/frame_agg.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_numpy_members.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/frame_columns_index.h"

namespace qv::py {

namespace {
namespace frame_apply_local {

struct ApplyCall {
  nb::handle self;
  frame::DataFrame frame = frame::empty_frame();
  nb::handle func;
  int axis = 0;
  bool raw = false;
  std::string result_type;  // empty: None
  nb::object args;          // a tuple
  nb::handle kwargs;        // a dict or invalid
};

nb::object call_item(const ApplyCall& c, nb::handle first) {
  nb::tuple full = call_args_tuple(first, c.args);
  PyObject* kw = c.kwargs.is_valid() && PyDict_GET_SIZE(c.kwargs.ptr()) > 0 ? c.kwargs.ptr() : nullptr;
  nb::object out = nb::steal(PyObject_Call(c.func.ptr(), full.ptr(), kw));
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

// The column labels (with the column MultiIndex) or the row index, by axis.
index::Index agg_labels(const frame::DataFrame& f, int axis) {
  if (axis == 1) return frame::frame_row_index(f);
  index::Index labels = py_frame_columns_index(f);
  if (f.column_multiindex) labels = index::index_with_row_multiindex(std::move(labels), *f.column_multiindex);
  return labels;
}

nb::object copy_of(const frame::DataFrame& f) { return new_dataframe_object(frame::frame_clone(f)); }

nb::object apply_empty(const ApplyCall& c, const index::Index& labels) {
  if (c.result_type == "broadcast" || c.result_type == "expand") return copy_of(c.frame);
  if (c.result_type.empty()) {
    nb::object probe = probe_empty_apply(c.func, c.args, c.kwargs);
    if (!probe.is_valid()) {
      // Only ordinary exceptions are discarded: KeyboardInterrupt and friends go on.
      if (!PyErr_ExceptionMatches(PyExc_Exception)) throw nb::python_error();
      PyErr_Clear();
      return copy_of(c.frame);
    }
    if (downcast<PySeries>(probe) != nullptr) return copy_of(c.frame);
  }
  if (index::index_len(labels) == 0) {
    return new_series_object(frame::series_new(index::LabelName{}, labels, columnar::column_from_f64_vec({})));
  }
  nb::object value = probe_empty_apply(c.func, c.args, c.kwargs);
  if (!value.is_valid()) throw nb::python_error();
  const types::Scalar cell = py_to_engine_scalar(value);
  std::vector<types::Scalar> cells(index::index_len(labels), cell);
  columnar::Column column = [&] {
    try {
      return columnar::column_from_scalars(std::move(cells));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  return new_series_object(frame::series_new(index::LabelName{}, labels, std::move(column)));
}

nb::object item_of_values(nb::handle values, int axis, std::uint64_t i) {
  nb::object pos = nb::steal(PyLong_FromUnsignedLongLong(i));
  nb::object key = axis == 0 ? nb::object(nb::make_tuple(nb::slice(nb::none(), nb::none(), nb::none()), pos)) : pos;
  nb::object out = nb::steal(PyObject_GetItem(values.ptr(), key.ptr()));
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

nb::object item_series(const frame::DataFrame& f, int axis, std::uint64_t i) {
  try {
    if (axis == 0) return new_series_object(frame::frame_column_series_at(f, i));
    return new_series_object(row_series_common_dtype(f, frame::frame_row_series(f, static_cast<std::int64_t>(i))));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::int64_t ndim_of(nb::handle numpy, nb::handle r) {
  nb::object arr = numpy.attr("asarray")(r);
  return nb::cast<std::int64_t>(arr.attr("ndim"));
}

nb::object apply_broadcast(const ApplyCall& c, nb::handle numpy, std::span<const nb::object> results,
                           std::uint64_t rows, std::uint64_t cols) {
  nb::object values = c.self.attr("values");
  nb::object out = numpy.attr("empty_like")(values);
  const std::uint64_t other = c.axis == 0 ? rows : cols;
  for (std::size_t i = 0; i < results.size(); ++i) {
    nb::object arr = numpy.attr("asarray")(results[i]);
    const auto ndim = nb::cast<std::int64_t>(arr.attr("ndim"));
    if (ndim >= 2) raise_value_error("too many dims to broadcast");
    if (ndim == 1 && nb::cast<std::uint64_t>(arr.attr("shape")[0]) != other) {
      raise_value_error("cannot broadcast result");
    }
    nb::object pos = nb::steal(PyLong_FromSize_t(i));
    nb::object key =
        c.axis == 0 ? nb::object(nb::make_tuple(nb::slice(nb::none(), nb::none(), nb::none()), pos)) : pos;
    if (PyObject_SetItem(out.ptr(), key.ptr(), arr.ptr()) != 0) throw nb::python_error();
  }
  return frame_from_ndarray_result(out, c.self, c.frame);
}

// Raw results: stacked 1-D arrays, or none when all are 0-dimensional.
std::optional<nb::object> apply_raw(const ApplyCall& c, nb::handle numpy, std::span<const nb::object> results,
                                    std::uint64_t rows, std::uint64_t cols) {
  bool zero = false;
  bool one = false;
  for (const nb::object& r : results) {
    const std::int64_t ndim = ndim_of(numpy, r);
    if (ndim >= 2) raise_value_error("setting an array element with a sequence.");
    (ndim == 0 ? zero : one) = true;
  }
  if (zero && one) raise_value_error("setting an array element with a sequence.");
  if (!one) return std::nullopt;
  nb::list items;
  for (const nb::object& r : results) items.append(r);
  nb::object stacked = numpy.attr(c.axis == 0 ? "column_stack" : "vstack")(items);
  nb::object shape = stacked.attr("shape");
  const auto r0 = nb::cast<std::uint64_t>(shape[0]);
  const auto r1 = nb::cast<std::uint64_t>(shape[1]);
  if (r0 != rows || r1 != cols) {
    raise_value_error(
        fmt::format("Shape of passed values is ({}, {}), indices imply ({}, {})", r0, r1, rows, cols));
  }
  return frame_from_ndarray_result(stacked, c.self, c.frame);
}

nb::object apply_callable(const ApplyCall& c) {
  const auto [rows, cols] = frame::frame_shape(c.frame);
  const std::uint64_t items = c.axis == 0 ? cols : rows;
  const index::Index labels = agg_labels(c.frame, c.axis);
  nb::object numpy = nb::module_::import_("numpy");
  if (rows == 0 || cols == 0) return apply_empty(c, labels);
  const bool broadcast = c.result_type == "broadcast";
  nb::object values;
  if (c.raw && !broadcast) values = c.self.attr("values");
  std::vector<nb::object> results;
  results.reserve(items);
  for (std::uint64_t i = 0; i < items; ++i) {
    nb::object arg = values.is_valid() ? item_of_values(values, c.axis, i) : item_series(c.frame, c.axis, i);
    results.push_back(call_item(c, arg));
  }
  if (broadcast) return apply_broadcast(c, numpy, results, rows, cols);
  if (values.is_valid()) {
    if (std::optional<nb::object> stacked = apply_raw(c, numpy, results, rows, cols)) return std::move(*stacked);
  }
  return shape_apply_results(c.self, c.frame, c.axis, c.result_type, labels, results);
}

}  // namespace frame_apply_local
}  // namespace

nb::object frame_apply_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace frame_apply_local;
  static const Signature sig("apply", {pos_required("func"), pos("axis"), pos("raw"), pos("result_type"), pos("args"),
                                       pos("by_row"), pos("engine"), pos("engine_kwargs")},
                             false, true);
  BoundArgs a = sig.bind(args, kwargs);
  ApplyCall c;
  c.self = self;
  c.func = a[0];
  c.raw = arg_flag(a, 2, "raw", false);
  if (a.present(3)) c.result_type = std::string(arg_str(a[3], "result_type"));
  if (a.present(4) && !PyTuple_Check(a[4].ptr())) {
    raise_arg_error("args", fmt::format("'{}' object cannot be converted to 'PyTuple'", Py_TYPE(a[4].ptr())->tp_name));
  }
  std::optional<std::string_view> engine = a.present(6) ? std::optional(arg_str(a[6], "engine")) : std::nullopt;
  c.axis = parse_axis(a.given(1) && !a[1].is_none() ? a[1] : nb::handle(), "DataFrame").value_or(0);
  if (!c.result_type.empty() && c.result_type != "reduce" && c.result_type != "broadcast" &&
      c.result_type != "expand") {
    raise_value_error("invalid value for result_type, must be one of {None, 'reduce', 'broadcast', 'expand'}");
  }
  if (a.present(5)) {
    nb::handle by_row = a[5];
    const bool ok = (PyUnicode_Check(by_row.ptr()) && py_str_text(by_row) == "compat") || by_row.ptr() == Py_False;
    if (!ok) raise_value_error(fmt::format("by_row={} not allowed", py_str_text(by_row)));
  }
  reject_unsupported_kwargs("DataFrame.apply", {{"engine", !engine || *engine == "python"},
                                                {"engine_kwargs", !a.present(7)}});
  c.args = a.present(4) ? nb::borrow(a[4]) : nb::steal(PyTuple_New(0));
  c.kwargs = a.extra_kwargs;
  if (PyUnicode_Check(c.func.ptr())) {
    nb::dict kw;
    if (c.kwargs.is_valid() && PyDict_Update(kw.ptr(), c.kwargs.ptr()) != 0) throw nb::python_error();
    if (c.axis == 1) kw["axis"] = 1;
    nb::object method = nb::steal(PyObject_GetAttr(self.ptr(), c.func.ptr()));
    if (!method.is_valid()) throw nb::python_error();
    nb::object out = nb::steal(PyObject_Call(method.ptr(), c.args.ptr(), kw.ptr()));
    if (!out.is_valid()) throw nb::python_error();
    return out;
  }
  if (!PyCallable_Check(c.func.ptr())) return frame_agg(self, c.func, c.axis, c.args, c.kwargs);
  c.frame = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return frame::frame_clone(ref->value);
  }();
  return apply_callable(c);
}

}  // namespace qv::py
