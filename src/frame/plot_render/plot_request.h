// The description of one chart that the renderers draw: a title, the series and the kind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

enum class PlotKind : std::uint8_t {
  Line = 0,
  Bar = 1,
  Barh = 2,
  Area = 3,
  Scatter = 4,
  Pie = 5,
  Hist = 6,
  Box = 7,
  Kde = 8,
  Density = 9,
  Hexbin = 10,
};

struct PlotSeries {
  std::string name;
  std::vector<types::IndexLabel> labels;
  std::vector<types::Scalar> values;
  std::optional<std::vector<types::Scalar>> name_values;
  types::DType dtype;
};

struct PlotRequest {
  std::string title;
  std::vector<PlotSeries> series;
  PlotKind kind = PlotKind::Line;
};

// One value as a renderer sees it: missing, or a present finite number.
struct PlotNumber {
  bool present = false;
  double value = 0.0;
};
using NumericView = std::vector<PlotNumber>;

// Bool as 0/1, Int64 widened, finite Float64 as it is; missing values, NaN and infinities
// are missing. Any other kind: FrameError "plot requires numeric values: …".
PlotNumber plot_value_number(const PlotSeries& series, const types::Scalar& value);
std::vector<NumericView> plot_numeric_views(std::span<const PlotSeries> series);

// The series of one frame column: its name, the frame's row labels, the values and dtype.
PlotSeries column_plot_series(const DataFrame& frame, std::string_view name);
// The default chart of a frame: a line per column, titled "DataFrame.plot".
PlotRequest frame_plot_request(const DataFrame& frame);
// The default chart of a Series: one line named by its name text, titled "Series.plot".
PlotRequest series_plot_request(const Series& series);

}  // namespace qv::frame
