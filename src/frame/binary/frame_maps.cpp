#include "frame/binary/frame_maps.h"

#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "frame/binary/frame_map_bodies.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "index/index.h"

namespace qv::frame {

namespace {
namespace frame_maps_local {

std::vector<std::pair<std::string, Column>> zip_names(const DataFrame& source, std::vector<Column> columns) {
  NameList names = frame_column_names_owned(source);
  if (names.size() != columns.size()) throw FrameError::length_mismatch(names.size(), columns.size());
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) pairs.emplace_back(std::move(names[i]), std::move(columns[i]));
  return pairs;
}

// The source's label texts over the new columns, through the frame constructor; the
// column-side metadata (typed labels, axis name, column MultiIndex) is carried over.
DataFrame rebuild_frame(const DataFrame& source, std::vector<Column> columns) {
  NameList names = frame_column_names_owned(source);
  DataFrame out = frame_from_store(index_clone(source.index), copy_multiindex(source.row_multiindex),
                                   column_store_from_pairs(zip_names(source, std::move(columns))), std::move(names),
                                   copy_multiindex(source.column_multiindex));
  out.allows_duplicate_labels = source.allows_duplicate_labels;
  return inherit_column_metadata(std::move(out), source);
}

DataFrame scalar_map(const DataFrame& frame, ArithOp op, double x, std::uint64_t cell_threshold,
                     bool split_small_frames) {
  const double missing = scalar_op_missing_result(op, x);
  const bool element_parallel = split_small_frames && column_labels_len(frame.columns) < 3;
  std::vector<Column> columns = map_frame_columns_parallel(
      frame, [&](std::uint64_t i) { return column_scalar_op(frame, i, op, x, missing, element_parallel); },
      cell_threshold);
  return frame_with_columns(frame, std::move(columns));
}

}  // namespace frame_maps_local
}  // namespace

std::vector<Column> map_columns_serial(const ColumnMapFn& op, std::uint64_t n) {
  std::vector<Column> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(op(i));
  return out;
}

std::vector<Column> map_columns_parallel(const Index& rows, std::uint64_t n, const ColumnMapFn& op,
                                         std::uint64_t cell_threshold) {
  const std::uint64_t workers = columnar::column_fan_out_workers(n, index::index_len(rows), cell_threshold);
  if (workers < 2) return map_columns_serial(op, n);
  return columnar::par_column_map_scope(workers, n, op, columnar::column_fan_out::kByPosition);
}

std::vector<Column> map_frame_columns_parallel(const DataFrame& frame, const ColumnMapFn& op,
                                               std::uint64_t cell_threshold) {
  return map_columns_parallel(frame.index, column_store_len(frame.store), op, cell_threshold);
}

DataFrame frame_from_column_results(const DataFrame& source, std::vector<std::pair<std::string, Column>> results) {
  const std::uint64_t labels = column_labels_len(source.columns);
  if (results.size() != labels) throw FrameError::length_mismatch(labels, results.size());
  return DataFrame{index_clone(source.index),
                   copy_multiindex(source.row_multiindex),
                   column_store_from_parts(column_store_from_pairs(std::move(results))),
                   column_labels_clone(source.columns),
                   copy_multiindex(source.column_multiindex),
                   source.allows_duplicate_labels};
}

DataFrame frame_with_index_and_store(const DataFrame& source, Index index, ColumnStore store) {
  // The same rows (a copy of the source's index) keep their hierarchical labels.
  OptMultiIndex rows_mi;
  if (index.id() == source.index.id() && index::index_len(index) == index::index_len(source.index))
    rows_mi = copy_multiindex(source.row_multiindex);
  DataFrame out = frame_from_store_with_labels(std::move(index), std::move(rows_mi), std::move(store),
                                               column_labels_clone(source.columns),
                                               copy_multiindex(source.column_multiindex));
  out.allows_duplicate_labels = source.allows_duplicate_labels;
  return out;
}

DataFrame frame_with_new_rows(const DataFrame& source, Index index, std::vector<Column> columns) {
  ColumnStore store =
      column_store_from_parts(column_store_from_pairs(frame_maps_local::zip_names(source, std::move(columns))));
  return frame_with_index_and_store(source, std::move(index), std::move(store));
}

DataFrame frame_bools_to_float64(const DataFrame& frame) {
  const std::uint64_t n = column_store_len(frame.store);
  bool any_bool = false;
  for (std::uint64_t i = 0; i < n && !any_bool; ++i) {
    const Column* c = frame_column_at(frame, i);
    any_bool = c != nullptr && c->dtype().is(types::DTypeKind::Bool);
  }
  if (!any_bool) return frame_clone(frame);
  return frame_with_columns(
      frame, map_frame_columns_parallel(frame, [&](std::uint64_t i) { return bool_column_to_float64(frame, i); }));
}

DataFrame frame_add_scalar_map(const DataFrame& frame, double x) {
  return frame_maps_local::scalar_map(frame, ArithOp::add, x, kScalarArithCells, false);
}
DataFrame frame_sub_scalar_map(const DataFrame& frame, double x) {
  return frame_maps_local::scalar_map(frame, ArithOp::sub, x, kScalarArithCells, false);
}
DataFrame frame_mul_scalar_map(const DataFrame& frame, double x) {
  return frame_maps_local::scalar_map(frame, ArithOp::mul, x, kScalarArithCells, false);
}
DataFrame frame_div_scalar_map(const DataFrame& frame, double x) {
  return frame_maps_local::scalar_map(frame, ArithOp::div, x, kScalarArithCells, false);
}
DataFrame frame_floordiv_scalar_map(const DataFrame& frame, double x) {
  return frame_maps_local::scalar_map(frame, ArithOp::floordiv, x, kScalarArithCells, false);
}
DataFrame frame_mod_scalar_map(const DataFrame& frame, double x) {
  return frame_maps_local::scalar_map(frame, ArithOp::mod, x, kColumnMapCells, true);
}
DataFrame frame_pow_scalar_map(const DataFrame& frame, double x) {
  const DataFrame floats = frame_with_columns(
      frame, map_frame_columns_parallel(frame, [&](std::uint64_t i) { return bools_to_float_column_at(frame, i); }));
  return frame_maps_local::scalar_map(floats, ArithOp::pow, x, kColumnMapCells, true);
}

DataFrame frame_fillna_scalar_columns(const DataFrame& frame, const types::Scalar& value) {
  return frame_maps_local::rebuild_frame(
      frame, map_frame_columns_parallel(frame, [&](std::uint64_t i) { return fillna_column_at(frame, i, value); }));
}

DataFrame frame_diff_columns(const DataFrame& frame, std::int64_t periods) {
  return frame_maps_local::rebuild_frame(
      frame, map_frame_columns_parallel(frame, [&](std::uint64_t i) { return diff_column_at(frame, i, periods); }));
}

DataFrame frame_round_columns(const DataFrame& frame, std::int32_t decimals) {
  return frame_with_columns(
      frame, map_frame_columns_parallel(frame, [&](std::uint64_t i) { return round_column_at(frame, i, decimals); }));
}

}  // namespace qv::frame
