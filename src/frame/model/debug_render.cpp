#include "frame/model/debug_render.h"

#include <fmt/format.h>

#include "types/dtype.h"
#include "types/float_text.h"
#include "types/period_freq.h"
#include "types/scalar_display.h"

namespace qv::frame {

using types::IndexLabel;
using types::IndexLabelKind;
using types::Scalar;
using types::ScalarTag;

namespace {

std::string wrap(const char* name, const std::string& inner) { return fmt::format("{}({})", name, inner); }

}  // namespace

std::string debug_text(std::string_view text) { return types::debug_quoted_text(text); }

std::string f64_debug(double x) { return types::float_debug_text(x); }

std::string ordered_f64_debug(double x) { return wrap("OrderedF64", f64_debug(x)); }

std::string period_debug(const types::PeriodValue& period) {
  return fmt::format("Period {{ ordinal: {}, freq: {} }}", period.ordinal, types::period_freq_debug(period.freq));
}

std::string interval_debug(const types::IntervalValue& interval) {
  return fmt::format("Interval {{ left: {}, right: {}, closed: {}, subtype: {} }}", f64_debug(interval.left),
                     f64_debug(interval.right), types::interval_closed_debug(interval.closed),
                     types::interval_subtype_debug(interval.subtype));
}

std::string object_value_debug(const types::ObjectValue& value) { return types::object_cell_display(value); }

std::string scalar_debug_text(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null: return wrap("Null", types::null_kind_name(value.null_kind()));
    case ScalarTag::Bool: return value.as_bool() ? "Bool(true)" : "Bool(false)";
    case ScalarTag::Int64: return wrap("Int64", std::to_string(value.as_int64()));
    case ScalarTag::Float64: return wrap("Float64", f64_debug(value.as_f64()));
    case ScalarTag::Utf8: return wrap("Utf8", debug_text(value.as_utf8()));
    case ScalarTag::Timedelta64: return wrap("Timedelta64", std::to_string(value.as_timedelta_ns()));
    case ScalarTag::Datetime64: return wrap("Datetime64", std::to_string(value.as_datetime_ns()));
    case ScalarTag::Period: return wrap("Period", period_debug(value.as_period()));
    case ScalarTag::Interval: return wrap("Interval", interval_debug(value.as_interval()));
    case ScalarTag::Object: return wrap("Object", object_value_debug(value.as_object()));
  }
  return "Null(Null)";
}

std::string label_debug_text(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: return wrap("Int64", std::to_string(label.as_int64()));
    case IndexLabelKind::Utf8: return wrap("Utf8", debug_text(label.as_utf8()));
    case IndexLabelKind::Timedelta64: return wrap("Timedelta64", std::to_string(label.as_timedelta_ns()));
    case IndexLabelKind::Datetime64: return wrap("Datetime64", std::to_string(label.as_datetime_ns()));
    case IndexLabelKind::Float64: return wrap("Float64", ordered_f64_debug(label.as_f64()));
    case IndexLabelKind::Bool: return label.as_bool() ? "Bool(true)" : "Bool(false)";
    case IndexLabelKind::Object: return wrap("Object", object_value_debug(label.as_object()));
    case IndexLabelKind::Period: return wrap("Period", period_debug(label.as_period()));
    case IndexLabelKind::Interval: return wrap("Interval", interval_debug(label.as_interval()));
    case IndexLabelKind::Null: return wrap("Null", types::null_kind_name(label.null_kind()));
  }
  return "Null(Null)";
}

std::string tz_error_debug(const types::TzError& error) {
  using Kind = types::TzError::Kind;
  const char* name = error.kind() == Kind::Unknown       ? "Unknown"
                     : error.kind() == Kind::NonExistent ? "NonExistent"
                                                         : "Ambiguous";
  return wrap(name, debug_text(error.text()));
}

std::string index_error_debug(const index::IndexEngineError& error) {
  using Kind = index::IndexEngineError::Kind;
  switch (error.kind()) {
    case Kind::InvalidAlignmentVectors: return "InvalidAlignmentVectors";
    case Kind::OutOfBounds:
      return fmt::format("OutOfBounds {{ position: {}, length: {} }}", error.position(), error.length());
    case Kind::LengthMismatch:
      return fmt::format("LengthMismatch {{ expected: {}, actual: {}, context: {} }}", error.expected(),
                         error.actual(), debug_text(error.text()));
    case Kind::InvalidArgument: return wrap("InvalidArgument", debug_text(error.text()));
    case Kind::LabelNotFound: return wrap("LabelNotFound", label_debug_text(error.label()));
    case Kind::KeyError: return wrap("KeyError", debug_text(error.text()));
    case Kind::TimeZone: return wrap("TimeZone", tz_error_debug(error.tz_error()));
    case Kind::TimeZoneMismatch: return wrap("TimeZoneMismatch", debug_text(error.text()));
  }
  return "InvalidAlignmentVectors";
}

std::string types_error_debug(const types::TypesError& error) {
  using Kind = types::TypesError::Kind;
  // The two variants with texts quote them here; the rest hold no text.
  switch (error.kind()) {
    case Kind::NonNumericValue:
      return fmt::format("NonNumericValue {{ value: {}, dtype: {} }}", debug_text(error.text()),
                         types::dtype_debug(error.dtype_a()));
    case Kind::ValueNotParseable:
      return fmt::format("ValueNotParseable {{ value: {}, target: {} }}", debug_text(error.text()),
                         debug_text(error.target()));
    default: return error.debug();
  }
}

}  // namespace qv::frame
