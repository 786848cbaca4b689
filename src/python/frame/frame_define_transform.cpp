// DataFrame method bodies of transform, and the forwarding bodies of
// expanding, interpolate and reindex_like.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "index/index_meta.h"
#include "python/apply/transform_helpers.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_method_bodies.h"
#include "python/missing/frame_interpolate.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/selection/frame_selection.h"
#include "python/window/expanding_window.h"

namespace qv::py {

using frame::DataFrame;

namespace {
namespace frame_transform_bodies_local {

PyDataFrame& tf_self_value(nb::handle self) {
  PyDataFrame* v = downcast<PyDataFrame>(self);
  if (v == nullptr) raise_class_mismatch(self, ClassId::DataFrame);
  return *v;
}

nb::handle tf_opt(const BoundArgs& a, std::size_t i) { return a.present(i) ? a[i] : nb::handle(); }

// A shared borrow that may not fail here: a failure is a broken invariant.
SharedRef<PyDataFrame> tf_must_read(nb::handle self) {
  PyDataFrame& v = tf_self_value(self);
  if (!v.borrow_flag.try_shared()) QV_PANIC("Already mutably borrowed");
  return SharedRef<PyDataFrame>(v);
}

std::optional<std::uint64_t> tf_opt_count(const BoundArgs& a, std::size_t i, const char* name) {
  return arg_opt_count(a.get_or(i, nb::none()), name);
}

bool tf_is_list(nb::handle h) { return PyList_Check(h.ptr()) || PyTuple_Check(h.ptr()); }

nb::object tf_module_concat() { return nb::module_::import_("quorvin").attr("concat"); }

// The result of a transform must keep the frame's row labels.
nb::object tf_checked_transform_result(nb::handle self, nb::object result, bool series_allowed) {
  SharedRef<PyDataFrame> ref = tf_must_read(self);
  const index::Index& rows = ref->value.index;
  if (auto* f = downcast<PyDataFrame>(result)) {
    SharedRef<PyDataFrame> r = borrow_shared(*f);
    if (index::index_equals(r->value.index, rows)) return result;
  } else if (auto* s = downcast<PySeries>(result); s && series_allowed) {
    SharedRef<PySeries> r = borrow_shared(*s);
    if (index::index_equals(r->value.index, rows)) return result;
  }
  raise_value_error("Function did not transform");
}

nb::object transform(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("transform", {pos_required("func"), pos("axis")}, /*var_args=*/true,
                             /*var_kwargs=*/true);
  BoundArgs a = sig.bind(args, kwargs);
  nb::handle func = a[0];
  nb::handle axis_arg = tf_opt(a, 1);
  nb::object positional = a.extra_args.is_valid() ? a.extra_args : nb::object(nb::tuple());
  nb::object extra = a.extra_kwargs.is_valid() ? a.extra_kwargs : nb::object(nb::dict());
  const bool rows = parse_axis(axis_arg, "DataFrame").value_or(0) == 0;

  if (PyDict_Check(func.ptr()) && rows) {
    nb::object items = nb::steal(PyDict_Items(func.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
    bool any_list = false;
    for (Py_ssize_t i = 0; i < n; ++i) any_list = any_list || tf_is_list(PyTuple_GET_ITEM(PyList_GET_ITEM(items.ptr(), i), 1));
    nb::dict results;
    for (Py_ssize_t i = 0; i < n; ++i) {
      nb::handle pair = PyList_GET_ITEM(items.ptr(), i);
      nb::handle key = PyTuple_GET_ITEM(pair.ptr(), 0);
      nb::object fn = nb::borrow(PyTuple_GET_ITEM(pair.ptr(), 1));
      if (any_list && !tf_is_list(fn)) {
        nb::list wrapped;
        wrapped.append(fn);
        fn = std::move(wrapped);
      }
      nb::object column = nb::steal(PyObject_GetItem(self.ptr(), key.ptr()));
      if (!column.is_valid()) throw nb::python_error();
      nb::object result = py_call_method(column, "transform", nb::make_tuple(fn), extra);
      if (PyDict_Size(func.ptr()) != n) QV_PANIC("dictionary changed size during iteration");
      results[key] = result;
    }
    Py_ssize_t pos = 0, i = 0;
    PyObject *k = nullptr, *v = nullptr;
    while (PyDict_Next(func.ptr(), &pos, &k, &v)) {
      if (i >= n || PyTuple_GET_ITEM(PyList_GET_ITEM(items.ptr(), i), 0) != k) {
        QV_PANIC("dictionary keys changed during iteration");
      }
      ++i;
    }
    return tf_module_concat()(results, nb::arg("axis") = 1);
  }

  if (tf_is_list(func) && rows) {
    if (PySequence_Size(func.ptr()) == 0) raise_value_error("No transform functions were provided");
    nb::list results;
    nb::list keys;
    {
      // The borrow spans the per-column calls: a function that edits the frame fails.
      SharedRef<PyDataFrame> ref = tf_must_read(self);
      const std::uint64_t width = frame::frame_shape(ref->value).second;
      nb::object iloc = self.attr("iloc");
      for (std::uint64_t i = 0; i < width; ++i) {
        nb::object key = nb::make_tuple(nb::slice(nb::none(), nb::none(), nb::none()), nb::int_(i));
        nb::object column = nb::steal(PyObject_GetItem(iloc.ptr(), key.ptr()));
        if (!column.is_valid()) throw nb::python_error();
        keys.append(column.attr("name"));
        results.append(py_call_method(column, "transform", nb::make_tuple(func), extra));
      }
    }
    return tf_module_concat()(results, nb::arg("axis") = 1, nb::arg("keys") = keys);
  }

  if (PyUnicode_Check(func.ptr()) && rows) {
    const std::string name = py_str_text(func);
    nb::object result;
    if (PyObject_HasAttr(self.ptr(), func.ptr())) {
      PyObject* attr = PyObject_GetAttr(self.ptr(), func.ptr());
      if (attr == nullptr) throw transform_error_to_pyerr();
      nb::object attr_obj = nb::steal(attr);
      if (PyCallable_Check(attr)) {
        PyObject* r = PyObject_Call(attr, positional.ptr(), PyDict_Size(extra.ptr()) ? extra.ptr() : nullptr);
        if (r == nullptr) throw transform_error_to_pyerr();
        result = nb::steal(r);
      } else {
        result = attr_obj;
      }
    } else {
      // A name numpy lacks is refused as it is; only a failing call is reworded.
      nb::object np = nb::module_::import_("numpy");
      nb::object fn = nb::steal(PyObject_GetAttr(np.ptr(), func.ptr()));
      if (!fn.is_valid()) PyErr_Clear();
      if (!fn.is_valid() || !PyCallable_Check(fn.ptr())) {
        raise_attribute_error(fmt::format("'{}' is not a valid function for 'DataFrame' object", name));
      }
      try {
        result = transform_numpy_fallback(self, name, positional, extra, "DataFrame");
      } catch (nb::python_error& e) {
        e.restore();
        throw transform_error_to_pyerr();
      }
    }
    return tf_checked_transform_result(self, std::move(result), false);
  }

  nb::dict call_kwargs;
  for (auto [k, v] : nb::borrow<nb::dict>(extra)) call_kwargs[k] = v;
  call_kwargs["axis"] = nb::int_(rows ? 0 : 1);
  call_kwargs["args"] = positional;
  nb::object result = py_call_method(self, "apply", nb::make_tuple(func), call_kwargs);
  return tf_checked_transform_result(self, std::move(result), true);
}

nb::object expanding(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("expanding", {pos("min_periods"), pos("axis"), pos("method")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::uint64_t> min_periods = tf_opt_count(a, 0, "min_periods");
  const std::string method(a.given(2) ? arg_str(a[2], "method") : std::string_view("single"));
  SharedRef<PyDataFrame> ref = borrow_shared(tf_self_value(self));
  return new_expanding_object(expanding_of(frame::frame_clone(ref->value), min_periods, a[1], method));
}

nb::object interpolate(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("interpolate", {pos("method"), kw_only("axis"), kw_only("limit"), kw_only("inplace"),
                                             kw_only("limit_direction"), kw_only("limit_area"), kw_only("downcast")},
                             /*var_args=*/false, /*var_kwargs=*/true);
  BoundArgs a = sig.bind(args, kwargs);
  const std::string method(a.given(0) ? arg_str(a[0], "method") : std::string_view("linear"));
  const std::optional<std::uint64_t> limit = tf_opt_count(a, 2, "limit");
  const bool inplace = a.given(3) ? arg_bool(a[3], "inplace") : false;
  const std::optional<std::string_view> direction = arg_opt_str(a.get_or(4, nb::none()), "limit_direction");
  const std::optional<std::string_view> area = arg_opt_str(a.get_or(5, nb::none()), "limit_area");
  ExclusiveRef<PyDataFrame> ref = borrow_exclusive(tf_self_value(self));
  auto result = py_frame_interpolate(ref->value, method, tf_opt(a, 1), limit, inplace, direction, area, tf_opt(a, 6),
                                     a.extra_kwargs);
  if (!result) return nb::none();
  return new_dataframe_object(std::move(*result));
}

nb::object reindex_like(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("reindex_like",
                             {pos_required("other"), pos("method"), pos("copy"), pos("limit"), pos("tolerance")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::string_view> method = arg_opt_str(a.get_or(1, nb::none()), "method");
  arg_opt_bool(a.get_or(2, nb::none()), "copy");
  std::optional<std::int64_t> limit;
  if (auto l = tf_opt_count(a, 3, "limit")) limit = static_cast<std::int64_t>(*l);
  SharedRef<PyDataFrame> ref = borrow_shared(tf_self_value(self));
  return new_dataframe_object(py_frame_reindex_like(ref->value, a[0], method, limit, tf_opt(a, 4)));
}

}  // namespace frame_transform_bodies_local
}  // namespace

void define_frame_transform(FrameClass& cls) {
  cls.def("transform", &frame_transform_bodies_local::transform,
          "Call `func` on the frame (as `apply` does) and return a result indexed like the frame; a "
          "result that is not raises ValueError.");
  cls.def("expanding", &frame_transform_bodies_local::expanding,
          "expanding(min_periods=1, axis=<no_default>, method='single')\n\nAn expanding window over the "
          "rows (see `expanding_of`).");
  cls.def("interpolate", &frame_transform_bodies_local::interpolate,
          "Interpolate missing values down each column, or with axis=1 along each row (over the "
          "transposed frame, transposed back).");
  cls.def("reindex_like", &frame_transform_bodies_local::reindex_like, "Reindex onto `other`'s index and columns.");
}

}  // namespace qv::py
