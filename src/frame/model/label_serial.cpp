#include "frame/model/label_serial.h"

#include <fmt/format.h>

#include <cmath>

#include "types/float_text.h"

namespace qv::frame {

using types::IndexLabel;
using types::IndexLabelKind;
using types::IntervalClosed;
using types::NullKind;
using types::ObjectValue;
using types::PeriodFreqKind;
using types::Scalar;
using types::ScalarTag;

LabelSerialError::LabelSerialError()
    : Error(ErrorCategory::TypeError, "a host-language object cell cannot be serialized") {}

namespace {

void int_write(std::int64_t v, std::string& out) { fmt::format_to(std::back_inserter(out), "{}", v); }

const char* null_kind_text(NullKind kind) {
  switch (kind) {
    case NullKind::Null: return "\"null\"";
    case NullKind::NaN: return "\"na_n\"";
    case NullKind::NaT: return "\"na_t\"";
  }
  return "\"null\"";
}

const char* closed_text(IntervalClosed closed) {
  switch (closed) {
    case IntervalClosed::Left: return "\"left\"";
    case IntervalClosed::Right: return "\"right\"";
    case IntervalClosed::Both: return "\"both\"";
    case IntervalClosed::Neither: return "\"neither\"";
  }
  return "\"right\"";
}

const char* freq_name(PeriodFreqKind kind) {
  static const char* const kNames[] = {"ANNUAL",   "QUARTERLY", "MONTHLY",  "WEEKLY",
                                       "DAILY",    "BUSINESS",  "HOURLY",   "MINUTELY",
                                       "SECONDLY", "MILLISECONDS", "MICROSECONDS", "NANOSECONDS"};
  return kNames[static_cast<int>(kind)];
}

void kind_prefix(const char* kind, std::string& out) {
  out += "{\"kind\":\"";
  out += kind;
  out += "\",\"value\":";
}

void finite_or_null(double x, std::string& out) {
  if (std::isfinite(x))
    json_float_write(x, out);
  else
    out += "null";
}

void scalar_write(const Scalar& v, std::string& out);

void object_write(const ObjectValue& value, std::string& out) {
  switch (value.kind()) {
    case ObjectValue::Kind::List: {
      out += '[';
      bool first = true;
      for (const Scalar& item : value.list_items()) {
        if (!first) out += ',';
        first = false;
        scalar_write(item, out);
      }
      out += ']';
      return;
    }
    case ObjectValue::Kind::Bytes: {
      out += "{\"bytes\":[";
      bool first = true;
      for (char c : value.bytes_value()) {
        if (!first) out += ',';
        first = false;
        int_write(static_cast<unsigned char>(c), out);
      }
      out += "]}";
      return;
    }
    case ObjectValue::Kind::Host: throw LabelSerialError();
  }
}

void scalar_write(const Scalar& v, std::string& out) {
  switch (v.tag()) {
    case ScalarTag::Null:
      kind_prefix("null", out);
      out += null_kind_text(v.null_kind());
      break;
    case ScalarTag::Bool:
      kind_prefix("bool", out);
      out += v.as_bool() ? "true" : "false";
      break;
    case ScalarTag::Int64:
      kind_prefix("int64", out);
      int_write(v.as_int64(), out);
      break;
    case ScalarTag::Float64: {
      const double x = v.as_f64();
      kind_prefix("float64", out);
      if (std::isnan(x))
        out += "null";
      else if (std::isinf(x))
        out += x > 0 ? "\"inf\"" : "\"-inf\"";
      else
        json_float_write(x, out);
      break;
    }
    case ScalarTag::Utf8:
      kind_prefix("utf8", out);
      json_string_write(v.as_utf8(), out);
      break;
    case ScalarTag::Timedelta64:
      kind_prefix("timedelta64", out);
      int_write(v.as_timedelta_ns(), out);
      break;
    case ScalarTag::Datetime64:
      kind_prefix("datetime64", out);
      int_write(v.as_datetime_ns(), out);
      break;
    case ScalarTag::Period:
      kind_prefix("period", out);
      period_json_field(v.as_period(), out);
      break;
    case ScalarTag::Interval:
      kind_prefix("interval", out);
      interval_json_field(v.as_interval(), out);
      break;
    case ScalarTag::Object:
      kind_prefix("object", out);
      object_write(v.as_object(), out);
      break;
  }
  out += '}';
}

void label_write(const IndexLabel& label, std::string& out) {
  switch (label.kind()) {
    case IndexLabelKind::Int64:
      kind_prefix("int64", out);
      int_write(label.as_int64(), out);
      break;
    case IndexLabelKind::Utf8:
      kind_prefix("utf8", out);
      json_string_write(label.as_utf8(), out);
      break;
    case IndexLabelKind::Timedelta64:
      kind_prefix("timedelta64", out);
      int_write(label.as_timedelta_ns(), out);
      break;
    case IndexLabelKind::Datetime64:
      kind_prefix("datetime64", out);
      int_write(label.as_datetime_ns(), out);
      break;
    case IndexLabelKind::Float64:
      kind_prefix("float64", out);
      finite_or_null(label.as_f64(), out);
      break;
    case IndexLabelKind::Bool:
      kind_prefix("bool", out);
      out += label.as_bool() ? "true" : "false";
      break;
    case IndexLabelKind::Object:
      kind_prefix("object", out);
      object_write(label.as_object(), out);
      break;
    case IndexLabelKind::Period:
      kind_prefix("period", out);
      period_json_field(label.as_period(), out);
      break;
    case IndexLabelKind::Interval:
      kind_prefix("interval", out);
      interval_json_field(label.as_interval(), out);
      break;
    case IndexLabelKind::Null:
      kind_prefix("null", out);
      out += null_kind_text(label.null_kind());
      break;
  }
  out += '}';
}

// Runs a writer; a failure leaves `out` as it was.
template <class F>
void write_or_restore(std::string& out, F&& write) {
  const std::size_t mark = out.size();
  try {
    write();
  } catch (...) {
    out.resize(mark);
    throw;
  }
}

}  // namespace

void json_float_write(double x, std::string& out) {
  if (std::signbit(x)) out += '-';
  if (x == 0.0) {
    out += "0.0";
    return;
  }
  const types::ShortestDigits d = types::shortest_digits(x);
  const int e = d.exponent;  // decimal exponent of the first digit
  const auto count = static_cast<std::size_t>(d.count);
  if (e >= -5 && e <= 15) {
    if (e < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out.append(d.digits, count);
    } else {
      const auto whole = static_cast<std::size_t>(e) + 1;
      if (count <= whole) {
        out.append(d.digits, count);
        out.append(whole - count, '0');
        out += ".0";
      } else {
        out.append(d.digits, whole);
        out += '.';
        out.append(d.digits + whole, count - whole);
      }
    }
    return;
  }
  out += d.digits[0];
  if (count > 1) {
    out += '.';
    out.append(d.digits + 1, count - 1);
  }
  fmt::format_to(std::back_inserter(out), "e{}", e);
}

void json_string_write(std::string_view text, std::string& out) {
  out += '"';
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (b < 0x20)
          fmt::format_to(std::back_inserter(out), "\\u00{:02x}", b);
        else
          out += c;
    }
  }
  out += '"';
}

