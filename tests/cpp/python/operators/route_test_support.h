// Small readers shared by the tests of the Series operand routes.
#pragma once

#include <string>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "frame/model/series.h"
#include "python/args/dtype_args.h"
#include "python/module/objects.h"
#include "operator_test_support.h"
#include "python_test_support.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py::test::routes {

inline std::string value_text(const types::Scalar& v) {
  if (v.is(types::ScalarTag::Int64)) return std::to_string(v.as_int64());
  if (v.is(types::ScalarTag::Float64)) return fmt::format("{}", v.as_f64());
  if (v.is(types::ScalarTag::Bool)) return v.as_bool() ? "True" : "False";
  if (v.is(types::ScalarTag::Utf8)) return "'" + v.as_utf8() + "'";
  if (v.is(types::ScalarTag::Timedelta64)) return fmt::format("td{}", v.as_timedelta_ns());
  if (v.is(types::ScalarTag::Datetime64)) return fmt::format("dt{}", v.as_datetime_ns());
  if (v.is(types::ScalarTag::Period)) return fmt::format("p{}", v.as_period().ordinal);
  return types::scalar_debug(v);
}

// "name: dtype [values] @labels"; the dtype is the user-facing name (narrow widths shown).
inline std::string series_text(const frame::Series& s) {
  const columnar::Column& c = s.values;
  std::string out = (s.name.text.empty() ? std::string("-") : s.name.text) + ": " + narrow_dtype_name(c) + " [";
  const auto values = columnar::column_values(c);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    if (!columnar::validity_is_valid(c.validity(), i) || values[i].is_missing()) out += "NA";
    else out += value_text(values[i]);
  }
  out += "] @";
  const auto labels = index::index_values_slice(s.index);
  for (std::size_t i = 0; i < labels.size(); ++i) out += (i ? "," : "") + types::label_to_string(labels[i]);
  return out;
}

}  // namespace qv::py::test::routes
