#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "index/index.h"
#include "python/args/arg_checks.h"
#include "python/args/freq_args.h"
#include "python/args/tz_args.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"
#include "python/window/window_builders.h"
#include "types/scalar_parse.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace resample_builders_local {

enum class RbAxisKind { Datetime, Timedelta, Period, Other };

RbAxisKind rb_axis_kind(const index::Index& idx) {
  if (index::index_is_empty(idx)) {
    if (idx.dtype_hint() == index::DtypeHint::Datetime64 || idx.tz().has_value()) return RbAxisKind::Datetime;
    return RbAxisKind::Other;
  }
  if (idx.row_multiindex()) return RbAxisKind::Other;
  std::optional<IndexLabelKind> kind;
  for (const IndexLabel& l : index::index_values_slice(idx)) {
    if (l.is(IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaT) continue;
    for (IndexLabelKind k : {IndexLabelKind::Datetime64, IndexLabelKind::Timedelta64, IndexLabelKind::Period}) {
      if (!l.is(k)) continue;
      if (kind && *kind != k) return RbAxisKind::Other;
      kind = k;
    }
    if (!kind || !l.is(*kind)) return RbAxisKind::Other;
  }
  if (!kind) return RbAxisKind::Datetime;  // NaT only
  if (*kind == IndexLabelKind::Datetime64) return RbAxisKind::Datetime;
  if (*kind == IndexLabelKind::Timedelta64) return RbAxisKind::Timedelta;
  return RbAxisKind::Period;
}

void rb_check_side(const std::optional<std::string>& value, std::string_view what) {
  if (value && *value != "left" && *value != "right") {
    raise_value_error(fmt::format("Unsupported value {} for `{}`", *value, what));
  }
}

bool rb_is_axis_one(nb::handle axis) {
  if (nb::isinstance<nb::str>(axis)) return nb::cast<std::string>(axis) == "columns";
  if (PyBool_Check(axis.ptr()) || !PyIndex_Check(axis.ptr())) return false;
  nb::object v = nb::steal(PyNumber_Index(axis.ptr()));
  if (!v.is_valid()) throw nb::python_error();
  return PyLong_AsLongLong(v.ptr()) == 1;
}

// The first non-NaT instant of a datetime axis, if any.
std::optional<std::int64_t> rb_first_instant(const index::Index& idx) {
  std::optional<std::int64_t> first;
  for (const IndexLabel& l : index::index_values_slice(idx)) {
    if (!l.is(IndexLabelKind::Datetime64) || l.as_datetime_ns() == types::kNaT) continue;
    first = first ? std::min(*first, l.as_datetime_ns()) : l.as_datetime_ns();
  }
  return first;
}

}  // namespace resample_builders_local
}  // namespace

using namespace resample_builders_local;

void check_resample_axis_args(std::string_view op_name, nb::handle axis, nb::handle kind, nb::handle convention) {
  if (axis.is_valid()) {
    warn_future(fmt::format("The 'axis' keyword in {}.resample is deprecated and will be removed in a future "
                            "version.",
                            op_name));
    if (!axis.is_none() && rb_is_axis_one(axis)) {
      warn_future("DataFrame.resample with axis=1 is deprecated. Do `frame.T.resample(...)` without axis instead.");
      raise_not_supported("DataFrame.resample(axis=1)");
    }
  }
  if (kind.is_valid()) {
    warn_future(fmt::format("The 'kind' keyword in {}.resample is deprecated and will be removed in a future "
                            "version. Explicitly cast the index to the desired type instead",
                            op_name));
    if (nb::isinstance<nb::str>(kind) && nb::cast<std::string>(kind) == "period") {
      raise_not_supported(fmt::format("{}.resample(kind='period')", op_name));
    }
  }
  if (convention.is_valid()) {
    warn_future(fmt::format("The 'convention' keyword in {}.resample is deprecated and will be removed in a "
                            "future version. Explicitly cast PeriodIndex to DatetimeIndex before resampling "
                            "instead.",
                            op_name));
  }
}

