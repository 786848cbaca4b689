#include "frame/reductions/rank_series.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/rank_kernels.h"
#include "index/index.h"

namespace qv::frame {

void validate_rank_method(std::string_view method) {
  if (method == "average" || method == "min" || method == "max" || method == "first" || method == "dense") return;
  throw FrameError::compatibility_rejected("rank method '" + std::string(method) + "' not supported");
}

void validate_rank_na_option(std::string_view na_option) {
  if (na_option == "keep" || na_option == "top" || na_option == "bottom") return;
  throw FrameError::compatibility_rejected("na_option '" + std::string(na_option) + "' not supported");
}

Column column_rank(const Column& column, std::string_view method, bool ascending, std::string_view na_option,
                   bool pct) {
  validate_rank_method(method);
  validate_rank_na_option(na_option);
  const types::DTypeKind kind = column.dtype().kind();
  const bool all_valid = !columnar::column_has_nulls(column);
  if (kind == types::DTypeKind::Int64 && all_valid) {
    if (auto ints = columnar::column_i64_slice(column)) {
      if (auto ranks = rank_i64_counting(*ints, method, ascending, pct)) {
        return columnar::column_from_f64_vec(std::move(*ranks));
      }
    }
  }
  if (kind == types::DTypeKind::Float64 && all_valid) {
    if (auto floats = columnar::column_f64_slice(column)) {
      bool any_nan = false;
      for (const double v : *floats) any_nan = any_nan || std::isnan(v);
      if (!any_nan) {
        auto ranks = rank_f64_no_missing(*floats, method, ascending, pct);
        if (!ranks) ranks = rank_f64_values(*floats, method, ascending, na_option, pct);
        return columnar::column_from_f64_vec(std::move(*ranks));
      }
    }
  }
  const auto values = columnar::column_values(column);
  RankKeys keys = scalar_rank_keys(values);
  return columnar::column_from_f64_vec(
      rank_values(values.size(), std::move(keys.items), keys.missing, method, ascending, na_option, pct));
}

Series series_rank(const Series& series, std::string_view method, bool ascending, std::string_view na_option,
                   bool pct) {
  Column ranked = column_rank(series.values, method, ascending, na_option, pct);
  return series_new(index::label_name_clone(series.name), index::index_clone(series.index), std::move(ranked));
}

}  // namespace qv::frame
