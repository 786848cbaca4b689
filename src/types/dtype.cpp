#include "types/dtype.h"

#include "types/scalar.h"

namespace qv::types {

namespace {
const char* const kDTypeNames[] = {
    "object", "bool",     "boolean",         "int64",           "Int64",  "float64",  "Float64",
    "object", "category", "timedelta64[ns]", "datetime64[ns]", "period", "interval", "Sparse"};
const char* const kDTypeVariants[] = {
    "Null",     "Bool",        "BoolNullable", "Int64",       "Int64Nullable",
    "Float64",  "Float64Nullable", "Utf8",     "Categorical", "Timedelta64",
    "Datetime64", "Period",    "Interval",     "Sparse"};
}  // namespace

std::string debug_quoted_text(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

std::string_view dtype_name(const DType& dtype) { return kDTypeNames[static_cast<int>(dtype.kind())]; }

std::string dtype_debug(const DType& dtype) {
  std::string s = kDTypeVariants[static_cast<int>(dtype.kind())];
  if (dtype.is(DTypeKind::Datetime64)) {
    s += " { tz: ";
    if (dtype.tz()) {
      s += "Some(";
      s += debug_quoted_text(*dtype.tz());
      s += ')';
    } else {
      s += "None";
    }
    s += " }";
  }
  return s;
}

DType scalar_natural_dtype(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null: return DTypeKind::Null;
    case ScalarTag::Bool: return DTypeKind::Bool;
    case ScalarTag::Int64: return DTypeKind::Int64;
    case ScalarTag::Float64: return DTypeKind::Float64;
    case ScalarTag::Utf8: return DTypeKind::Utf8;
    case ScalarTag::Timedelta64: return DTypeKind::Timedelta64;
    case ScalarTag::Datetime64: return DType::datetime64();
    case ScalarTag::Period: return DTypeKind::Period;
    case ScalarTag::Interval: return DTypeKind::Interval;
    case ScalarTag::Object: return DTypeKind::Utf8;
  }
  return DTypeKind::Null;
}

}  // namespace qv::types