void check_resample_level(const frame::DataFrame& frame, nb::handle level, bool has_on) {
  if (!level.is_valid() || level.is_none()) return;
  if (has_on) raise_value_error("The Grouper cannot specify both a key and a level!");
  if (PyLong_Check(level.ptr()) && !PyBool_Check(level.ptr())) {
    int overflow = 0;
    if (PyLong_AsLongLongAndOverflow(level.ptr(), &overflow) == 0 && overflow == 0 && !PyErr_Occurred()) return;
    PyErr_Clear();
  }
  const auto& name = frame.index.name();
  if (name && !PyLong_Check(level.ptr()) && py_to_label_name(level).text == name->text) return;
  raise_value_error(fmt::format("The level {} is not valid", nb::cast<std::string>(nb::str(level))));
}

ResampleOrigin resample_origin_from_args(const frame::DataFrame& source, std::string_view freq,
                                     std::optional<std::string> origin, nb::handle offset,
                                     std::optional<std::string> closed, std::optional<std::string> label) {
  (void)freq;
  rb_check_side(closed, "closed");
  rb_check_side(label, "label");
  ResampleOrigin start;
  std::optional<std::string> origin_zone;
  if (origin) {
    static constexpr std::string_view kNames[] = {"epoch", "start", "start_day", "end", "end_day"};
    if (std::find(std::begin(kNames), std::end(kNames), *origin) == std::end(kNames)) {
      const std::optional<types::ZonedInstant> at = types::parse_datetime_zone_text(*origin);
      if (!at) {
        raise_value_error(fmt::format("'origin' should be equal to 'epoch', 'start', 'start_day', 'end', "
                                      "'end_day' or should be a Timestamp convertible type. Got '{}' instead.",
                                      *origin));
      }
      start.origin_ns = at->ns;
      origin_zone = at->zone;
    }
    start.origin = *origin;
  }
  if (offset.is_valid() && !offset.is_none()) {
    std::optional<std::int64_t> nanos;
    if (nb::isinstance<nb::str>(offset)) {
      const std::string text = nb::cast<std::string>(offset);
      if (text == "NaT") raise_not_supported("resample(offset=NaT)");
      nanos = types::parse_timedelta_text(text);
    } else {
      nanos = extract_timedelta_ns(offset);
      if (nanos && *nanos == types::kNaT) raise_not_supported("resample(offset=NaT)");
    }
    if (!nanos) {
      raise_value_error(fmt::format("'offset' should be a Timedelta convertible type. Got {} instead.",
                                    nb::cast<std::string>(nb::str(offset))));
    }
    if (source.index.tz()) raise_not_supported("resample(offset=) over a tz-aware index");
    if (origin_zone) raise_not_supported("resample(offset=) from a tz-aware origin");
    start.offset_nanos = *nanos;
  }
  if (start.origin_ns) {
    const std::optional<std::int64_t> first = rb_first_instant(source.index);
    if (first && *start.origin_ns > *first) raise_value_error("Values falls before first bin");
  }
  return start;
}

ResamplerRecord build_resampler(WindowSource source, std::string freq, std::optional<std::string> closed,
                                std::optional<std::string> label, std::optional<ResampleOrigin> origin) {
  const index::Index& rows = source.frame ? source.frame->index : source.series->index;
  switch (rb_axis_kind(rows)) {
    case RbAxisKind::Datetime:
    case RbAxisKind::Period: break;
    case RbAxisKind::Timedelta: raise_not_supported("resample over a TimedeltaIndex");
    case RbAxisKind::Other:
      raise_type_error("Only valid with DatetimeIndex, TimedeltaIndex or PeriodIndex, but got an instance of 'Index'");
  }
  if (!offset_from_freq_text(freq)) raise_value_error(fmt::format("Invalid frequency: {}", freq));
  rb_check_side(closed, "closed");
  rb_check_side(label, "label");
  ResamplerRecord out;
  out.source = std::move(source);
  out.freq = std::move(freq);
  out.closed = std::move(closed);
  out.label = std::move(label);
  if (origin) out.origin = std::move(*origin);
  return out;
}

nb::object new_resampler_object(ResamplerRecord record) { return new_object(PyResampler{{}, std::move(record)}); }

}  // namespace qv::py
