// Builders of the datetime-like index classes: appended labels, timedelta components,
// datetime indexes from Series and renamed period index values.
#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/index_views.h"
#include "python/convert/datetime_values.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_label.h"
#include "types/calendar.h"

namespace qv::py {

namespace {

// Appends the labels of one iterable: elements with a zone stay Python objects, so an aware
// Timestamp keeps its identity in the combined index.
void append_labels_of(nb::handle iterable, index::LabelVec& out) {
  nb::object it = nb::steal(PyObject_GetIter(iterable.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    PyObject* tz = PyObject_GetAttrString(item.ptr(), "tz");
    if (!tz) {
      PyErr_Clear();
    } else {
      nb::object zone = nb::steal(tz);
      if (!zone.is_none()) {
        out.push_back(types::IndexLabel::object(wrap_py_object(item)));
        continue;
      }
    }
    out.push_back(py_to_index_label(item));
  }
  if (PyErr_Occurred()) throw nb::python_error();
}

}  // namespace

index::Index datetimelike_append_labels(nb::handle first, nb::handle others) {
  index::LabelVec labels;
  append_labels_of(first, labels);
  // A snapshot of the argument list: converting an element may run Python code.
  nb::object rest = nb::steal(PySequence_Tuple(others.ptr()));
  if (!rest.is_valid()) throw nb::python_error();
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(rest.ptr()); ++i) {
    append_labels_of(PyTuple_GET_ITEM(rest.ptr(), i), labels);
  }
  try {
    return index::index_new(std::move(labels));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

frame::DataFrame timedelta_components_frame(std::span<const std::int64_t> values) {
  static constexpr std::int64_t kUnits[7] = {types::kNanosPerDay, types::kNanosPerHour, types::kNanosPerMinute,
                                             types::kNanosPerSecond, 1000000, 1000, 1};
  static constexpr const char* kNames[7] = {"days", "hours", "minutes", "seconds",
                                            "milliseconds", "microseconds", "nanoseconds"};
  // Typed parts first; a NaT row makes every column go through the column builder's rule
  // for missing values.
  std::vector<std::vector<std::int64_t>> parts(7);
  for (auto& p : parts) p.reserve(values.size());
  bool any_nat = false;
  for (const std::int64_t v : values) {
    if (v == types::kNaT) {
      any_nat = true;
      for (auto& p : parts) p.push_back(0);
      continue;
    }
    // Only the days carry the sign: the rest is the non-negative remainder of the day.
    parts[0].push_back(types::floor_div(v, types::kNanosPerDay));
    std::int64_t r = types::floor_mod(v, types::kNanosPerDay);
    for (int k = 1; k < 7; ++k) {
      parts[k].push_back(r / kUnits[k]);
      r %= kUnits[k];
    }
  }
  auto column_of = [&](std::vector<std::int64_t> part) {
    if (!any_nat) return columnar::column_from_i64_vec(std::move(part));
    std::vector<types::Scalar> cells;
    cells.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
      cells.push_back(values[i] == types::kNaT ? types::Scalar::null(types::NullKind::NaN)
                                               : types::Scalar::int64(part[i]));
    }
    return columnar::column_from_scalars(std::move(cells));
  };
  try {
    std::vector<std::pair<std::string, columnar::Column>> pairs;
    frame::NameList names;
    for (int k = 0; k < 7; ++k) {
      pairs.emplace_back(kNames[k], column_of(std::move(parts[k])));
      names.emplace_back(kNames[k]);
    }
    return frame::frame_from_store(index::default_range_index(static_cast<std::int64_t>(values.size())),
                                   std::nullopt, frame::column_store_from_pairs(std::move(pairs)),
                                   std::move(names), std::nullopt);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

index::Index datetime_index_from_series(const frame::Series& series) {
  const types::DType& dtype = series.values.dtype();
  std::optional<std::string> zone;
  if (dtype.kind() == types::DTypeKind::Datetime64) zone = dtype.tz();
  try {
    std::vector<std::int64_t> ns;
    if (const auto typed = columnar::column_datetime_i64_slice(series.values)) {
      // A datetime column: copy the stored instants, NaT where a row is missing.
      ns.assign(typed->begin(), typed->end());
      const columnar::ValidityMask& validity = series.values.validity();
      if (!columnar::validity_all_valid(validity)) {
        for (std::size_t i = 0; i < ns.size(); ++i) {
          if (!columnar::validity_is_valid(validity, i)) ns[i] = types::kNaT;
        }
      }
    } else {
      // Mixed values: only the datetimes among them count.
      std::span<const types::Scalar> values = columnar::column_values(series.values);
      ns.assign(values.size(), types::kNaT);
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].is(types::ScalarTag::Datetime64)) ns[i] = values[i].as_datetime_ns();
      }
    }
    index::Index out = index::index_from_datetime_ns(std::move(ns));
    return index::index_with_tz(std::move(out), zone ? std::optional<std::string_view>(*zone) : std::nullopt);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

index::PeriodIndex period_index_with_name(const index::PeriodIndex& value, const index::LabelName& name) {
  index::PeriodIndex out;
  out.periods = value.periods;
  out.freq = value.freq;
  out.name = name;
  return out;
}

index::PeriodIndex period_index_named_text(const index::PeriodIndex& value, std::string_view name) {
  return period_index_with_name(value, index::label_name_from_str(name));
}

nb::object new_period_index_from_value(index::PeriodIndex value) {
  std::optional<index::Index> general;
  try {
    general.emplace(index::period_index_from_labels(value));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
  return new_object(PyPeriodIndex{PyIndex{{}, std::move(*general)}, std::move(value)});
}

}  // namespace qv::py