void period_json_field(const types::PeriodValue& period, std::string& out) {
  out += "{\"ordinal\":";
  int_write(period.ordinal, out);
  out += ",\"freq\":";
  if (period.freq.uses_anchor())
    fmt::format_to(std::back_inserter(out), "{{\"{}\":{}}}", freq_name(period.freq.kind), period.freq.anchor);
  else
    fmt::format_to(std::back_inserter(out), "\"{}\"", freq_name(period.freq.kind));
  out += '}';
}

void interval_json_field(const types::IntervalValue& interval, std::string& out) {
  out += "{\"left\":";
  finite_or_null(interval.left, out);
  out += ",\"right\":";
  finite_or_null(interval.right, out);
  out += ",\"closed\":";
  out += closed_text(interval.closed);
  if (interval.subtype == types::IntervalSubtype::Int64) out += ",\"subtype\":\"int64\"";
  out += '}';
}

void object_value_json_field(const ObjectValue& value, std::string& out) {
  write_or_restore(out, [&] { object_write(value, out); });
}

void scalar_json_write(const Scalar& value, std::string& out) {
  write_or_restore(out, [&] { scalar_write(value, out); });
}

void label_json_write(const IndexLabel& label, std::string& out) {
  write_or_restore(out, [&] { label_write(label, out); });
}

void labels_json_write(std::span<const IndexLabel> labels, std::string& out) {
  write_or_restore(out, [&] {
    out += '[';
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (i) out += ',';
      label_write(labels[i], out);
    }
    out += ']';
  });
}

}  // namespace qv::frame
