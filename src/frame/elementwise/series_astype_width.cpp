#include "frame/elementwise/series_astype_width.h"

#include <span>
#include <utility>
#include <vector>

#include "columnar/cast/narrow_cast.h"
#include "columnar/storage/column_build.h"
#include "frame/model/series_utils.h"

namespace qv::frame {

Series series_astype_width(const Series& series, types::NarrowWidth width, bool nullable) {
  if (series.categorical) {
    const Column categories = columnar::column_from_scalars(series.categorical->categories);
    const Column cast = columnar::column_cast_narrow(categories, width, nullable);
    std::span<const types::Scalar> values = columnar::column_values(cast);
    CategoricalMeta meta{std::vector<types::Scalar>(values.begin(), values.end()), series.categorical->ordered};
    Series out = series_clone(series);
    return series_apply_categorical_meta(std::move(out), std::move(meta));
  }
  Column values = columnar::column_cast_narrow(series.values, width, nullable);
  return series_from_parts(series.name, index_clone(series.index), std::move(values));
}

}  // namespace qv::frame
