#include "frame/select/index_columns.h"

#include <vector>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

Index index_from_column(const Column& column) {
  const types::DType& dtype = column.dtype();
  if (dtype.is(types::DTypeKind::Int64)) {
    if (auto values = columnar::column_i64_slice(column)) {
      return index::index_from_int64_vec(std::vector<std::int64_t>(values->begin(), values->end()));
    }
  }
  // Typed values past Int64 are read only when no row is masked: a masked row may hold any value.
  const bool all_valid = columnar::validity_all_valid(column.validity());
  if (dtype.is(types::DTypeKind::Float64) && all_valid) {
    if (auto values = columnar::column_f64_slice(column)) {
      index::LabelVec labels;
      labels.reserve(values->size());
      // -0.0 and 0.0 are one key; NaN stays.
      for (double x : *values) labels.push_back(IndexLabel::float64(x == 0.0 ? 0.0 : x));
      return index::index_new(std::move(labels));
    }
  }
  if (dtype.is(types::DTypeKind::Datetime64) && all_valid) {
    if (auto ns = columnar::column_datetime_i64_slice(column)) {
      Index out = index::index_from_datetime_ns(std::vector<std::int64_t>(ns->begin(), ns->end()));
      out.set_tz(dtype.tz());
      return out;
    }
  }
  if (dtype.is(types::DTypeKind::Timedelta64) && all_valid) {
    if (auto ns = columnar::column_timedelta_i64_slice(column)) {
      return index::index_from_timedelta_ns(std::vector<std::int64_t>(ns->begin(), ns->end()));
    }
  }
  const auto values = columnar::column_values(column);
  index::LabelVec labels;
  labels.reserve(values.size());
  for (const types::Scalar& v : values) labels.push_back(types::scalar_to_index_label(v));
  Index out = index::index_new(std::move(labels));
  if (dtype.is(types::DTypeKind::Datetime64)) out.set_tz(dtype.tz());
  if (const columnar::CategoricalMeta* meta = column.categories()) {
    index::IndexCategories cats;
    cats.labels.reserve(meta->categories.size());
    for (const types::Scalar& c : meta->categories) cats.labels.push_back(types::scalar_to_index_label(c));
    cats.ordered = meta->ordered;
    out = index::index_with_categories(std::move(out), std::move(cats));
  }
  return out;
}

}  // namespace qv::frame
