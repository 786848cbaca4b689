#include "types/scalar_display.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

#include "types/error.h"
#include "types/float_text.h"
#include "types/time_text.h"
#include "types/number_basics.h"

namespace qv::types {

namespace {

// Python's str repr: double quotes only when that saves escaping a single quote.
void quoted_text_into(std::string& out, std::string_view s) {
  const bool has_single = s.find('\'') != std::string_view::npos;
  const bool has_double = s.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  out += quote;
  for (const char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c == quote) out += '\\';
        out += c;
    }
  }
  out += quote;
}

void scalar_to_string_into(std::string& out, const Scalar& value);

void list_repr_into(std::string& out, const std::vector<Scalar>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    scalar_to_string_into(out, items[i]);
  }
  out += ']';
}

void object_repr_into(std::string& out, const ObjectValue& payload) {
  switch (payload.kind()) {
    case ObjectValue::Kind::Bytes: out += bytes_repr(payload.bytes_value()); return;
    case ObjectValue::Kind::Host: out += payload.host().host_repr(); return;
    case ObjectValue::Kind::List: list_repr_into(out, payload.list_items()); return;
  }
}

void display_element_into(std::string& out, const Scalar& value) {
  if (value.is(ScalarTag::Utf8))
    out += value.as_utf8();
  else if (value.is(ScalarTag::Object))
    out += object_value_display_text(value.as_object());
  else
    scalar_to_string_into(out, value);
}

void scalar_to_string_into(std::string& out, const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null:
      out += value.null_kind() == NullKind::NaN ? "nan" : value.null_kind() == NullKind::NaT ? "NaT" : "None";
      return;
    case ScalarTag::Float64: {
      const double x = value.as_f64();
      if (std::isnan(x)) {
        out += "nan";
      } else {
        float_display_into(out, x);
        // Integral floats keep one decimal as Python writes them, below 1e16.
        if (std::isfinite(x) && std::trunc(x) == x && std::fabs(x) < 1e16) out += ".0";
      }
      return;
    }
    case ScalarTag::Utf8: quoted_text_into(out, value.as_utf8()); return;
    case ScalarTag::Object: object_repr_into(out, value.as_object()); return;
    default: scalar_fmt_into(out, value); return;
  }
}

// An integral bound of an integer interval prints as an integer; a bound a 64-bit
// integer cannot hold falls back to the float text rather than a clamped value.
void interval_bound_into(std::string& out, double x, IntervalSubtype subtype) {
  if (subtype == IntervalSubtype::Int64 && x - std::trunc(x) == 0.0 && x >= -kTwoPow63 && x < kTwoPow63) {
    fmt::format_to(std::back_inserter(out), "{}", static_cast<std::int64_t>(x));
    return;
  }
  format_float_into(out, x);
}

}  // namespace

void scalar_fmt_into(std::string& out, const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null:
      out += value.null_kind() == NullKind::NaN ? "NaN" : value.null_kind() == NullKind::NaT ? "NaT" : "None";
      return;
    case ScalarTag::Bool: out += value.as_bool() ? "True" : "False"; return;
    case ScalarTag::Int64: fmt::format_to(std::back_inserter(out), "{}", value.as_int64()); return;
    case ScalarTag::Float64: float_display_into(out, value.as_f64()); return;
    case ScalarTag::Utf8: out += value.as_utf8(); return;
    case ScalarTag::Timedelta64: out += format_timedelta_ns(value.as_timedelta_ns()); return;
    case ScalarTag::Datetime64:
      if (value.as_datetime_ns() == kNaT)
        out += "NaT";
      else
        fmt::format_to(std::back_inserter(out), "Timestamp[{}]", value.as_datetime_ns());
      return;
    case ScalarTag::Period: period_display_into(out, value.as_period()); return;
    case ScalarTag::Interval: interval_display_into(out, value.as_interval()); return;
    case ScalarTag::Object: object_value_fmt(out, value.as_object()); return;
  }
}

std::string scalar_fmt(const Scalar& value) {
  std::string out;
  scalar_fmt_into(out, value);
  return out;
}

std::string scalar_to_string(const Scalar& value) {
  std::string out;
  scalar_to_string_into(out, value);
  return out;
}

std::string object_cell_display(const ObjectValue& payload) {
  std::string out;
  object_repr_into(out, payload);
  return out;
}

std::string object_value_display_text(const ObjectValue& payload) {
  switch (payload.kind()) {
    case ObjectValue::Kind::Bytes: return bytes_repr(payload.bytes_value());
    case ObjectValue::Kind::Host: return payload.host().host_display();
    case ObjectValue::Kind::List: break;
  }
  std::string out = "[";
  const std::vector<Scalar>& items = payload.list_items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    display_element_into(out, items[i]);
  }
  out += ']';
  return out;
}

void object_value_fmt(std::string& out, const ObjectValue& payload) {
  if (payload.kind() == ObjectValue::Kind::Host)
    out += payload.host().host_str();
  else
    object_repr_into(out, payload);
}

std::vector<std::string> scalar_strings(const std::vector<Scalar>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const Scalar& v : values) out.push_back(scalar_to_string(v));
  return out;
}

std::vector<std::string> scalar_display_strings(const std::vector<Scalar>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    std::string s;
    display_element_into(s, v);
    out.push_back(std::move(s));
  }
  return out;
}

const char* interval_closed_name(IntervalClosed closed) {
  switch (closed) {
    case IntervalClosed::Left: return "left";
    case IntervalClosed::Right: return "right";
    case IntervalClosed::Both: return "both";
    case IntervalClosed::Neither: return "neither";
  }
  QV_PANIC("interval closed side is known");
}

void interval_display_into(std::string& out, const IntervalValue& interval) {
  const bool left_closed = interval.closed == IntervalClosed::Left || interval.closed == IntervalClosed::Both;
  const bool right_closed = interval.closed == IntervalClosed::Right || interval.closed == IntervalClosed::Both;
  out += left_closed ? '[' : '(';
  interval_bound_into(out, interval.left, interval.subtype);
  out += ", ";
  interval_bound_into(out, interval.right, interval.subtype);
  out += right_closed ? ']' : ')';
}

std::string interval_display(const IntervalValue& interval) {
  std::string out;
  interval_display_into(out, interval);
  return out;
}

std::string interval_dtype_text(const DType& subtype, std::optional<IntervalClosed> closed) {
  if (closed) return fmt::format("interval[{}, {}]", dtype_name(subtype), interval_closed_name(*closed));
  return fmt::format("interval[{}]", dtype_name(subtype));
}

void period_display_into(std::string& out, PeriodValue p) { format_period_into(out, p); }

}  // namespace qv::types
