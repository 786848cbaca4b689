#include "python/reductions/argext_search.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/model/series_utils.h"
#include "frame/reductions/idxmax_frame.h"
#include "frame/reductions/series_arg_counts.h"
#include "python/args/arg_checks.h"
#include "python/convert/host_object_py.h"
#include "python/convert/to_python.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/reductions/object_path.h"
#include "python/reductions/object_values.h"
#include "python/reductions/series_checks.h"

namespace qv::py {

namespace {
namespace argext_search_local {

using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;
using types::ScalarTag;

constexpr std::string_view kAxisText = "`axis` must be fewer than the number of dimensions (1)";

// argmax/argmin take only the integers 0 and -1 (None counts as not given).
void check_positional_axis(nb::handle axis) {
  if (!axis.is_valid() || axis.is_none()) return;
  PyObject* as_int = PyNumber_Index(axis.ptr());
  if (as_int == nullptr) {
    PyErr_Clear();
    raise_value_error(kAxisText);
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int, &overflow);
  Py_DECREF(as_int);
  if (v == -1 && PyErr_Occurred()) PyErr_Clear();
  if (overflow != 0 || (v != 0 && v != -1)) raise_value_error(kAxisText);
}

nb::handle absent_if_none(nb::handle axis) { return axis.is_valid() && axis.is_none() ? nb::handle() : axis; }

// The decimal position a column was renamed to; ValueError for anything else.
std::uint64_t position_of_text(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '+') ++i;
  if (i == text.size()) raise_value_error("no column at position " + text);
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch < '0' || ch > '9') raise_value_error("no column at position " + text);
    if (__builtin_mul_overflow(v, std::uint64_t{10}, &v) ||
        __builtin_add_overflow(v, static_cast<std::uint64_t>(ch - '0'), &v)) {
      raise_value_error("no column at position " + text);
    }
  }
  return v;
}

}  // namespace argext_search_local
}  // namespace

using namespace argext_search_local;

void check_temporal_arg_extreme(const frame::Series& series, bool skipna, bool want_max) {
  const types::DType dtype = frame::series_dtype(series);
  if (!dtype.is(DTypeKind::Datetime64) && !dtype.is(DTypeKind::Timedelta64)) return;
  if (!skipna || index::index_is_empty(series.index)) return;
  if (columnar::validity_count_valid(series.values.validity()) != 0) {
    // NaT kept as a value under a valid bit is missing all the same.
    for (const Scalar& v : columnar::column_values(series.values))
      if (!v.is_missing()) return;
  }
  raise_value_error(std::string("attempt to get ") + (want_max ? "argmax" : "argmin") + " of an empty sequence");
}

nb::object series_arg_extreme(const frame::Series& series, nb::handle axis, bool skipna, bool want_max) {
  check_positional_axis(axis);
  check_temporal_arg_extreme(series, skipna, want_max);
  std::optional<std::uint64_t> position;
  if (needs_object_path(series)) {
    if (auto found = object_extreme_by_comparison(series, want_max, true, skipna)) position = found->first;
  } else {
    position = with_engine_errors(
        [&] { return want_max ? frame::series_argmax(series, skipna) : frame::series_argmin(series, skipna); });
  }
  if (!position) {
    warn_future(
        "The behavior of Series.argmax/argmin with skipna=False and NAs, or with all-NAs is deprecated. In a "
        "future version this will raise ValueError.");
    return nb::int_(-1);
  }
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return numpy_int64_scalar(static_cast<std::int64_t>(*position > kMax ? kMax : *position));
}

std::optional<IndexLabel> index_label_at(const frame::Series& series, std::uint64_t position) {
  if (position >= index::index_len(series.index)) return std::nullopt;
  return series.index.labels().label_at(position);
}

