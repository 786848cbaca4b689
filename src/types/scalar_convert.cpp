// Conversions of a Scalar to numbers and type names.
#include "types/scalar_convert.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "types/dtype.h"
#include "types/scalar_display.h"
#include "types/time_text.h"
#include "types/types_error.h"
#include "types/number_basics.h"

namespace qv::types {

namespace {

// The error of a value that has no number: missing, or non-numeric with its text.
[[noreturn]] void throw_not_a_number(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null: throw TypesError::value_is_missing(value.null_kind());
    case ScalarTag::Utf8: throw TypesError::non_numeric_value(value.as_utf8(), DTypeKind::Utf8);
    case ScalarTag::Timedelta64:
      if (value.as_timedelta_ns() == kNaT) throw TypesError::value_is_missing(NullKind::NaT);
      throw TypesError::non_numeric_value(format_timedelta_ns(value.as_timedelta_ns()), DTypeKind::Timedelta64);
    case ScalarTag::Datetime64:
      if (value.as_datetime_ns() == kNaT) throw TypesError::value_is_missing(NullKind::NaT);
      throw TypesError::non_numeric_value("Timestamp[" + std::to_string(value.as_datetime_ns()) + "]",
                                          DType::datetime64());
    case ScalarTag::Period:
      if (value.as_period().ordinal == kNaT) throw TypesError::value_is_missing(NullKind::NaT);
      throw TypesError::non_numeric_value(format_period_text(value.as_period()), DTypeKind::Period);
    case ScalarTag::Interval:
      throw TypesError::non_numeric_value(interval_display(value.as_interval()), DTypeKind::Interval);
    case ScalarTag::Object:
      throw TypesError::non_numeric_value(object_cell_display(value.as_object()), DTypeKind::Utf8);
    default: break;
  }
  QV_PANIC("numeric scalar has a number");
}

}  // namespace

double scalar_to_number_or_text(const Scalar& value) {
  if (auto x = scalar_to_number(value)) return *x;
  throw_not_a_number(value);
}

std::int64_t scalar_to_int64(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Bool: return value.as_bool() ? 1 : 0;
    case ScalarTag::Int64: return value.as_int64();
    case ScalarTag::Float64: {
      const double x = value.as_f64();
      if (std::isnan(x)) return 0;
      if (x >= kTwoPow63) return std::numeric_limits<std::int64_t>::max();
      if (x < -kTwoPow63) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(x);
    }
    case ScalarTag::Timedelta64:
      if (value.as_timedelta_ns() != kNaT) return value.as_timedelta_ns();
      break;
    case ScalarTag::Datetime64:
      if (value.as_datetime_ns() != kNaT) return value.as_datetime_ns();
      break;
    case ScalarTag::Period:
      if (value.as_period().ordinal != kNaT) return value.as_period().ordinal;
      break;
    default: break;
  }
  throw_not_a_number(value);
}

std::string scalar_type_name(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null:
      switch (value.null_kind()) {
        case NullKind::Null: return "NoneType";
        case NullKind::NaN: return "float";
        case NullKind::NaT: return "NaTType";
      }
      return "NoneType";
    case ScalarTag::Bool: return "bool";
    case ScalarTag::Int64: return "int";
    case ScalarTag::Float64: return "float";
    case ScalarTag::Utf8: return "str";
    case ScalarTag::Timedelta64: return "Timedelta";
    case ScalarTag::Datetime64: return "Timestamp";
    case ScalarTag::Period: return "Period";
    case ScalarTag::Interval: return "Interval";
    case ScalarTag::Object:
      switch (value.as_object().kind()) {
        case ObjectValue::Kind::List: return "list";
        case ObjectValue::Kind::Bytes: return "bytes";
        case ObjectValue::Kind::Host: return value.as_object().host().host_type_name();
      }
  }
  return "object";
}

std::pair<std::string, std::string> scalar_mismatch_type_names(const Scalar& a, const Scalar& b) {
  auto is_list = [](const Scalar* v) {
    return v->is(ScalarTag::Object) && v->as_object().kind() == ObjectValue::Kind::List;
  };
  const Scalar* x = &a;
  const Scalar* y = &b;
  // Descend into the first unequal pair of elements while both sides are lists.
  while (is_list(x) && is_list(y)) {
    const auto& xs = x->as_object().list_items();
    const auto& ys = y->as_object().list_items();
    const std::size_t n = std::min(xs.size(), ys.size());
    std::size_t i = 0;
    while (i < n && scalar_eq(xs[i], ys[i])) ++i;
    if (i == n) break;
    x = &xs[i];
    y = &ys[i];
  }
  return {scalar_type_name(*x), scalar_type_name(*y)};
}

Scalar label_scalar(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: return Scalar::int64(label.as_int64());
    case IndexLabelKind::Utf8: return Scalar::utf8(label.as_utf8());
    case IndexLabelKind::Timedelta64: return Scalar::timedelta64(label.as_timedelta_ns());
    case IndexLabelKind::Datetime64: return Scalar::datetime64(label.as_datetime_ns());
    case IndexLabelKind::Float64: return Scalar::float64(label.as_f64());
    case IndexLabelKind::Bool: return Scalar::boolean(label.as_bool());
    case IndexLabelKind::Object: return Scalar::object(label.as_object());
    case IndexLabelKind::Period: return Scalar::period(label.as_period());
    case IndexLabelKind::Interval: return Scalar::interval(label.as_interval());
    case IndexLabelKind::Null: return Scalar::null(label.null_kind());
  }
  return Scalar::null();
}

}  // namespace qv::types
