#include "python/series/array_shape_members.h"

#include <cstdint>
#include <limits>

#include "python/args/dtype_args.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace array_shape_members_local {

template <class T>
std::uint64_t rows(nb::handle self) {
  SharedRef<T> ref = extract_shared<T>(self);
  return index::index_len(ref->value.index);
}

template <class T, class Cls>
void define_common(Cls& cls) {
  cls.def("__len__", [](nb::handle self) {
    const std::uint64_t n = rows<T>(self);
    if (n > static_cast<std::uint64_t>(std::numeric_limits<Py_ssize_t>::max()))
      raise_overflow_error("the row count does not fit a Python length");
    return static_cast<Py_ssize_t>(n);
  });
  cls.def_prop_ro("ndim", [](nb::handle self) {
    rows<T>(self);
    return 1;
  });
  cls.def_prop_ro("shape", [](nb::handle self) { return nb::make_tuple(rows<T>(self)); });
}

}  // namespace array_shape_members_local
}  // namespace

void define_categorical_shape_members(nb::class_<PyCategorical>& cls) {
  using namespace array_shape_members_local;
  define_common<PyCategorical>(cls);
  cls.def_prop_ro("size", [](nb::handle self) { return rows<PyCategorical>(self); });
}

void define_extension_array_shape_members(nb::class_<PyExtensionArray>& cls) {
  using namespace array_shape_members_local;
  define_common<PyExtensionArray>(cls);
  cls.def_prop_ro("dtype", [](nb::handle self) {
    SharedRef<PyExtensionArray> ref = extract_shared<PyExtensionArray>(self);
    return column_dizuro_dtype(ref->value.values);
  });
}

}  // namespace qv::py