nb::object series_label_extreme(const frame::Series& series, nb::handle axis, bool skipna, bool want_max) {
  parse_series_axis(absent_if_none(axis));
  check_temporal_arg_extreme(series, skipna, want_max);
  std::optional<IndexLabel> label;
  if (needs_object_path(series)) {
    if (auto found = object_extreme_by_comparison(series, want_max, true, skipna)) {
      label = index_label_at(series, found->first);
    }
  } else {
    label = with_engine_errors([&] {
      return want_max ? frame::series_idxmax_label(series, skipna) : frame::series_idxmin_label(series, skipna);
    });
  }
  if (!label) {
    warn_arg_extreme_na("Series", want_max ? "idxmax" : "idxmin");
    return nb::float_(std::numeric_limits<double>::quiet_NaN());
  }
  return index_label_to_py(*label, series.index);
}

frame::Series warn_frame_extreme_missing(frame::Series result, std::string_view name) {
  for (const Scalar& v : columnar::column_values(result.values)) {
    if (v.is_missing()) {
      warn_arg_extreme_na("DataFrame", name);
      break;
    }
  }
  return result;
}

frame::Series frame_row_extreme_by_tuple(const frame::DataFrame& frame, const index::MultiIndex& columns,
                                         bool want_max, bool skipna, bool numeric_only) {
  const std::uint64_t c = frame::frame_shape(frame).second;
  frame::ColumnMap map;
  frame::NameList names;
  names.reserve(c);
  for (std::uint64_t j = 0; j < c; ++j) {
    const columnar::Column* column = frame::frame_column_at(frame, j);
    if (column == nullptr) continue;
    names.push_back(std::to_string(j));
    map.emplace(names.back(), columnar::column_clone(*column));
  }
  frame::DataFrame renamed = with_engine_errors([&] {
    return frame::frame_new(index::index_clone(frame.index), frame::copy_multiindex(frame.row_multiindex),
                            std::move(map), std::move(names), std::nullopt);
  });
  frame::Series answers = with_engine_errors([&] {
    return want_max ? frame::frame_idxmax(renamed, 1, skipna, numeric_only)
                    : frame::frame_idxmin(renamed, 1, skipna, numeric_only);
  });
  const auto values = columnar::column_values(answers.values);
  std::vector<Scalar> mapped;
  mapped.reserve(values.size());
  for (const Scalar& v : values) {
    if (!v.is(ScalarTag::Utf8)) {
      mapped.push_back(v);
      continue;
    }
    const std::uint64_t position = position_of_text(v.as_utf8());
    const std::optional<index::RowTuple> row = index::multiindex_row(columns, position);
    if (!row) raise_value_error("no column at position " + v.as_utf8());
    nb::list parts;
    for (const IndexLabel& label : *row) parts.append(label_to_py(label));
    PyObject* tuple = PySequence_Tuple(parts.ptr());
    if (tuple == nullptr) throw nb::python_error();
    mapped.push_back(py_object_scalar(nb::steal(tuple)));
  }
  return with_engine_errors([&] {
    return frame::series_from_parts(answers.name, std::move(answers.index),
                                    columnar::column_object_from_scalars(std::move(mapped)));
  });
}

nb::object frame_label_extreme(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                               bool want_max) {
  const int parsed = parse_axis(absent_if_none(axis), "DataFrame").value_or(0);
  frame::Series result = [&] {
    if (parsed == 1 && frame.column_multiindex) {
      return frame_row_extreme_by_tuple(frame, *frame.column_multiindex, want_max, skipna, numeric_only);
    }
    return with_engine_errors([&] {
      const auto axis_code = static_cast<std::uint64_t>(parsed);
      return want_max ? frame::frame_idxmax(frame, axis_code, skipna, numeric_only)
                      : frame::frame_idxmin(frame, axis_code, skipna, numeric_only);
    });
  }();
  return new_series_object(warn_frame_extreme_missing(std::move(result), want_max ? "idxmax" : "idxmin"));
}

}  // namespace qv::py
