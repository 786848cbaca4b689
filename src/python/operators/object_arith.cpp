#include "python/operators/object_arith.h"

#include <Python.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/series_arith.h"
#include "index/alignment.h"
#include "index/index.h"
#include "index/label_name.h"
#include "python/convert/to_column.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/operators/operand_scalars.h"

namespace qv::py {

namespace {
namespace object_arith_local {

using columnar::Column;
using frame::Series;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

// Null, or Utf8 without the string flag.
bool is_object_dtype(const Column& c) {
  return c.dtype().is(DTypeKind::Null) || (c.dtype().is(DTypeKind::Utf8) && !c.utf8_flag());
}

bool row_missing(const Column& c, std::span<const Scalar> values, std::size_t i) {
  return !columnar::validity_is_valid(c.validity(), i) || values[i].is_missing();
}

// One operand object shared by all rows, or one object per row with its missing flag.
struct RightElements {
  nb::handle plain;
  std::vector<nb::object> items;
  std::vector<std::uint8_t> missing;
  bool is_plain() const { return plain.is_valid(); }
};

// The operand's dtype kind is "O"; failures to read it count as no.
bool has_object_kind(nb::handle operand) {
  nb::object dtype = nb::steal(PyObject_GetAttrString(operand.ptr(), "dtype"));
  if (!dtype.is_valid()) {
    PyErr_Clear();
    return false;
  }
  nb::object kind = nb::steal(PyObject_GetAttrString(dtype.ptr(), "kind"));
  if (!kind.is_valid() || !PyUnicode_Check(kind.ptr())) {
    PyErr_Clear();
    return false;
  }
  return PyUnicode_CompareWithASCIIString(kind.ptr(), "O") == 0;
}

bool has_tolist(nb::handle operand) {
  const int r = PyObject_HasAttrString(operand.ptr(), "tolist");
  return r == 1;
}

// The cell value of an operator result. Exact ints and floats, by far the most common
// results, skip the general conversion's type probes; they convert as it would.
Scalar result_cell_value(PyObject* r) {
  if (PyLong_CheckExact(r)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(r, &overflow);
    if (overflow == 0 && !(v == -1 && PyErr_Occurred())) return Scalar::int64(v);
    PyErr_Clear();
  } else if (PyFloat_CheckExact(r)) {
    const double x = PyFloat_AS_DOUBLE(r);
    return std::isnan(x) ? Scalar::null(types::NullKind::NaN) : Scalar::float64(x);
  }
  return py_to_cell_value(r);
}

// One owned reference, released without nanobind's GIL check.
struct OwnedRef {
  PyObject* p;
  explicit OwnedRef(PyObject* o) : p(o) {}
  OwnedRef(const OwnedRef&) = delete;
  OwnedRef& operator=(const OwnedRef&) = delete;
  ~OwnedRef() { Py_XDECREF(p); }
};

// A TypeError of a first pass is retried; anything else ends the call.
struct LoopOutcome {
  std::vector<Scalar> values;
  std::optional<nb::python_error> error;
};

LoopOutcome object_arith_loop(const Series& left, const RightElements& right, nb::handle func, bool reflected,
                              bool pow_one, bool retry) {
  LoopOutcome out;
  const Column& column = left.values;
  const auto values = columnar::column_values(column);
  out.values.reserve(values.size());
  try {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Only the retry pass skips missing rows; the first pass hands every row to Python.
      const bool left_missing = retry && row_missing(column, values, i);
      const bool right_missing = retry && !right.is_plain() && right.missing[i] != 0;
      if (left_missing || right_missing) {
        // 1 ** x is 1 even where x is missing.
        out.values.push_back(pow_one && left_missing && !right_missing ? Scalar::int64(1)
                                                                        : Scalar::null(types::NullKind::NaN));
        continue;
      }
      // Plain references in the per-row loop: nanobind's object wrappers check the GIL on
      // every count change, which costs as much as the call itself here.
      const OwnedRef lhs{scalar_to_py(column, values[i]).release().ptr()};
      PyObject* rhs = right.is_plain() ? right.plain.ptr() : right.items[i].ptr();
      PyObject* args[2] = {reflected ? rhs : lhs.p, reflected ? lhs.p : rhs};
      const OwnedRef r{PyObject_Vectorcall(func.ptr(), args, 2, nullptr)};
      if (r.p == nullptr) throw nb::python_error();
      out.values.push_back(result_cell_value(r.p));
    }
  } catch (nb::python_error& e) {
    out.values.clear();
    out.error.emplace(std::move(e));
  }
  return out;
}

}  // namespace object_arith_local
}  // namespace

