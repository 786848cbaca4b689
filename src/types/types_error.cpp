#include "types/types_error.h"

#include <fmt/format.h>

#include "types/float_text.h"

namespace qv::types {

namespace {
const char* const kKindNames[] = {
    "IncompatibleDtypes", "InvalidCast",       "LossyFloatToInt",
    "InvalidBoolInt",     "InvalidBoolFloat",  "NonNumericValue",
    "ValueIsMissing",     "InvalidSparseValueDType", "InvalidIntervalStep",
    "IntervalStepDoesNotDivide", "IntervalRangeParameterCount", "ValueNotParseable"};

}  // namespace

TypesError TypesError::incompatible_dtypes(DType left, DType right) {
  TypesError e(Kind::IncompatibleDtypes,
               fmt::format("dtype coercion from {} to {} has no compatible common type",
                           dtype_debug(left), dtype_debug(right)));
  e.dtype_a_ = std::move(left);
  e.dtype_b_ = std::move(right);
  return e;
}

TypesError TypesError::invalid_cast(DType from, DType to) {
  TypesError e(Kind::InvalidCast,
               fmt::format("cannot cast scalar of dtype {} to {}", dtype_debug(from), dtype_debug(to)));
  e.dtype_a_ = std::move(from);
  e.dtype_b_ = std::move(to);
  return e;
}

TypesError TypesError::lossy_float_to_int(double value) {
  TypesError e(Kind::LossyFloatToInt,
               fmt::format("cannot cast float {} to int64 without loss", float_display_text(value)));
  e.number_a_ = value;
  return e;
}

TypesError TypesError::invalid_bool_int(std::int64_t value) {
  TypesError e(Kind::InvalidBoolInt, fmt::format("expected 0/1 for bool cast from int64 but found {}", value));
  e.int_value_ = value;
  return e;
}

TypesError TypesError::invalid_bool_float(double value) {
  TypesError e(Kind::InvalidBoolFloat, fmt::format("expected 0.0/1.0 for bool cast from float64 but found {}",
                                                   float_display_text(value)));
  e.number_a_ = value;
  return e;
}

TypesError TypesError::non_numeric_value(std::string value, DType dtype) {
  TypesError e(Kind::NonNumericValue, fmt::format("value {} has non-numeric dtype {}", value, dtype_debug(dtype)));
  e.text_ = std::move(value);
  e.dtype_a_ = std::move(dtype);
  return e;
}

TypesError TypesError::value_is_missing(NullKind kind) {
  TypesError e(Kind::ValueIsMissing, fmt::format("value is missing ({})", null_kind_name(kind)));
  e.null_kind_ = kind;
  return e;
}

TypesError TypesError::invalid_sparse_value_dtype(DType dtype) {
  TypesError e(Kind::InvalidSparseValueDType, fmt::format("sparse value dtype cannot be {}", dtype_debug(dtype)));
  e.dtype_a_ = std::move(dtype);
  return e;
}

TypesError TypesError::invalid_interval_step(double step) {
  TypesError e(Kind::InvalidIntervalStep,
               fmt::format("interval_range step must be finite, positive, and not NaN (got {})",
                           float_display_text(step)));
  e.number_a_ = step;
  return e;
}

TypesError TypesError::interval_step_does_not_divide(double step, double span) {
  TypesError e(Kind::IntervalStepDoesNotDivide,
               fmt::format("interval_range step {} does not evenly divide range end-start={}",
                           float_display_text(step), float_display_text(span)));
  e.number_a_ = step;
  e.number_b_ = span;
  return e;
}

TypesError TypesError::interval_range_parameter_count() {
  return TypesError(Kind::IntervalRangeParameterCount,
                    "interval_range requires exactly 3 of (start, end, periods, freq) to be specified");
}

TypesError TypesError::value_not_parseable(std::string value, std::string target) {
  TypesError e(Kind::ValueNotParseable, fmt::format("cannot parse '{}' as {}", value, target));
  e.text_ = std::move(value);
  e.target_ = std::move(target);
  return e;
}

std::string TypesError::debug() const {
  std::string name = kKindNames[static_cast<int>(kind_)];
  switch (kind_) {
    case Kind::IncompatibleDtypes:
      return fmt::format("{} {{ left: {}, right: {} }}", name, dtype_debug(dtype_a_), dtype_debug(dtype_b_));
    case Kind::InvalidCast:
      return fmt::format("{} {{ from: {}, to: {} }}", name, dtype_debug(dtype_a_), dtype_debug(dtype_b_));
    case Kind::LossyFloatToInt:
    case Kind::InvalidBoolFloat:
      return fmt::format("{} {{ value: {} }}", name, float_debug_text(number_a_));
    case Kind::InvalidBoolInt:
      return fmt::format("{} {{ value: {} }}", name, int_value_);
    case Kind::NonNumericValue:
      return fmt::format("{} {{ value: {}, dtype: {} }}", name, debug_quoted_text(text_), dtype_debug(dtype_a_));
    case Kind::ValueIsMissing:
      return fmt::format("{} {{ kind: {} }}", name, null_kind_name(null_kind_));
    case Kind::InvalidSparseValueDType:
      return fmt::format("{} {{ dtype: {} }}", name, dtype_debug(dtype_a_));
    case Kind::InvalidIntervalStep:
      return fmt::format("{} {{ step: {} }}", name, float_debug_text(number_a_));
    case Kind::IntervalStepDoesNotDivide:
      return fmt::format("{} {{ step: {}, span: {} }}", name, float_debug_text(number_a_),
                         float_debug_text(number_b_));
    case Kind::IntervalRangeParameterCount:
      return name;
    case Kind::ValueNotParseable:
      return fmt::format("{} {{ value: {}, target: {} }}", name, debug_quoted_text(text_), debug_quoted_text(target_));
  }
  return name;
}

}  // namespace qv::types
