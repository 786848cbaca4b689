#include "python/indexing/column_scalar.h"

#include <limits>

#include "python/convert/to_python.h"

namespace qv::py {

namespace {
namespace column_scalar_local {

constexpr const char* kNarrowScalarTypes[] = {"int8",   "int16",  "int32",  "uint8",
                                              "uint16", "uint32", "uint64", "float32"};

}  // namespace column_scalar_local
}  // namespace

nb::object column_scalar_to_py(const columnar::Column& column, const types::Scalar& value) {
  using namespace column_scalar_local;
  using types::DTypeKind;
  using types::NarrowWidth;
  using types::ScalarTag;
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
