#include "python/indexing/column_scalar.h"

#include "python/convert/to_python.h"

namespace qv::py {

namespace {
namespace column_scalar_local {

constexpr const char* kNarrowScalarTypes[] = {"int8",   "int16",  "int32",  "uint8",
                                              "uint16", "uint32", "uint64", "float32"};

}  // namespace column_scalar_local
}  // namespace

nb::object column_scalar_to_py(const columnar::Column& column, const types::Scalar& value) {
  using types::DTypeKind;
  const DTypeKind kind = column.dtype().kind();
  const bool numeric = kind == DTypeKind::Bool || kind == DTypeKind::BoolNullable || kind == DTypeKind::Int64 ||
                       kind == DTypeKind::Int64Nullable || kind == DTypeKind::Float64 ||
                       kind == DTypeKind::Float64Nullable;
  if (!numeric || value.is_missing()) return scalar_to_py(column, value);
  if (auto w = column.narrow_width()) {
    return numpy_scalar_of(value, column_scalar_local::kNarrowScalarTypes[static_cast<std::size_t>(*w)]);
  }
  return numpy_scalar_of(value);
}

}  // namespace qv::py
