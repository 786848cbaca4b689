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
#include "index/index_views.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/series.h"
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

DataFrame tax_with_row_index(const DataFrame& frame, Index idx) {
  try {
    return frame::inherit_frame_metadata(frame::frame_set_row_index(frame, std::move(idx)), frame);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace frame_time_axis_local
}  // namespace

using namespace frame_time_axis_local;

DataFrame py_frame_to_timestamp(const DataFrame& frame, std::optional<std::string_view> freq, std::string_view how,
                                std::int64_t axis, bool axis_at_default) {
  if (!axis_at_default && axis != 0) raise_not_supported("DataFrame.to_timestamp(axis=...)");
  nb::object freq_obj = freq ? nb::object(nb::str(freq->data(), freq->size())) : nb::object(nb::none());
  return tax_with_row_index(frame, index_to_timestamp(frame.index, freq_obj, how));
}

DataFrame py_frame_tz_convert(const DataFrame& frame, nb::handle tz, const TzAxisArgs& args) {
  return tax_with_row_index(frame, axis_tz_localize_convert(frame.index, tz, std::nullopt, true,
                                                            args.axis_given ? args.axis : 0, args.level_given));
}

DataFrame py_frame_tz_localize(const DataFrame& frame, nb::handle tz, const TzAxisArgs& args, nb::handle ambiguous,
                               nb::handle nonexistent) {
  const std::optional<TzLocalizeOptions> options = tz_localize_options(
      ambiguous.is_valid() ? ambiguous : nb::none(), nonexistent.is_valid() ? nonexistent : nb::none());
  return tax_with_row_index(frame, axis_tz_localize_convert(frame.index, tz, options, true,
                                                            args.axis_given ? args.axis : 0, args.level_given));
}

Index axis_tz_localize_convert(const Index& rows, nb::handle tz, const std::optional<TzLocalizeOptions>& options,
                               bool axis_given_as_value, std::int64_t axis_value, bool level_given) {
  reject_unsupported_kwargs("tz_localize / tz_convert",
                            {{"axis", !axis_given_as_value || axis_value == 0}, {"level", !level_given}});
  std::optional<std::string> zone;
  if (tz.is_valid() && !tz.is_none()) zone = py_to_tz_name(tz);
  Index copy = rows;
  if (!tax_is_datetime_index(copy)) raise_type_error("index is not a valid DatetimeIndex or PeriodIndex");
  if (options) return index_tz_localize_with_options(copy, zone, *options);
  try {
    return index::index_tz_convert(copy, zone ? std::optional<std::string_view>(*zone) : std::nullopt);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

Index index_tz_localize_with_options(const Index& rows, const std::optional<std::string>& zone,
                                     const TzLocalizeOptions& options) {
  const bool raise_both = options.ambiguous == types::AmbiguousPolicy::Raise && !options.ambiguous_per_value &&
                          options.nonexistent.kind == types::NonexistentPolicy::Kind::Raise;
  if (!zone || raise_both || rows.tz()) {
    try {
      return index::index_tz_localize(rows, zone ? std::optional<std::string_view>(*zone) : std::nullopt,
                                      options.ambiguous, options.nonexistent);
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }
  const std::vector<index::OptionalNs> read = index::index_as_datetime_ns(rows);
  if (options.ambiguous_per_value && options.ambiguous_per_value->size() != read.size()) {
    raise_value_error("Length of ambiguous bool-array must be the same size as vals");
  }
  std::vector<std::int64_t> values(read.size(), types::kNaT);
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i].valid) values[i] = read[i].ns;
  }
  frame::Column column = [&] {
    try {
      return columnar::column_from_datetime_vec(std::move(values));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  const std::uint64_t n = read.size();
  frame::Series wall = frame::series_new(index::LabelName{}, index::index_from_unit_range(0, static_cast<std::int64_t>(n)),
                                         std::move(column));
  const frame::Series local = series_tz_localize(wall, zone, options);
  std::vector<std::int64_t> instants = datetime_column_ns(local.values);
  instants.resize(n, types::kNaT);
  try {
    Index out = index::index_from_datetime_ns(std::move(instants));
    out.set_name(rows.name());
    out = index::index_with_tz(std::move(out), *zone);
    return index::require_datetime_labels(std::move(out));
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
