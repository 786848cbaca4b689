#include "frame/model/frame_astype.h"

#include <fmt/format.h>

#include <limits>
#include <optional>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/compare/factorize.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/model/series_utils.h"
#include "types/error.h"

namespace qv::frame {

using types::DType;
using types::DTypeKind;

namespace {

using Pairs = std::vector<std::pair<std::string, Column>>;

template <class Convert>
DataFrame astype_by_position(const DataFrame& frame, Convert&& convert) {
  const std::uint64_t count = column_store_len(frame.store);
  Pairs pairs;
  pairs.reserve(count);
  NameList names;
  names.reserve(count);
  for (std::uint64_t j = 0; j < count; ++j) {
    std::optional<std::string> name = column_name_at(frame, j);
    const Column* column = frame_column_at(frame, j);
    if (!name || column == nullptr) QV_PANIC("column in bounds");
    Column converted = convert(*name, *column);
    names.push_back(*name);
    pairs.emplace_back(std::move(*name), std::move(converted));
  }
  DataFrame result = frame_from_store(index_clone(frame.index), frame.row_multiindex,
                                      column_store_from_pairs(std::move(pairs)), std::move(names),
                                      frame.column_multiindex);
  result.allows_duplicate_labels = frame.allows_duplicate_labels;
  result = inherit_column_metadata(std::move(result), frame);
  if (!result.columns.range) result.columns.range = frame.columns.range;
  return result;
}

// Categories in sorted order, codes into them; missing values get code -1.
Series series_categorical_from_values(const Series& series) {
  columnar::Factorized f = columnar::column_factorize(series.values, /*sort=*/true, /*use_na_sentinel=*/true);
  const std::uint64_t n_categories = columnar::column_len(f.uniques);
  if (n_categories > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw FrameError::compatibility_rejected(fmt::format("too many categories: {}", n_categories));
  }
  const auto codes64 = columnar::column_i64_slice(f.codes);
  std::vector<std::int32_t> codes;
  if (codes64) {
    codes.reserve(codes64->size());
    for (std::int64_t c : *codes64) codes.push_back(static_cast<std::int32_t>(c));
  } else {
    for (const types::Scalar& c : columnar::column_values(f.codes)) {
      codes.push_back(c.is(types::ScalarTag::Int64) ? static_cast<std::int32_t>(c.as_int64()) : -1);
    }
  }
  const auto uniques = columnar::column_values(f.uniques);
  CategoricalMeta meta{std::vector<types::Scalar>(uniques.begin(), uniques.end()), false};
  Column column = columnar::column_from_codes_and_categories(std::move(codes), meta);
  Series out = series_new(series.name, index_clone(series.index), std::move(column));
  out.categorical = std::move(meta);
  return out;
}

}  // namespace

DataFrame frame_astype_columns(const DataFrame& frame,
                               const std::vector<std::pair<std::string, types::DType>>& pairs) {
  absl::flat_hash_set<std::string> seen;
  for (const auto& [name, dtype] : pairs) {
    if (!seen.insert(name).second) {
      throw FrameError::compatibility_rejected("duplicate astype selector: '" + name + "'");
    }
    if (column_store_name_count(frame.store, name) == 0) {
      throw FrameError::compatibility_rejected("column '" + name + "' not found", ErrorCategory::KeyError);
    }
  }
  absl::flat_hash_map<std::string, DType> targets;
  for (const auto& [name, dtype] : pairs) targets.emplace(name, dtype);
  return astype_by_position(frame, [&](const std::string& name, const Column& c) {
    const auto it = targets.find(name);
    return it == targets.end() ? columnar::column_clone(c) : columnar::column_astype(c, it->second);
  });
}

DataFrame frame_astype_all(const DataFrame& frame, types::DType dtype) {
  return astype_by_position(frame,
                            [&](const std::string&, const Column& c) { return columnar::column_astype(c, dtype); });
}

Series series_cast_to_dtype(const Series& series, types::DType dtype) {
  const bool is_categorical = series.categorical.has_value();
  if (dtype.is(DTypeKind::Categorical)) {
    return is_categorical ? series_clone(series) : series_categorical_from_values(series);
  }
  if (is_categorical) return series_cast_to_dtype(series_decode_categories(series), std::move(dtype));
  // The datetime conversion of series is not in the engine yet: a zoned target takes
  // the plain cast, which is also the fallback when that conversion gives another zone.
  Column values = columnar::column_astype(series.values, dtype);
  Series out = series_new(series.name, index_clone(series.index), std::move(values));
  if (const CategoricalMeta* meta = out.values.categories()) out.categorical = *meta;
  return out;
}

}  // namespace qv::frame
