#include "frame/reshape/frame_explode.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "index/index_build.h"

namespace qv::frame {

namespace {
namespace frame_explode_local {

const std::vector<types::Scalar>* list_items(const types::Scalar& v) {
  if (!v.is(types::ScalarTag::Object)) return nullptr;
  const types::ObjectValue& o = v.as_object();
  if (o.kind() != types::ObjectValue::Kind::List) return nullptr;
  return &o.list_items();
}

// Items of a cell: a list's items (0 for an empty list), else the cell itself.
std::uint64_t cell_length(const types::Scalar& v) {
  const auto* items = list_items(v);
  return items ? items->size() : 1;
}

}  // namespace frame_explode_local
}  // namespace

DataFrame frame_explode(const DataFrame& frame, std::vector<std::string> names, bool ignore_index) {
  using namespace frame_explode_local;
  if (names.empty()) throw FrameError::compatibility_rejected("column must be nonempty");
  const auto [rows, cols] = frame_shape(frame);
  // Positions of every column bearing a named name, in the order named.
  std::vector<std::uint64_t> exploded;
  for (const std::string& name : names) {
    bool found = false;
    for (std::uint64_t j = 0; j < cols; ++j) {
      if (column_name_at(frame, j) == name) {
        found = true;
        if (std::find(exploded.begin(), exploded.end(), j) == exploded.end()) exploded.push_back(j);
      }
    }
    if (!found) {
      throw FrameError::compatibility_rejected(fmt::format("column '{}' not found", name), ErrorCategory::KeyError);
    }
  }
  std::vector<std::span<const types::Scalar>> values;
  values.reserve(exploded.size());
  for (std::uint64_t j : exploded) values.push_back(columnar::column_values(*frame_column_at(frame, j)));

  std::vector<std::uint64_t> repeat(rows);
  std::uint64_t total = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint64_t n = cell_length(values.front()[r]);
    for (std::size_t k = 1; k < values.size(); ++k) {
      if (cell_length(values[k][r]) != n) {
        throw FrameError::compatibility_rejected("columns must have matching element counts");
      }
    }
    repeat[r] = std::max<std::uint64_t>(n, 1);
    total += repeat[r];
  }
  std::vector<std::uint64_t> positions;
  positions.reserve(total);
  for (std::uint64_t r = 0; r < rows; ++r) positions.insert(positions.end(), repeat[r], r);
  DataFrame taken = frame_take_rows(frame, positions);

  std::vector<Column> columns;
  columns.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) columns.push_back(*frame_column_at(taken, j));
  for (std::size_t k = 0; k < exploded.size(); ++k) {
    std::vector<types::Scalar> cells;
    cells.reserve(total);
    for (std::uint64_t r = 0; r < rows; ++r) {
      const types::Scalar& v = values[k][r];
      if (const auto* items = list_items(v)) {
        if (items->empty()) {
          cells.push_back(types::Scalar::null(types::NullKind::NaN));
        } else {
          cells.insert(cells.end(), items->begin(), items->end());
        }
      } else {
        cells.push_back(v);
      }
    }
    Column column = columnar::column_from_scalars(std::move(cells));
    // An empty list leaves a missing cell: integers cannot hold it, so they widen to floats.
    if (column.dtype().is(types::DTypeKind::Int64) && columnar::column_has_nulls(column)) {
      column = columnar::column_astype(column, types::DType(types::DTypeKind::Float64));
    }
    columns[exploded[k]] = std::move(column);
  }
  DataFrame out = frame_with_columns(taken, std::move(columns));
  if (ignore_index) out = frame_set_row_index(out, index::default_range_index(static_cast<std::int64_t>(total)));
  return out;
}

}  // namespace qv::frame
