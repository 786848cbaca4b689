// DataFrame.map and applymap: a Python function over every cell, column by column.
//
// Int64, float64 and bool columns hand their values straight to the function as Python
// ints, floats and bools and collect plain int, float or bool results into typed buffers;
// the first cell that does not fit moves the column onto the scalar road, which gives the
// same column the typed buffers would have.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "python/apply/frame_agg.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reshape/stack_join_helpers.h"

namespace qv::py {

namespace {
namespace frame_map_local {

using columnar::Column;

bool is_missing_cell(const types::Scalar& v) {
  if (v.is(types::ScalarTag::Null)) return true;
  if (v.is(types::ScalarTag::Float64)) return std::isnan(v.as_f64());
  if (v.is(types::ScalarTag::Timedelta64) || v.is(types::ScalarTag::Datetime64) ||
      v.is(types::ScalarTag::Period)) {
    return v.is_missing();
  }
  return false;
}

class CellCaller {
 public:
  CellCaller(nb::handle func, nb::handle kwargs)
      : func_(func), kwargs_(kwargs.is_valid() && PyDict_GET_SIZE(kwargs.ptr()) > 0 ? kwargs.ptr() : nullptr) {}

  // A new reference; the argument reference is taken over.
  nb::object operator()(PyObject* arg) const {
    nb::object owned = nb::steal(arg);
    if (arg == nullptr) throw nb::python_error();
    PyObject* out = nullptr;
    if (kwargs_ == nullptr) {
      PyObject* argv[] = {arg};
      out = PyObject_Vectorcall(func_.ptr(), argv, 1, nullptr);
    } else {
      nb::object t = nb::steal(PyTuple_Pack(1, arg));
      if (!t.is_valid()) throw nb::python_error();
      out = PyObject_Call(func_.ptr(), t.ptr(), kwargs_);
    }
    if (out == nullptr) throw nb::python_error();
    return nb::steal(out);
  }

 private:
  nb::handle func_;
  PyObject* kwargs_;
};

// Results collected into typed buffers while every one is an exact int, float or bool.
class ResultBuilder {
 public:
  explicit ResultBuilder(std::size_t n) : size_hint_(n) {}

  void add(nb::handle r) {
    if (typed_) {
      PyObject* p = r.ptr();
      if (kind_ == Kind::Unset) {
        if (PyLong_CheckExact(p)) kind_ = Kind::I64, i64_.reserve(size_hint_);
        else if (PyFloat_CheckExact(p)) kind_ = Kind::F64, f64_.reserve(size_hint_);
        else if (PyBool_Check(p)) kind_ = Kind::Bool, bools_.reserve(size_hint_);
      }
      if (kind_ == Kind::I64 && PyLong_CheckExact(p)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(p, &overflow);
        if (overflow == 0 && !(v == -1 && PyErr_Occurred())) {
          i64_.push_back(v);
          return;
        }
        PyErr_Clear();
      } else if (kind_ == Kind::F64 && PyFloat_CheckExact(p)) {
        f64_.push_back(PyFloat_AS_DOUBLE(p));
        return;
      } else if (kind_ == Kind::Bool && PyBool_Check(p)) {
        bools_.push_back(p == Py_True ? 1 : 0);
        return;
      }
      to_scalars();
    }
    scalars_.push_back(py_to_engine_scalar(r));
  }
  // A cell kept missing without a call.
  void add_missing(const types::Scalar& v) {
    if (typed_) to_scalars();
    scalars_.push_back(v);
  }

  Column finish() && {
    if (typed_) {
      switch (kind_) {
        case Kind::I64: return columnar::column_from_i64_vec(std::move(i64_));
        case Kind::F64: return columnar::column_from_f64_vec_nan_scan(std::move(f64_));
        case Kind::Bool: return columnar::column_from_bool_vec(std::move(bools_));
        case Kind::Unset: break;
      }
    }
    return column_of_scalars(std::move(scalars_));
  }

