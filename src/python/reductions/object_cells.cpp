#include "python/reductions/object_cells.h"

#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/reductions/object_values.h"
#include "python/reductions/series_reduce_support.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace object_cells_local {

bool is_object_dtype(const Column& c) {
  return (c.dtype().is(DTypeKind::Null) || c.dtype().is(DTypeKind::Utf8)) && !c.utf8_flag();
}

// Texts mixed with missing values: the engine would skip the missing cells, Python's fold
// decides instead.
bool texts_with_missing(const Column& c) {
  if (!is_object_dtype(c)) return false;
  bool missing = false;
  bool text = false;
  for (const Scalar& v : columnar::column_values(c)) {
    missing = missing || v.is_missing();
    text = text || v.is(ScalarTag::Utf8);
    if (missing && text) return true;
  }
  return false;
}

bool is_object_cell_column(const Column& c) { return column_holds_objects(c) || texts_with_missing(c); }

}  // namespace object_cells_local
}  // namespace

frame::Series object_cell_totals(const frame::DataFrame& frame, frame::Series result, std::uint64_t axis,
                                 bool numeric_only, bool skipna, std::uint64_t min_count, std::string_view op) {
  using namespace object_cells_local;
  const std::uint64_t width = frame::frame_shape(frame).second;
  std::vector<std::uint64_t> positions;
  for (std::uint64_t p = 0; p < width; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    if (c != nullptr && is_object_cell_column(*c)) positions.push_back(p);
  }
  if (axis != 0 || numeric_only || positions.empty() || columnar::column_len(result.values) != width) return result;

  std::span<const Scalar> given = columnar::column_values(result.values);
  std::vector<Scalar> values(given.begin(), given.end());
  for (std::uint64_t p : positions) {
    const Column& column = *frame::frame_column_at(frame, p);
    const frame::Series cells = with_engine_errors([&] {
      return frame::series_new_named_str(frame::column_name_at(frame, p).value_or(std::string()),
                                         frame::index_clone(frame.index), columnar::column_clone(column));
    });
    std::uint64_t present = 0;
    for (const Scalar& v : columnar::column_values(cells.values)) present += v.is_missing() ? 0 : 1;
    if (present < min_count) {
      values[p] = Scalar::null();
      continue;
    }
    nb::object total = object_fold_by_operator(cells, op, skipna, min_count);
    values[p] = py_to_cell_value(total);
  }
  return with_engine_errors([&] {
    return frame::series_from_parts(result.name, frame::index_clone(result.index),
                                    columnar::column_object_from_scalars(std::move(values)));
  });
}

}  // namespace qv::py
