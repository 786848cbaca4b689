#include "python/indexing/column_scalar.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "python/convert/to_python.h"

namespace qv::py {

namespace {
namespace column_scalar_local {

constexpr const char* kNarrowScalarTypes[] = {"int8",   "int16",  "int32",  "uint8",
                                              "uint16", "uint32", "uint64", "float32"};

// A numpy scalar type of fixed width. numpy's own constructor parses its argument and goes
// through a temporary array, several times the cost of a[i, j]; a scalar is an object header
// followed by the value, so when the type's layout is checked once against a scalar numpy
// itself made, the value is copied into a freshly allocated object instead.
struct NumpyCellType {
  nb::object type;
  bool direct = false;
};

template <class V>
PyObject* alloc_cell(PyTypeObject* type, V v) {
  PyObject* o = type->tp_alloc(type, 0);
  if (o != nullptr) std::memcpy(reinterpret_cast<char*>(o) + sizeof(PyObject), &v, sizeof v);
  return o;
}

template <class V>
NumpyCellType probe_cell_type(nb::object type, V sample, PyObject* sample_py) {
  NumpyCellType out{std::move(type), false};
  nb::object py = nb::steal(sample_py);
  auto* t = reinterpret_cast<PyTypeObject*>(out.type.ptr());
  if (!py.is_valid() || t->tp_basicsize != static_cast<Py_ssize_t>(sizeof(PyObject) + sizeof(V)) ||
      t->tp_itemsize != 0) {
    PyErr_Clear();
    return out;
  }
  nb::object made = nb::steal(alloc_cell(t, sample));
  nb::object reference = nb::steal(PyObject_CallOneArg(out.type.ptr(), py.ptr()));
  out.direct = made.is_valid() && reference.is_valid() && Py_TYPE(made.ptr()) == t &&
               PyObject_RichCompareBool(made.ptr(), reference.ptr(), Py_EQ) == 1 &&
               nb::repr(made).equal(nb::repr(reference));
  PyErr_Clear();
  return out;
}

struct NumpyCellTypes {
  NumpyCellType int64;
  NumpyCellType float64;
  nb::object bool_;
};

const NumpyCellTypes& numpy_cell_types() {
  // Leaked on purpose: the types live as long as numpy, and the interpreter may be gone when
  // static destructors run.
  static const NumpyCellTypes* types = [] {
    nb::module_ np = nb::module_::import_("numpy");
    return new NumpyCellTypes{
        probe_cell_type<std::int64_t>(np.attr("int64"), -1234567890123, PyLong_FromLongLong(-1234567890123)),
        probe_cell_type<double>(np.attr("float64"), -2.5e-300, PyFloat_FromDouble(-2.5e-300)), np.attr("bool_")};
  }();
  return *types;
}

nb::object call_type(const nb::object& type, PyObject* arg) {
  if (arg == nullptr) throw nb::python_error();
  nb::object a = nb::steal(arg);
  PyObject* out = PyObject_CallOneArg(type.ptr(), a.ptr());
  if (out == nullptr) throw nb::python_error();
  return nb::steal(out);
}

template <class V>
nb::object make_cell(const NumpyCellType& t, V v, PyObject* (*to_py)(V)) {
  if (!t.direct) return call_type(t.type, to_py(v));
  PyObject* o = alloc_cell(reinterpret_cast<PyTypeObject*>(t.type.ptr()), v);
  if (o == nullptr) throw nb::python_error();
  return nb::steal(o);
}

PyObject* int_to_py(std::int64_t v) { return PyLong_FromLongLong(v); }
PyObject* float_to_py(double v) { return PyFloat_FromDouble(v); }

// The cell of a plain int64, float64 or bool column with no width hint, made straight from
// the cached numpy type; none for every other column, which takes the general conversion.
std::optional<nb::object> plain_cell_to_py(const columnar::Column& column, const types::Scalar& value) {
  if (column.narrow_width() || value.is_missing()) return std::nullopt;
  const types::DTypeKind kind = column.dtype().kind();
  if (kind == types::DTypeKind::Float64 && value.is(types::ScalarTag::Float64)) {
    return make_cell<double>(numpy_cell_types().float64, value.as_f64(), &float_to_py);
  }
  if (kind == types::DTypeKind::Int64 && value.is(types::ScalarTag::Int64)) {
    return make_cell<std::int64_t>(numpy_cell_types().int64, value.as_int64(), &int_to_py);
  }
  if (kind == types::DTypeKind::Bool && value.is(types::ScalarTag::Bool)) {
    return call_type(numpy_cell_types().bool_, PyBool_FromLong(value.as_bool() ? 1 : 0));
  }
  return std::nullopt;
}

}  // namespace column_scalar_local
}  // namespace

nb::object column_scalar_to_py(const columnar::Column& column, const types::Scalar& value) {
  using namespace column_scalar_local;
  using types::DTypeKind;
  using types::NarrowWidth;
  using types::ScalarTag;
  if (std::optional<nb::object> fast = column_scalar_local::plain_cell_to_py(column, value)) return std::move(*fast);
  const DTypeKind kind = column.dtype().kind();
  const std::optional<NarrowWidth> hint = column.narrow_width();
  const bool float32 = hint == NarrowWidth::Float32;
  if (kind == DTypeKind::Bool) {
    if (value.is_missing()) return scalar_to_py(column, value);
    return value.is(ScalarTag::Bool) ? numpy_scalar_of(value) : engine_scalar_to_py(value);
  }
  const bool plain = kind == DTypeKind::Int64 || kind == DTypeKind::Float64;
  const bool nullable =
      kind == DTypeKind::BoolNullable || kind == DTypeKind::Int64Nullable || kind == DTypeKind::Float64Nullable;
  if (!plain && !nullable) return scalar_to_py(column, value);
  if (value.is_missing()) {
    // A hole in a plain numeric column reads as NaN of the column's float width.
    if (!plain) return scalar_to_py(column, value);
    return numpy_scalar_of(types::Scalar::float64(std::numeric_limits<double>::quiet_NaN()),
                           float32 ? "float32" : "float64");
  }
  // The hint names the width only where it fits the value.
  if (value.is(ScalarTag::Int64)) {
    if (hint && *hint != NarrowWidth::Float32) {
      return numpy_scalar_of(value, kNarrowScalarTypes[static_cast<std::size_t>(*hint)]);
    }
    return numpy_scalar_of(value);
  }
  if (value.is(ScalarTag::Float64)) return numpy_scalar_of(value, float32 ? "float32" : nullptr);
  if (value.is(ScalarTag::Bool)) return numpy_scalar_of(value);
  return engine_scalar_to_py(value);
}

}  // namespace qv::py