 private:
  enum class Kind : std::uint8_t { Unset, I64, F64, Bool };
  void to_scalars() {
    typed_ = false;
    scalars_.reserve(size_hint_);
    for (std::int64_t v : i64_) scalars_.push_back(types::Scalar::int64(v));
    for (double v : f64_) scalars_.push_back(types::Scalar::float64(v));
    for (std::uint8_t v : bools_) scalars_.push_back(types::Scalar::boolean(v != 0));
    i64_ = {};
    f64_ = {};
    bools_ = {};
  }

  bool typed_ = true;
  Kind kind_ = Kind::Unset;
  std::size_t size_hint_ = 0;
  std::vector<std::int64_t> i64_;
  std::vector<double> f64_;
  std::vector<std::uint8_t> bools_;
  std::vector<types::Scalar> scalars_;
};

Column map_column(const Column& column, const CellCaller& call, bool ignore_na) {
  const std::uint64_t n = columnar::column_len(column);
  ResultBuilder out(n);
  const bool no_nulls = !columnar::column_has_nulls(column);
  if (no_nulls && !column.categories()) {
    if (auto ints = columnar::column_i64_slice(column); ints && column.dtype().is(types::DTypeKind::Int64)) {
      for (std::int64_t v : *ints) out.add(call(PyLong_FromLongLong(v)));
      return std::move(out).finish();
    }
    if (auto floats = columnar::column_f64_slice(column); floats && column.dtype().is(types::DTypeKind::Float64)) {
      for (double v : *floats) {
        if (ignore_na && std::isnan(v)) out.add_missing(types::Scalar::float64(v));
        else out.add(call(PyFloat_FromDouble(v)));
      }
      return std::move(out).finish();
    }
    if (auto bools = columnar::column_bool_slice(column); bools && column.dtype().is(types::DTypeKind::Bool)) {
      for (std::uint8_t v : *bools) out.add(call(Py_NewRef(v != 0 ? Py_True : Py_False)));
      return std::move(out).finish();
    }
  }
  for (const types::Scalar& v : columnar::column_values(column)) {
    if (ignore_na && is_missing_cell(v)) {
      out.add_missing(v);
      continue;
    }
    out.add(call(engine_scalar_to_py(v).release().ptr()));
  }
  return std::move(out).finish();
}

// The na_action text (none for None or not given); TypeError for other kinds.
std::optional<std::string_view> na_action_text(nb::handle na_action) {
  if (!na_action.is_valid() || na_action.is_none()) return std::nullopt;
  return arg_str(na_action, "na_action");
}

nb::object map_core(nb::handle self, nb::handle func, std::optional<std::string_view> na_action, nb::handle kwargs) {
  if (na_action && *na_action != "ignore") {
    raise_value_error(fmt::format("na_action must be 'ignore' or None. Got '{}'", *na_action));
  }
  const bool ignore_na = na_action.has_value();
  // A copy sharing the buffers: the borrow ends before any call of `func`.
  const frame::DataFrame f = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return ref->value;
  }();
  const CellCaller call(func, kwargs);
  const std::uint64_t cols = frame::frame_shape(f).second;
  std::vector<Column> columns;
  columns.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) columns.push_back(map_column(*frame::frame_column_at(f, j), call, ignore_na));
  return with_engine_errors(
      [&] { return new_dataframe_object(frame::frame_with_columns(f, std::move(columns))); });
}

}  // namespace frame_map_local
}  // namespace

nb::object frame_map_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("map", {pos_required("func"), pos("na_action")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  return frame_map_local::map_core(self, a[0], frame_map_local::na_action_text(a[1]), a.extra_kwargs);
}

nb::object frame_applymap_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("applymap", {pos_required("func"), pos("na_action")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::string_view> na_action = frame_map_local::na_action_text(a[1]);
  warn_future("DataFrame.applymap has been deprecated. Use DataFrame.map instead.");
  return frame_map_local::map_core(self, a[0], na_action, a.extra_kwargs);
}

}  // namespace qv::py
