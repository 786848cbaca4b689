// describe and quantile of Series and DataFrame.
#include "python/frame/frame_class.h"
#include "python/reductions/describe_frame.h"
#include "python/reductions/describe_series.h"
#include "python/reductions/quantile_frame.h"
#include "python/reductions/quantile_series.h"

namespace qv::py {

void define_series_describe(SeriesClass& cls) {
  cls.def("describe", &series_describe_method,
          nb::sig("def describe(self, percentiles=None, include=None, exclude=None)"),
          "Summarise the values in a new Series of statistics. `include` and `exclude` choose a frame's "
          "columns and are ignored for a Series.");
  cls.def("quantile", &series_quantile_method, nb::sig("def quantile(self, q=None, interpolation=\"linear\")"),
          "Return the quantile at `q` in [0, 1].");
}

void define_frame_describe(FrameClass& cls) {
  cls.def("describe", &frame_describe_method,
          nb::sig("def describe(self, percentiles=None, include=None, exclude=None)"),
          "Summarise the columns in a new DataFrame, one row per statistic. The numeric columns are described "
          "by default; `percentiles` chooses the quantile rows; `include` / `exclude` choose columns by dtype; "
          "include=\"all\" gives the union layout (count, unique, top, freq, then the numeric rows, NaN where "
          "a statistic does not apply).");
  cls.def("quantile", &frame_quantile_method,
          nb::sig("def quantile(self, q=None, axis=None, numeric_only=False, interpolation=\"linear\", "
                  "method=\"single\")"),
          "Return the quantiles of each column (axis 0) or row (axis 1): a Series for one fraction, a "
          "DataFrame with one row per fraction for several.");
}

}  // namespace qv::py
