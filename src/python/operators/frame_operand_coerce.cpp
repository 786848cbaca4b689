// Python operands of the DataFrame operators shaped for the frame: list-likes along the
// columns, arrays of the frame's shape, and operands moved onto one MultiIndex level.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/select/reindex_rows.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/data_frame.h"
#include "frame/model/row_ops.h"
#include "frame/select/series_reindex_select.h"
#include "frame/model/set_columns.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_column_values.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/frame_operators.h"
#include "python/operators/operand_scalars.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_operand_coerce_local {

using frame::DataFrame;
using frame::Series;

DataFrame array_as_frame(const DataFrame& frame, nb::handle array) {
  const auto [rows, cols] = frame::frame_shape(frame);
  nb::object shape = array.attr("shape");
  const std::uint64_t r = py_count(shape[0]), c = py_count(shape[1]);
  if (r != rows || c != cols)
    raise_value_error(
        fmt::format("Unable to coerce to DataFrame, shape must be ({}, {}): given ({}, {})", rows, cols, r, c));
  DataFrame out = frame::frame_clone(frame);
  nb::object slice_all = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
  for (std::uint64_t j = 0; j < cols; ++j) {
    columnar::Column column = py_value_to_frame_column(array[nb::make_tuple(slice_all, j)], rows);
    out = with_engine_errors([&] { return frame::frame_isetitem(out, j, std::move(column)); });
  }
  return out;
}

index::Index column_label_index(const DataFrame& frame) {
  index::Index idx = index::index_new(frame::frame_column_labels(frame));
  if (frame.columns.name) idx.set_name(frame.columns.name);
  return idx;
}

}  // namespace frame_operand_coerce_local
}  // namespace

FrameOperand coerce_frame_operand(const frame::DataFrame& frame, nb::handle other) {
  using namespace frame_operand_coerce_local;
  const bool ndarray = is_ndarray(other);
  if (ndarray) {
    const std::int64_t ndim = py_index(other.attr("ndim"));
    if (ndim == 2) return array_as_frame(frame, other);
    if (ndim != 1) return std::monostate{};
  } else if (!PyList_Check(other.ptr()) && !PyTuple_Check(other.ptr())) {
    return std::monostate{};
  }
  const std::uint64_t cols = frame::frame_shape(frame).second;
  const std::uint64_t n = nb::len(other);
  if (n != cols) raise_value_error(fmt::format("Unable to coerce to Series, length must be {}: given {}", cols, n));
  columnar::Column values = py_value_to_frame_column(other, n);
  index::Index idx = index::index_new(frame::frame_column_labels(frame));
  return with_engine_errors([&] { return frame::series_new_named_str("", std::move(idx), std::move(values)); });
}

std::optional<nb::object> align_operand_to_level(const frame::DataFrame& frame, nb::handle other, int axis,
                                                 nb::handle level) {
  using namespace frame_operand_coerce_local;
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, nb::borrow(other));
    index::Index target = axis == 0 ? frame::index_clone(frame.index) : column_label_index(frame);
    const frame::OptMultiIndex& mi = axis == 0 ? frame.row_multiindex : frame.column_multiindex;
    std::optional<std::vector<types::IndexLabel>> labels = resolve_flat_level(level, target, mi ? &*mi : nullptr);
    if (!labels) return std::nullopt;
    Series spread = with_engine_errors([&] {
      Series reindexed = frame::series_reindex_labels(ref->value, std::move(*labels));
      return frame::series_from_parts(ref->value.name, std::move(target), std::move(reindexed.values));
    });
    return new_series_object(std::move(spread));
  }
  if (PyDataFrame* d = downcast<PyDataFrame>(other)) {
    SharedRef<PyDataFrame> ref = borrow_shared(*d, nb::borrow(other));
    std::optional<std::vector<types::IndexLabel>> labels =
        resolve_flat_level(level, frame.index, frame.row_multiindex ? &*frame.row_multiindex : nullptr);
    if (!labels) return std::nullopt;
    DataFrame moved = with_engine_errors([&] {
      DataFrame out = frame::reindex::frame_reindex_labels(ref->value, std::move(*labels));
      out = frame::frame_set_row_index(out, frame::index_clone(frame.index));
      if (frame.row_multiindex) out = frame::frame_with_row_multiindex(std::move(out), frame.row_multiindex);
      return out;
    });
    return new_dataframe_object(std::move(moved));
  }
  return std::nullopt;
}

}  // namespace qv::py
