#include "python/io/text/text_helpers.h"

#include <cmath>

#include "frame/render/text_format.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/io/text/display_format.h"
#include "python/reductions/reduction_helpers.h"

namespace qv::py {

namespace {
namespace text_helpers_local {

void append_label_text(std::string& out, nb::handle obj) {
  if (!PyTuple_Check(obj.ptr())) {
    out += py_str_text(obj);
    return;
  }
  const Py_ssize_t n = PyTuple_GET_SIZE(obj.ptr());
  out += '(';
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    append_label_text(out, PyTuple_GET_ITEM(obj.ptr(), i));
  }
  if (n == 1) out += ',';
  out += ')';
}

}  // namespace text_helpers_local
}  // namespace

std::string object_label_text(nb::handle obj) {
  std::string out;
  text_helpers_local::append_label_text(out, obj);
  return out;
}

std::vector<std::string> padded_row_lines(std::span<const std::string> labels, std::span<const std::string> values,
                                          std::uint64_t width) {
  frame::check_format_width(width);
  const std::size_t n = std::min(labels.size(), values.size());
  std::vector<std::string> lines;
  lines.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = labels[i];
    const std::uint64_t chars = frame::char_count(line);
    if (chars < width) line.append(width - chars, ' ');
    line += values[i];
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<types::IndexLabel> labels_at_positions(const index::Index& index,
                                                   std::span<const std::uint64_t> positions) {
  const std::uint64_t len = index::index_len(index);
  std::vector<types::IndexLabel> out;
  out.reserve(positions.size());
  if (const auto span = index.range_span()) {
    for (std::uint64_t p : positions) {
      if (p >= len) panic_position_out_of_bounds(p, len);
      // Wrapping arithmetic: the span's last label fits 64 bits, so every label does.
      const std::uint64_t label =
          static_cast<std::uint64_t>(span->start) + static_cast<std::uint64_t>(span->step) * p;
      out.push_back(types::IndexLabel::int64(static_cast<std::int64_t>(label)));
    }
    return out;
  }
  for (std::uint64_t p : positions) {
    if (p >= len) panic_position_out_of_bounds(p, len);
    out.push_back(index.labels().label_at(p));
  }
  return out;
}

std::string percent_format_text(const types::Scalar& value, nb::handle float_format, std::string_view na_rep,
                                std::string_view decimal) {
  if (value.is_missing()) return std::string(na_rep);
  double x = std::nan("");
  if (value.is(types::ScalarTag::Int64)) x = static_cast<double>(value.as_int64());
  if (value.is(types::ScalarTag::Float64)) x = value.as_f64();
  nb::object number = nb::steal(PyFloat_FromDouble(x));
  if (!number.is_valid()) throw nb::python_error();
  nb::object result = nb::steal(PyNumber_Remainder(float_format.ptr(), number.ptr()));
  if (!result.is_valid()) throw nb::python_error();
  std::string text = py_str_text(result);
  if (const std::size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, decimal);
  return text;
}

std::string styled_value_text(const types::Scalar& value, std::string_view prefix, bool nullable,
                              std::string_view missing_text, nb::handle formatter, nb::handle float_format) {
  using types::NullKind;
  using types::ScalarTag;
  std::string out(prefix);
  if (value.is_missing()) {
    if (nullable) {
      out += "<NA>";
    } else if (value.is(ScalarTag::Null) && value.null_kind() == NullKind::Null) {
      out += "None";
    } else if (value.is(ScalarTag::Null) && value.null_kind() == NullKind::NaT) {
      out += "NaT";
    } else {
      out += missing_text;
    }
    return out;
  }
  if (py_given(formatter)) {
    out += call_formatter(formatter, engine_scalar_to_py(value));
    return out;
  }
  if (value.is(ScalarTag::Float64) && py_given(float_format)) {
    nb::object number = nb::steal(PyFloat_FromDouble(value.as_f64()));
    if (!number.is_valid()) throw nb::python_error();
    return call_formatter(float_format, number);
  }
  out += scalar_display_text(value);
  return out;
}

std::string call_formatter(nb::handle callable, nb::handle value) {
  nb::object result = nb::steal(PyObject_CallOneArg(callable.ptr(), value.ptr()));
  if (!result.is_valid()) throw nb::python_error();
  return py_str_text(result);
}

}  // namespace qv::py
