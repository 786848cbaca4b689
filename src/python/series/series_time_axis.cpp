// Series row-index time zone and period conversions, and the localization of a datetime
// Series under the ambiguous and nonexistent policies.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "index/index_errors.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reshape/period_index_args.h"
#include "types/zone.h"

namespace qv::py {

std::vector<std::int64_t> datetime_column_ns(const columnar::Column& column) {
  const std::span<const types::Scalar> cells = columnar::column_values(column);
  std::vector<std::int64_t> out(cells.size(), types::kNaT);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].is(types::ScalarTag::Datetime64)) out[i] = cells[i].as_datetime_ns();
  }
  return out;
}

frame::Series series_tz_localize(const frame::Series& series, const std::optional<std::string>& zone,
                                 const TzLocalizeOptions& options) {
  const types::DType& dtype = series.values.dtype();
  if (!dtype.is(types::DTypeKind::Datetime64)) {
    throw engine_error_to_pyerr(frame::FrameError::compatibility_rejected("tz_localize needs datetime values"));
  }
  if (dtype.tz()) {
    if (zone) throw engine_error_to_pyerr(frame::FrameError::compatibility_rejected(
        "Already tz-aware, use tz_convert to convert."));
  }
  std::vector<std::int64_t> local = datetime_column_ns(series.values);
  if (zone) {
    try {
      if (options.ambiguous_per_value) {
        const std::vector<std::uint8_t>& flags = *options.ambiguous_per_value;
        if (flags.size() != local.size()) {
          raise_value_error("Length of ambiguous bool-array must be the same size as vals");
        }
        for (std::size_t i = 0; i < local.size(); ++i) {
          if (local[i] == types::kNaT) continue;
          local[i] = types::tz_localize_nanos(
              *zone, local[i], flags[i] ? types::AmbiguousPolicy::Earliest : types::AmbiguousPolicy::Latest,
              options.nonexistent);
        }
      } else {
        local = types::tz_localize_sequence(*zone, local, options.ambiguous, options.nonexistent);
      }
    } catch (types::TzError& err) {
      throw index_error_to_pyerr(index::IndexEngineError::time_zone(std::move(err)));
    }
  }
  frame::Column column = columnar::column_from_datetime_vec(std::move(local));
  column = columnar::column_with_dtype(column, types::DType::datetime64(zone));
  frame::Series out = series;
  out.values = std::move(column);
  return out;
}

namespace {
namespace series_time_axis_local {

// The Series over a new row index.
nb::object sta_with_index(const frame::Series& s, index::Index idx) {
  frame::Series out = s;
  out.index = std::move(idx);
  return new_series_object(std::move(out));
}

struct StaAxis {
  bool given_as_value = true;
  std::int64_t value = 0;
  bool level_given = false;
};

StaAxis sta_axis(const BoundArgs& a) {
  StaAxis out;
  if (a.given(1)) {
    if (a[1].is_none()) {
      out.given_as_value = false;
    } else {
      out.value = static_cast<std::int64_t>(arg_count(a[1], "axis"));
    }
  }
  out.level_given = a.present(2);
  arg_opt_bool(a.get_or(3, nb::none()), "copy");
  return out;
}

nb::object tz_localize(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("tz_localize", {pos_required("tz"), pos("axis"), pos("level"), pos("copy"),
                                             pos("ambiguous"), pos("nonexistent")});
  BoundArgs a = sig.bind(args, kwargs);
  const StaAxis axis = sta_axis(a);
  const TzLocalizeOptions options = tz_localize_options(a.get_or(4, nb::none()), a.get_or(5, nb::none()));
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return sta_with_index(ref->value, axis_tz_localize_convert(ref->value.index, a[0], options, axis.given_as_value,
                                                             axis.value, axis.level_given));
}

nb::object tz_convert(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("tz_convert", {pos_required("tz"), pos("axis"), pos("level"), pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  const StaAxis axis = sta_axis(a);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return sta_with_index(ref->value, axis_tz_localize_convert(ref->value.index, a[0], std::nullopt,
                                                             axis.given_as_value, axis.value, axis.level_given));
}

nb::object to_period(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_period", {pos("freq"), pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::string_view> freq = arg_opt_str(a.get_or(0, nb::none()), "freq");
  arg_opt_bool(a.get_or(1, nb::none()), "copy");
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return sta_with_index(ref->value, index_to_period(ref->value.index, freq));
}

nb::object to_timestamp(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_timestamp", {pos("freq"), pos("how"), pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string how(a.given(1) ? arg_str(a[1], "how") : std::string_view("start"));
  arg_opt_bool(a.get_or(2, nb::none()), "copy");
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return sta_with_index(ref->value, index_to_timestamp(ref->value.index, a.get_or(0, nb::none()), how));
}

}  // namespace series_time_axis_local
}  // namespace

void define_series_time_axis(SeriesClass& cls) {
  using namespace series_time_axis_local;
  cls.def("tz_localize", &tz_localize,
          nb::sig("def tz_localize(self, tz, axis=0, level=None, copy=None, ambiguous=None, nonexistent=None)"),
          "The naive row DatetimeIndex read as wall times in `tz` (None makes an aware index naive).");
  cls.def("tz_convert", &tz_convert, nb::sig("def tz_convert(self, tz, axis=0, level=None, copy=None)"),
          "The aware row DatetimeIndex moved to `tz` (None: naive UTC wall times).");
  cls.def("to_period", &to_period, nb::sig("def to_period(self, freq=None, copy=None)"),
          "The row DatetimeIndex as a PeriodIndex at `freq`, else at the index's own frequency.");
  cls.def("to_timestamp", &to_timestamp, nb::sig("def to_timestamp(self, freq=None, how=\"start\", copy=None)"),
          "The row PeriodIndex as the start (or end, by `how`) instants of its periods.");
}

}  // namespace qv::py