bool column_is_object_like(const columnar::Column& column) {
  using namespace object_arith_local;
  switch (column.dtype().kind()) {
    case DTypeKind::Null:
    case DTypeKind::Utf8:
    case DTypeKind::Categorical:
    case DTypeKind::Period:
    case DTypeKind::Interval:
    case DTypeKind::Sparse: break;
    default: return false;
  }
  // A text buffer holds only texts and missing rows: no scan of the values needed.
  if (column.dtype().is(DTypeKind::Utf8) && columnar::column_utf8_view(column)) {
    return is_object_dtype(column) && columnar::column_present_count(column) == 0;
  }
  const auto values = columnar::column_values(column);
  bool any_other = false;
  bool any_present = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    if (v.is(ScalarTag::Object)) return true;
    if (row_missing(column, values, i)) continue;
    any_present = true;
    if (!v.is(ScalarTag::Utf8)) any_other = true;
  }
  if (any_other) return is_object_dtype(column);
  return is_object_dtype(column) && !any_present;
}

std::optional<frame::Series> series_object_arith(const frame::Series& self, nb::handle operand,
                                                 std::string_view op_name, bool reflected) {
  using namespace object_arith_local;

  // 1. What the operand is.
  std::optional<Series> operand_series;
  bool operand_object_like = false;
  if (PySeries* s = downcast<PySeries>(operand)) {
    // A busy Series is refused rather than read as a plain object.
    SharedRef<PySeries> ref = borrow_shared(*s);
    operand_series = frame::series_clone(ref->value);
    operand_object_like = column_is_object_like(operand_series->values);
  } else if (is_ndarray(operand) && has_object_kind(operand)) {
    if (std::optional<Column> converted = py_to_engine_column(operand)) {
      operand_object_like = column_is_object_like(*converted);
    }
  }

  // 2. Whether the route applies.
  const bool operand_is_text = operand_series ? operand_series->values.dtype().is(DTypeKind::Utf8)
                                              : static_cast<bool>(PyUnicode_Check(operand.ptr()));
  const bool taken = operand_object_like || (is_object_dtype(self.values) && !operand_is_text) ||
                     column_is_object_like(self.values);
  if (!taken) return std::nullopt;

  // 3.
  if (PyTuple_Check(operand.ptr())) raise_type_error("Cannot broadcast np.ndarray with operand of type <class 'tuple'>");

  // 4. The left Series and the right-hand elements.
  std::optional<Series> left;
  RightElements right;
  if (operand_series) {
    std::pair<Series, Series> aligned = [&] {
      try {
        return frame::align_series_pair(self, *operand_series, index::JoinHow::Outer);
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }();
    left.emplace(std::move(aligned.first));
    const Column& oc = aligned.second.values;
    const auto ov = columnar::column_values(oc);
    right.items.reserve(ov.size());
    right.missing.reserve(ov.size());
    for (std::size_t i = 0; i < ov.size(); ++i) {
      right.items.push_back(scalar_to_py(oc, ov[i]));
      right.missing.push_back(row_missing(oc, ov, i) ? 1 : 0);
    }
  } else if (PyList_Check(operand.ptr()) || (!PyUnicode_Check(operand.ptr()) && has_tolist(operand))) {
    nb::object list = nb::steal(PySequence_List(operand.ptr()));
    if (!list.is_valid()) throw nb::python_error();
    const std::size_t n = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
    if (n != index::index_len(self.index)) raise_value_error("Lengths must match");
    right.items.reserve(n);
    right.missing.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      nb::object item = nb::borrow(PyList_GET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i)));
      right.missing.push_back(py_to_cell_value(item).is_missing() ? 1 : 0);
      right.items.push_back(std::move(item));
    }
    left.emplace(frame::series_clone(self));
  } else {
    right.plain = operand;
    left.emplace(frame::series_clone(self));
  }

  // 5.
  nb::object func = nb::module_::import_("operator").attr(std::string(op_name).c_str());

  // 6.
  bool pow_one = false;
  if (op_name == "pow" && right.is_plain() && reflected) {
    nb::object one = nb::steal(PyLong_FromLong(1));
    const int eq = PyObject_RichCompareBool(operand.ptr(), one.ptr(), Py_EQ);
    if (eq < 0) throw nb::python_error();
    pow_one = eq == 1;
  }

  // 7.
  std::vector<Scalar> results;
  {
    LoopOutcome first = object_arith_loop(*left, right, func, reflected, pow_one, false);
    if (first.error && !first.error->matches(PyExc_TypeError)) throw std::move(*first.error);
    if (!first.error) {
      results = std::move(first.values);
    } else {
      LoopOutcome second = object_arith_loop(*left, right, func, reflected, pow_one, true);
      if (second.error) throw std::move(*second.error);
      results = std::move(second.values);
    }
  }

  // 8.
  index::LabelName name = self.name;
  if (operand_series) {
    name = index::label_name_eq(operand_series->name, left->name) ? left->name : index::LabelName{};
  }
  try {
    Column values = columnar::column_object_from_scalars(std::move(results));
    return frame::series_new(std::move(name), index::index_clone(left->index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
