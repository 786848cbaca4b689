// Silent probes of Python values and the predicates asked before converting them.
#include <bit>
#include <cmath>

#include "python/module/objects.h"
#include "python/convert/to_scalar.h"

namespace qv::py {

using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {

std::optional<std::string> utf8_of(PyObject* s) {
  Py_ssize_t n = 0;
  const char* c = PyUnicode_AsUTF8AndSize(s, &n);
  if (!c) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(c, static_cast<std::size_t>(n));
}

std::optional<std::string> type_attr_text(nb::handle obj, const char* attr) {
  PyObject* v = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())), attr);
  if (!v) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object owned = nb::steal(v);
  PyObject* s = PyObject_Str(v);
  if (!s) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object text = nb::steal(s);
  return utf8_of(s);
}

}  // namespace

std::optional<std::string> try_type_name(nb::handle obj) { return type_attr_text(obj, "__name__"); }
std::optional<std::string> try_type_module(nb::handle obj) { return type_attr_text(obj, "__module__"); }

std::optional<std::int64_t> try_index_int64(nb::handle obj) {
  PyObject* idx = PyNumber_Index(obj.ptr());
  if (!idx) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object owned = nb::steal(idx);
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(idx, &overflow);
  if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

std::optional<std::int64_t> try_int64_attr(nb::handle obj, const char* name) {
  PyObject* v = PyObject_GetAttrString(obj.ptr(), name);
  if (!v) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object owned = nb::steal(v);
  return try_index_int64(owned);
}

std::optional<bool> try_numpy_bool(nb::handle obj) {
  if (PyBool_Check(obj.ptr())) return obj.ptr() == Py_True;
  auto module = try_type_module(obj);
  if (!module || *module != "numpy") return std::nullopt;
  auto name = try_type_name(obj);
  if (!name || (*name != "bool_" && *name != "bool")) return std::nullopt;
  const int t = PyObject_IsTrue(obj.ptr());
  if (t < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return t != 0;
}

std::optional<double> try_float(nb::handle obj) {
  const double x = PyFloat_AsDouble(obj.ptr());
  if (x == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return x;
}

std::optional<std::string> try_utf8(nb::handle obj) {
  if (!PyUnicode_Check(obj.ptr())) return std::nullopt;
  return utf8_of(obj.ptr());
}

nb::object try_call_item(nb::handle obj) {
  PyObject* m = PyObject_GetAttrString(obj.ptr(), "item");
  if (!m) {
    PyErr_Clear();
    return nb::object();
  }
  nb::object method = nb::steal(m);
  PyObject* r = PyObject_CallNoArgs(m);
  if (!r) {
    PyErr_Clear();
    return nb::object();
  }
  return nb::steal(r);
}

bool py_scalar_is_missing(nb::handle obj) {
  if (obj.is_none()) return true;
  if (is_instance_of(obj, ClassId::NAType) || is_instance_of(obj, ClassId::NaTType)) return true;
  if (auto v = try_read_shared<PyTimestamp>(obj, [](const PyTimestamp& t) { return t.value; })) {
    return *v == types::kNaT;
  }
  if (auto v = try_read_shared<PyTimedelta>(obj, [](const PyTimedelta& t) { return t.value; })) {
    return *v == types::kNaT;
  }
  if (auto v = try_read_shared<PyPeriod>(obj, [](const PyPeriod& p) { return p.ordinal; })) {
    return *v == types::kNaT;
  }
  const std::string name = py_type_name(obj);
  if (name == "datetime64" || name == "timedelta64") {
    nb::object r = nb::module_::import_("numpy").attr("isnat")(obj);
    const int t = PyObject_IsTrue(r.ptr());
    if (t < 0) throw nb::python_error();
    return t != 0;
  }
  if (PyUnicode_Check(obj.ptr()) || PyBytes_Check(obj.ptr())) return false;
  auto x = try_float(obj);
  return x && std::isnan(*x);
}

bool is_list_of_series(nb::handle obj) {
  if (!PyList_Check(obj.ptr())) return false;
  const Py_ssize_t start = PyList_GET_SIZE(obj.ptr());
  if (start == 0) return false;
  // A borrow test can run no Python code, but the length is re-read all the same.
  for (Py_ssize_t i = 0; i < start && i < PyList_GET_SIZE(obj.ptr()); ++i) {
    nb::object item = nb::borrow(PyList_GET_ITEM(obj.ptr(), i));
    if (!try_read_shared<PySeries>(item, [](const PySeries&) { return true; })) return false;
  }
  return true;
}

bool is_one_dimensional(nb::handle obj) {
  if (try_read_shared<PySeries>(obj, [](const PySeries&) { return true; })) return true;
  if (PyUnicode_Check(obj.ptr())) return false;
  auto nd = try_int64_attr(obj, "ndim");
  return nd && *nd == 1;
}

std::vector<Scalar> normalize_missing_scalars(std::vector<Scalar> values) {
  if (values.empty()) return values;
  bool all_null = true, any_nan_kind = false;
  bool any_int = false, any_missing = false, only_int_or_missing = true;
  for (const Scalar& v : values) {
    const bool is_null = v.is(ScalarTag::Null);
    all_null = all_null && is_null;
    any_nan_kind = any_nan_kind || (is_null && v.null_kind() == NullKind::NaN);
    if (v.is(ScalarTag::Int64)) {
      any_int = true;
    } else if (v.is_missing()) {
      any_missing = true;
    } else {
      only_int_or_missing = false;
    }
  }
  if (all_null && any_nan_kind) {
    const double nan = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000ULL});
    return std::vector<Scalar>(values.size(), Scalar::float64(nan));
  }
  if (any_int && any_missing && only_int_or_missing) {
    std::vector<Scalar> out;
    out.reserve(values.size());
    for (const Scalar& v : values) {
      out.push_back(v.is(ScalarTag::Int64) ? Scalar::float64(static_cast<double>(v.as_int64()))
                                           : Scalar::null(NullKind::NaN));
    }
    return out;
  }
  return values;
}

}  // namespace qv::py
