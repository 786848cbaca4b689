#include "python/reductions/shift_methods.h"

#include <fmt/format.h>

#include <limits>
#include <string>
#include <vector>

#include "index/index_meta.h"
#include "python/args/arg_checks.h"
#include "python/args/freq_args.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace shift_methods_local {

using types::kNaT;

std::string py_str_of(nb::handle h) {
  nb::object s = nb::steal(PyObject_Str(h.ptr()));
  if (!s.is_valid()) throw nb::python_error();
  return py_str_text(s);
}

std::string py_repr_of(nb::handle h) {
  nb::object s = nb::steal(PyObject_Repr(h.ptr()));
  if (!s.is_valid()) throw nb::python_error();
  return py_str_text(s);
}

// A list element as a count: an integer that is not exactly a bool.
std::optional<std::int64_t> list_count(nb::handle element) {
  if (Py_IS_TYPE(element.ptr(), &PyBool_Type)) return std::nullopt;
  try {
    return arg_i64(element, "periods");
  } catch (nb::python_error&) {
    return std::nullopt;
  }
}

}  // namespace shift_methods_local
}  // namespace

ShiftPeriods parse_shift_periods(nb::handle periods) {
  if (!periods.is_valid() || periods.is_none()) return {1, {}};
  try {
    return {arg_i64(periods, "periods"), {}};
  } catch (nb::python_error& conversion) {
    if (PyUnicode_Check(periods.ptr())) throw;
    PyObject* it = PyObject_GetIter(periods.ptr());
    if (it == nullptr) {
      PyErr_Clear();
      throw;
    }
    Py_DECREF(it);
    return {std::nullopt, nb::borrow(periods)};
  }
}

nb::object shifts_frame(nb::handle frame, nb::handle list, std::optional<std::string_view> freq, nb::handle axis,
                        nb::handle fill_value, std::optional<std::string_view> suffix) {
  using namespace shift_methods_local;
  if (parse_axis(axis.is_valid() && !axis.is_none() ? axis : nb::handle(), "DataFrame").value_or(0) == 1)
    raise_value_error("If `periods` contains multiple shifts, `axis` cannot be 1.");
  std::vector<nb::object> elements;
  for (nb::handle h : nb::iter(list)) elements.push_back(nb::borrow(h));
  if (elements.empty()) raise_value_error("If `periods` is an iterable, it cannot be empty.");
  nb::dict kwargs;
  if (freq) kwargs["freq"] = nb::str(freq->data(), freq->size());
  if (fill_value.is_valid() && !fill_value.is_none()) kwargs["fill_value"] = fill_value;
  const std::string prefix(suffix ? *suffix : std::string_view());
  nb::list shifted;
  for (const nb::object& element : elements) {
    const auto count = list_count(element);
    if (!count) {
      raise_type_error(fmt::format("Periods must be integer, but {} is {}.", py_str_of(element),
                                   py_repr_of(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(element.ptr()))))));
    }
    nb::object args = nb::make_tuple(*count);
    nb::object one = nb::steal(PyObject_Call(frame.attr("shift").ptr(), args.ptr(), kwargs.ptr()));
    if (!one.is_valid()) throw nb::python_error();
    const std::string name = fmt::format("{}_{}", prefix, *count);
    shifted.append(one.attr("add_suffix")(nb::str(name.data(), name.size())));
  }
  return nb::module_::import_("quorvin").attr("concat")(shifted, nb::arg("axis") = 1);
}

index::Index shift_index_by_freq(const index::Index& index, std::int64_t count, std::string_view freq,
                                 nb::handle fill_value) {
  using namespace shift_methods_local;
  if (fill_value.is_valid() && !fill_value.is_none())
    warn_future(
        "Passing a 'freq' together with a 'fill_value' silently ignores the fill_value and is deprecated. This "
        "will raise in a future version.");
  const auto labels = index::index_values_slice(index);
  bool any_dt = false;
  bool any_td = false;
  bool other = false;
  for (const IndexLabel& l : labels) {
    if (l.is(IndexLabelKind::Datetime64)) any_dt = true;
    else if (l.is(IndexLabelKind::Timedelta64)) any_td = true;
    else if (!l.is(IndexLabelKind::Null)) other = true;
  }
  if (other || any_dt == any_td)
    raise_not_implemented(
        "This method is only implemented for DatetimeIndex, PeriodIndex and TimedeltaIndex; Got type Index");
  const std::int64_t step = tick_freq_nanos(freq);
  std::int64_t offset = 0;
  if (__builtin_mul_overflow(count, step, &offset)) raise_overflow_error("Timestamp overflow");
  index::LabelVec moved;
  moved.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    const bool dt = l.is(IndexLabelKind::Datetime64);
    if (!dt && !l.is(IndexLabelKind::Timedelta64)) {
      moved.push_back(l);
      continue;
    }
    const std::int64_t ns = dt ? l.as_datetime_ns() : l.as_timedelta_ns();
    std::int64_t out = ns;
    if (ns != kNaT && (__builtin_add_overflow(ns, offset, &out) || out == kNaT))
      raise_overflow_error("Timestamp overflow");
    moved.push_back(dt ? IndexLabel::datetime64(out) : IndexLabel::timedelta64(out));
  }
  index::Index result = index::index_new(std::move(moved));
  result = index_with_name(result, index.name() ? &*index.name() : nullptr);
  try {
    result = index::index_with_tz(std::move(result), index.tz());
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
  return index::index_with_freq(std::move(result), index.freq());
}

}  // namespace qv::py
