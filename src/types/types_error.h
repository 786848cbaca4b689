// TypesError: the value and cast errors of scalars and dtypes.
#pragma once

#include <cstdint>
#include <string>

#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::types {

class TypesError : public qv::Error {
 public:
  enum class Kind : std::uint8_t {
    IncompatibleDtypes = 0,
    InvalidCast = 1,
    LossyFloatToInt = 2,
    InvalidBoolInt = 3,
    InvalidBoolFloat = 4,
    NonNumericValue = 5,
    ValueIsMissing = 6,
    InvalidSparseValueDType = 7,
    InvalidIntervalStep = 8,
    IntervalStepDoesNotDivide = 9,
    IntervalRangeParameterCount = 10,
    ValueNotParseable = 11,
  };

  static TypesError incompatible_dtypes(DType left, DType right);
  static TypesError invalid_cast(DType from, DType to);
  static TypesError lossy_float_to_int(double value);
  static TypesError invalid_bool_int(std::int64_t value);
  static TypesError invalid_bool_float(double value);
  static TypesError non_numeric_value(std::string value, DType dtype);
  static TypesError value_is_missing(NullKind kind);
  static TypesError invalid_sparse_value_dtype(DType dtype);
  static TypesError invalid_interval_step(double step);
  static TypesError interval_step_does_not_divide(double step, double span);
  static TypesError interval_range_parameter_count();
  static TypesError value_not_parseable(std::string value, std::string target);

  Kind kind() const { return kind_; }
  // Fields, by variant: left/from/dtype in dtype_a, right/to in dtype_b; f64 fields in
  // number_a/number_b (step, span); int_value; text (value) and target; null_kind.
  const DType& dtype_a() const { return dtype_a_; }
  const DType& dtype_b() const { return dtype_b_; }
  double number_a() const { return number_a_; }
  double number_b() const { return number_b_; }
  std::int64_t int_value() const { return int_value_; }
  const std::string& text() const { return text_; }
  const std::string& target() const { return target_; }
  NullKind null_kind() const { return null_kind_; }

  // "InvalidCast { from: Utf8, to: Int64 }".
  std::string debug() const;

 private:
  TypesError(Kind kind, std::string message) : Error(ErrorCategory::TypeError, std::move(message)), kind_(kind) {}
  Kind kind_;
  DType dtype_a_;
  DType dtype_b_;
  double number_a_ = 0.0;
  double number_b_ = 0.0;
  std::int64_t int_value_ = 0;
  std::string text_;
  std::string target_;
  NullKind null_kind_ = NullKind::Null;
};

}  // namespace qv::types
