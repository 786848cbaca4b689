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
#include "types/scalar_keys.h"

namespace qv::frame {

void validate_rank_method(std::string_view method) {
  if (method == "average" || method == "min" || method == "max" || method == "first" || method == "dense") return;
  throw FrameError::compatibility_rejected("rank method '" + std::string(method) + "' not supported");
}

void validate_rank_na_option(std::string_view na_option) {
  if (na_option == "keep" || na_option == "top" || na_option == "bottom") return;
  throw FrameError::compatibility_rejected("na_option '" + std::string(na_option) + "' not supported");
}

namespace {
namespace rank_series_local {

// Ranks by category position; a value outside the categories is missing.
std::vector<double> rank_by_categories(const Column& column, const std::vector<types::Scalar>& categories,
                                       std::string_view method, bool ascending, std::string_view na_option, bool pct) {
  types::ScalarKeyPositions positions;
  types::scalar_keys_canonical(categories, 0, positions);
  const auto values = columnar::column_values(column);
  std::vector<RankItem> items;
  std::vector<std::uint64_t> missing;
  items.reserve(values.size());
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    const types::Scalar& v = values[i];
    std::optional<std::uint64_t> at;
    if (!v.is_missing()) {
      // 0.0 and -0.0 name one category.
      const bool negative_zero = v.is(types::ScalarTag::Float64) && v.as_f64() == 0.0;
      const types::Scalar zero = types::Scalar::float64(0.0);
      const auto found = positions.find(types::scalar_key(negative_zero ? zero : v));
      if (found != positions.end()) at = found->second;
    }
    if (at) {
      items.push_back({i, static_cast<double>(*at)});
    } else {
      missing.push_back(i);
    }
  }
  return rank_values(values.size(), std::move(items), missing, method, ascending, na_option, pct);
}

}  // namespace rank_series_local
}  // namespace

Column column_rank(const Column& column, std::string_view method, bool ascending, std::string_view na_option,
                   bool pct, const columnar::CategoricalMeta* categories) {
  validate_rank_method(method);
  validate_rank_na_option(na_option);
  if (categories == nullptr || categories->categories.empty()) categories = column.categories();
  if (categories != nullptr && !categories->categories.empty()) {
    return columnar::column_from_f64_vec(
        rank_series_local::rank_by_categories(column, categories->categories, method, ascending, na_option, pct));
  }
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
  const columnar::CategoricalMeta* categories = series.categorical ? &*series.categorical : nullptr;
  Column ranked = column_rank(series.values, method, ascending, na_option, pct, categories);
  return series_new(index::label_name_clone(series.name), index::index_clone(series.index), std::move(ranked));
}

}  // namespace qv::frame
