// Value-level dtype rules: missing values, nullable forms, common and inferred dtypes,
// dtype names, and the cast of one value to a dtype. Failures throw TypesError.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::types {

// The value a missing row of the dtype holds (Float64: Null(NaN); date-likes: NaT).
Scalar dtype_missing_scalar(const DType& dtype);
// Bool/Int64/Float64 ↔ their nullable forms; other dtypes unchanged.
DType dtype_to_nullable(const DType& dtype);
DType dtype_to_non_nullable(const DType& dtype);

// The dtype both sides fit in; IncompatibleDtypes {a, b} otherwise.
DType common_dtype(DType a, DType b);
// The dtype of a column built from these values.
DType infer_scalars_dtype(std::span<const Scalar> values);
// "int64", "Float64", "datetime64[ns, UTC]", …; ValueNotParseable {text, "DType"} otherwise.
DType parse_dtype_name(std::string_view text);
// The infer_dtype kind: "empty", "boolean", "integer", "floating", "string", "datetime64",
// "timedelta64", "period" or "mixed".
std::string_view infer_dtype_name(std::span<const Scalar> values, bool skip_missing);

// Casts one value; throws the TypesError of the first rule that refuses it. The
// rvalue form lets an owner skip the copy.
Scalar scalar_into_dtype(const Scalar& value, DType target);
Scalar scalar_into_dtype(Scalar&& value, DType target);
// The integer the Int64 cast reads from a text, or none where that cast refuses it;
// for per-row probes that must not throw.
std::optional<std::int64_t> text_into_int64(std::string_view text);

}  // namespace qv::types
