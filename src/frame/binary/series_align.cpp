// Laying two Series on one joint index, and filling a Series' missing values.
#include <utility>

#include "frame/binary/alignment.h"
#include "frame/binary/categorical_fill.h"
#include "frame/binary/operand_gates.h"
#include "frame/binary/series_arith.h"
#include "index/index_meta.h"

namespace qv::frame {

std::optional<IndexAlignment> series_pair_alignment(const Index& left, const Index& right, index::JoinHow how) {
  const bool has_dup = index::index_has_duplicates(left) || index::index_has_duplicates(right);
  if (has_dup && index::index_equals(left, right)) return std::nullopt;
  IndexAlignment al = [&] {
    if (has_dup) {
      return how == index::JoinHow::Outer ? align_with_duplicates(left, right) : index::index_align(left, right, how);
    }
    if (how != index::JoinHow::Outer) return index::index_align(left, right, how);
    return index::index_labels_equal(left, right) ? index::index_align(left, right, how)
                                                                 : align_outer_union(left, right);
  }();
  index::validate_alignment(al);
  return al;
}

std::pair<Series, Series> align_series_pair(const Series& left, const Series& right, index::JoinHow how) {
  std::optional<IndexAlignment> al = series_pair_alignment(left.index, right.index, how);
  if (!al) return {series_clone(left), series_clone(right)};
  Column lv = take_rows_with_missing(left.values, al->left);
  Column rv = take_rows_with_missing(right.values, al->right);
  Series a = series_new(index::label_name_clone(left.name), index::index_clone(al->joined), std::move(lv));
  Series b = series_new(index::label_name_clone(right.name), std::move(al->joined), std::move(rv));
  return {std::move(a), std::move(b)};
}

Series series_fillna_scalar(const Series& series, const types::Scalar& value) {
  Column filled = column_fillna_scalar(series.values, value);
  return series_new(index::label_name_clone(series.name), index::index_clone(series.index), std::move(filled));
}

}  // namespace qv::frame
