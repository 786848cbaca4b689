// What the window and resampler objects hold: a copy of the rows and the checked
// arguments they were made with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// The rows a window or resampler runs over: a copy of a table or of a series.
struct WindowSource {
  std::optional<frame::DataFrame> frame;
  std::optional<frame::Series> series;
};

// A rolling window: a fixed row count or a time span.
struct RollingRecord {
  WindowSource source;
  nb::object window;                        // as given
  std::optional<std::uint64_t> window_rows;  // a fixed window
  std::optional<std::int64_t> window_nanos;  // a time-based window
  std::optional<std::string> window_freq;    // its frequency text
  std::optional<std::uint64_t> min_periods;  // resolved: the window for a fixed one, 1 for a time span
  bool center = false;
  std::optional<std::string> on;
  nb::object axis;  // invalid when not given
  std::optional<std::string> closed;
  std::optional<std::uint64_t> step;
  std::string method = "single";
};

// A rolling window with a weight function.
struct WeightedWindowRecord {
  RollingRecord rolling;
  std::string win_type;
};

struct EwmRecord {
  WindowSource source;
  std::optional<double> com;
  std::optional<double> span;
  nb::object halflife;  // invalid when not given
  std::optional<double> alpha;
  std::uint64_t min_periods = 0;
  bool adjust = true;
  bool ignore_na = false;
  nb::object axis;   // invalid when not given
  nb::object times;  // invalid when not given
  std::string method = "single";
};

// Where resample bins start and how they are shifted.
struct ResampleOrigin {
  std::string origin = "start_day";        // "epoch", "start", "start_day", "end", "end_day" or a timestamp text
  std::optional<std::int64_t> origin_ns;     // a timestamp origin, in UTC
  std::optional<std::int64_t> offset_nanos;  // the `offset` duration
};

struct ResamplerRecord {
  WindowSource source;
  std::string freq;
  std::optional<std::string> closed;  // "left" or "right"
  std::optional<std::string> label;   // "left" or "right"
  ResampleOrigin origin;
  bool group_keys = false;
};

}  // namespace qv::py
