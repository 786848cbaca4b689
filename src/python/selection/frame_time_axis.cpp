// Time-axis methods of DataFrame over the row index: periods and timestamps, zones and
// times of day.
#include <utility>

#include <fmt/format.h>

#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "index/dt_index_ops.h"
#include "index/freq_infer.h"
#include "index/index_build.h"
#include "index/period_index.h"
#include "index/period_index_ops.h"
#include "index/tz_index.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "types/zone.h"
#include "python/args/arg_checks.h"
#include "python/args/tz_args.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/indexing/time_args.h"
#include "python/reshape/period_index_args.h"
#include "python/selection/frame_selection.h"

namespace qv::py {

using frame::DataFrame;
using index::Index;
using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace frame_time_axis_local {

bool tax_all_labels_of(const Index& idx, IndexLabelKind kind) {
  for (const IndexLabel& l : index::index_values_slice(idx)) {
    if (l.is(kind)) continue;
    if (l.is(IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaT) continue;
    return false;
  }
  return true;
}

bool tax_is_datetime_index(const Index& idx) {
  if (index::index_is_empty(idx)) return idx.dtype_hint() == index::DtypeHint::Datetime64 || idx.tz().has_value();
  return tax_all_labels_of(idx, IndexLabelKind::Datetime64);
}

// The Python class name the row index shows as.
std::string tax_index_class_name(const Index& idx) {
  if (idx.row_multiindex()) return "MultiIndex";
  if (idx.range_span()) return "RangeIndex";
  if (index::index_is_empty(idx)) return "Index";
  if (tax_all_labels_of(idx, IndexLabelKind::Datetime64)) return "DatetimeIndex";
  if (tax_all_labels_of(idx, IndexLabelKind::Timedelta64)) return "TimedeltaIndex";
  if (tax_all_labels_of(idx, IndexLabelKind::Period)) return "PeriodIndex";
  return "Index";
}

DataFrame tax_with_row_index(const DataFrame& frame, Index idx) {
  try {
    return frame::inherit_frame_metadata(frame::frame_set_row_index(frame, std::move(idx)), frame);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

void tax_check_tz_axis(const TzAxisArgs& args) {
  if (args.axis_given && args.axis != 0) raise_not_supported("tz_localize / tz_convert(axis=...)");
  if (args.level_given) raise_not_supported("tz_localize / tz_convert(level=...)");
}

void tax_require_datetime_rows(const DataFrame& frame) {
  if (!tax_is_datetime_index(frame.index)) raise_type_error("index is not a valid DatetimeIndex or PeriodIndex");
}

// Localisation with one ambiguity choice per label: a set flag takes the earlier (DST)
// instant of a repeated wall time, a clear one the later.
Index tax_localize_with_flags(const Index& rows, const std::string& zone, const std::vector<std::uint8_t>& flags,
                              types::NonexistentPolicy nonexistent) {
  const std::span<const IndexLabel> labels = index::index_values_slice(rows);
  if (flags.size() != labels.size()) raise_value_error("Length of ambiguous bool-array must be the same size as vals");
  std::vector<std::int64_t> instants(labels.size(), types::kNaT);
  try {
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (!labels[i].is(IndexLabelKind::Datetime64) || labels[i].as_datetime_ns() == types::kNaT) continue;
      instants[i] = types::tz_localize_nanos(zone, labels[i].as_datetime_ns(),
                                             flags[i] ? types::AmbiguousPolicy::Earliest : types::AmbiguousPolicy::Latest,
                                             nonexistent);
    }
  } catch (types::TzError& err) {
    throw index_error_to_pyerr(index::IndexEngineError::time_zone(std::move(err)));
  }
  Index out = index::index_from_datetime_ns(std::move(instants));
  out.set_name(rows.name());
  try {
    return index::index_with_tz(std::move(out), zone);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

}  // namespace frame_time_axis_local
}  // namespace

using namespace frame_time_axis_local;

DataFrame py_frame_to_timestamp(const DataFrame& frame, std::optional<std::string_view> freq, std::string_view how,
                                std::int64_t axis, bool axis_at_default) {
  if (!axis_at_default && axis != 0) raise_not_supported("DataFrame.to_timestamp(axis=...)");
  const Index& rows = frame.index;
  if (index::index_is_empty(rows) || !tax_all_labels_of(rows, IndexLabelKind::Period)) {
    raise_type_error(fmt::format("unsupported Type {}", tax_index_class_name(rows)));
  }
  index::PeriodIndexData periods;
  for (const IndexLabel& l : index::index_values_slice(rows)) {
    if (l.is(IndexLabelKind::Period)) {
      periods.periods.push_back(l.as_period());
      if (!periods.freq) periods.freq = l.as_period().freq;
    } else {
      periods.periods.push_back(types::PeriodValue{types::kNaT, periods.freq.value_or(types::kDailyFreq)});
    }
  }
  periods.name = rows.name();
  try {
    if (freq) periods = index::period_index_asfreq(periods, *freq, how);
    Index stamps = index::period_index_to_timestamp(periods, how);
    stamps.set_name(rows.name());
    return tax_with_row_index(frame, std::move(stamps));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

DataFrame py_frame_tz_convert(const DataFrame& frame, nb::handle tz, const TzAxisArgs& args) {
  tax_check_tz_axis(args);
  tax_require_datetime_rows(frame);
  std::optional<std::string> zone;
  if (tz.is_valid() && !tz.is_none()) zone = py_to_tz_name(tz);
  try {
    Index out = index::index_tz_convert(frame.index, zone ? std::optional<std::string_view>(*zone) : std::nullopt);
    return tax_with_row_index(frame, std::move(out));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

DataFrame py_frame_tz_localize(const DataFrame& frame, nb::handle tz, const TzAxisArgs& args, nb::handle ambiguous,
                               nb::handle nonexistent) {
  tax_check_tz_axis(args);
  tax_require_datetime_rows(frame);
  std::optional<std::string> zone;
  if (tz.is_valid() && !tz.is_none()) zone = py_to_tz_name(tz);
  const TzLocalizeOptions options = tz_localize_options(ambiguous.is_valid() ? ambiguous : nb::none(),
                                                        nonexistent.is_valid() ? nonexistent : nb::none());
  if (options.ambiguous_per_value && zone && !frame.index.tz()) {
    return tax_with_row_index(frame, tax_localize_with_flags(frame.index, *zone, *options.ambiguous_per_value,
                                                             options.nonexistent));
  }
  try {
    Index out = index::index_tz_localize(frame.index, zone ? std::optional<std::string_view>(*zone) : std::nullopt,
                                         options.ambiguous, options.nonexistent);
    return tax_with_row_index(frame, std::move(out));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

DataFrame py_frame_between_time(const DataFrame& frame, std::string_view start_time, std::string_view end_time,
                                std::string_view inclusive, nb::handle axis) {
  reject_axis_one(axis, "DataFrame", "between_time");
  const types::IntervalClosed closed = parse_between_time_inclusive(inclusive);
  const bool include_start = closed == types::IntervalClosed::Both || closed == types::IntervalClosed::Left;
  const bool include_end = closed == types::IntervalClosed::Both || closed == types::IntervalClosed::Right;
  if (!tax_is_datetime_index(frame.index)) raise_type_error("Index must be DatetimeIndex");
  try {
    const std::vector<std::int64_t> positions =
        index::datetime_indexer_between_time(frame.index, start_time, end_time, include_start, include_end);
    return frame::inherit_frame_metadata(frame::frame_take(frame, positions, 0), frame);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
