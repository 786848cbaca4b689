// Builders of the dtype classes. Each builder is where its class's methods, properties and
// slots are defined.
#include <fmt/format.h>

#include "python/module/class_catalogue.h"
#include "types/error.h"

namespace qv::py::catalogue {

namespace {

template <class T>
nb::handle build_dtype(ClassId id, const char* doc) {
  auto cls = start_class<T>(id, false, false, doc);
  return finish_class(cls, false);
}

}  // namespace

nb::handle build_dtype_class(ClassId id) {
  switch (id) {
    case ClassId::BooleanDtype:
      return build_dtype<PyBooleanDtype>(id, QV_SIGNATURE_DOC("BooleanDtype()"));
    case ClassId::Int8Dtype: return build_dtype<PyInt8Dtype>(id, QV_SIGNATURE_DOC("Int8Dtype()"));
    case ClassId::Int16Dtype:
      return build_dtype<PyInt16Dtype>(id, QV_SIGNATURE_DOC("Int16Dtype()"));
    case ClassId::Int32Dtype:
      return build_dtype<PyInt32Dtype>(id, QV_SIGNATURE_DOC("Int32Dtype()"));
    case ClassId::Int64Dtype:
      return build_dtype<PyInt64Dtype>(id, QV_SIGNATURE_DOC("Int64Dtype()"));
    case ClassId::UInt8Dtype:
      return build_dtype<PyUInt8Dtype>(id, QV_SIGNATURE_DOC("UInt8Dtype()"));
    case ClassId::UInt16Dtype:
      return build_dtype<PyUInt16Dtype>(id, QV_SIGNATURE_DOC("UInt16Dtype()"));
    case ClassId::UInt32Dtype:
      return build_dtype<PyUInt32Dtype>(id, QV_SIGNATURE_DOC("UInt32Dtype()"));
    case ClassId::UInt64Dtype:
      return build_dtype<PyUInt64Dtype>(id, QV_SIGNATURE_DOC("UInt64Dtype()"));
    case ClassId::Float32Dtype:
      return build_dtype<PyFloat32Dtype>(id, QV_SIGNATURE_DOC("Float32Dtype()"));
    case ClassId::Float64Dtype:
      return build_dtype<PyFloat64Dtype>(id, QV_SIGNATURE_DOC("Float64Dtype()"));
    case ClassId::StringDtype:
      return build_dtype<PyStringDtype>(id, QV_SIGNATURE_DOC("StringDtype(storage=None)"));
    case ClassId::CategoricalDtype:
      return build_dtype<PyCategoricalDtype>(
          id, QV_SIGNATURE_DOC("CategoricalDtype(categories=None, ordered=False)"));
    case ClassId::DatetimeTZDtype:
      return build_dtype<PyDatetimeTZDtype>(
          id, QV_SIGNATURE_DOC("DatetimeTZDtype(unit=\"ns\", tz=None)"));
    case ClassId::PeriodDtype:
      return build_dtype<PyPeriodDtype>(id, QV_SIGNATURE_DOC("PeriodDtype(freq=\"D\")"));
    case ClassId::IntervalDtype:
      return build_dtype<PyIntervalDtype>(
          id, QV_SIGNATURE_DOC("IntervalDtype(subtype=None, closed=None)"));
    case ClassId::SparseDtype:
      return build_dtype<PySparseDtype>(
          id, QV_SIGNATURE_DOC("SparseDtype(dtype=\"float64\", fill_value=None)"));
    case ClassId::ArrowDtype:
      return build_dtype<PyArrowDtype>(id, QV_SIGNATURE_DOC("ArrowDtype(pyarrow_dtype=None)"));
    default: break;
  }
  QV_PANIC(fmt::format("`{}` is not a dtype class", class_python_name(id)));
}

}  // namespace qv::py::catalogue
