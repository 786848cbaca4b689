#include "python/frame/frame_transpose.h"

#include <string>
#include <utility>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/reshape/frame_transpose.h"
#include "index/multi_index.h"
#include "python/errors/py_errors.h"
#include "types/index_label.h"

namespace qv::py {

namespace {
namespace frame_transpose_py_local {

// The row tuples as column names: each tuple's label texts joined with "_".
frame::DataFrame with_column_multiindex(frame::DataFrame result, const index::MultiIndex& mi) {
  const std::uint64_t n = frame::frame_shape(result).second;
  if (index::multiindex_height(mi) != n) return result;
  std::vector<std::pair<std::string, columnar::Column>> pairs;
  frame::NameList names;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::string name;
    const auto row = index::multiindex_row(mi, i);
    if (!row) QV_PANIC("row MultiIndex height equals the column count");
    for (std::size_t k = 0; k < row->size(); ++k) {
      if (k > 0) name += "_";
      name += types::label_to_string((*row)[k]);
    }
    names.push_back(name);
    pairs.emplace_back(std::move(name), columnar::column_clone(*frame::frame_column_at(result, i)));
  }
  frame::ColumnLabels labels = frame::column_labels_from_names(std::move(names));
  labels.name = result.columns.name;
  frame::DataFrame out = frame::frame_from_store_with_labels(
      std::move(result.index), std::move(result.row_multiindex),
      frame::column_store_from_parts(frame::column_store_from_pairs(std::move(pairs))), std::move(labels),
      index::multiindex_clone(mi));
  out.allows_duplicate_labels = result.allows_duplicate_labels;
  return out;
}

}  // namespace frame_transpose_py_local
}  // namespace

frame::DataFrame py_frame_transpose(const frame::DataFrame& frame) {
  frame::DataFrame result = [&] {
    try {
      return frame::frame_transpose(frame);
    } catch (const qv::Error& e) {
      raise_value_error(frame::frame_error_display(e));
    }
  }();
  if (const index::MultiIndex* row_mi = frame::frame_row_multiindex(frame))
    result = frame_transpose_py_local::with_column_multiindex(std::move(result), *row_mi);
  if (frame.column_multiindex) {
    try {
      result = frame::frame_with_row_multiindex(std::move(result), index::multiindex_clone(*frame.column_multiindex));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return result;
}

}  // namespace qv::py
