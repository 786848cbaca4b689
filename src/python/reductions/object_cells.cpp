#include "python/reductions/object_cells.h"

#include <Python.h>

#include <vector>

#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "python/convert/host_object_py.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"

namespace qv::py {

using columnar::Column;
using types::Scalar;

namespace {
namespace object_cells_local {

// A column made of Python objects other than texts and numbers the engine reduces itself.
bool holds_python_objects(const Column& c) {
  if (!c.dtype().is(types::DTypeKind::Utf8) || !columnar::column_utf8_has_non_text(c)) return false;
  for (const Scalar& v : columnar::column_values(c)) {
    if (v.is(types::ScalarTag::Object)) return true;
  }
  return false;
}

// The operator of the fold: operator.add / operator.mul, or builtins min / max.
nb::object fold_function(std::string_view op) {
  if (op == "sum") return nb::module_::import_("operator").attr("add");
  if (op == "prod") return nb::module_::import_("operator").attr("mul");
  if (op == "min") return nb::module_::import_("builtins").attr("min");
  if (op == "max") return nb::module_::import_("builtins").attr("max");
  return nb::object();
}

}  // namespace object_cells_local
}  // namespace

frame::Series object_cells_reduce(const frame::DataFrame& frame, frame::Series result, std::int64_t axis,
                                  bool numeric_only, bool skipna, std::int64_t min_count, std::string_view op) {
  using namespace object_cells_local;
  if (axis == 1 || numeric_only) return result;
  nb::object fn = fold_function(op);
  if (!fn.is_valid()) return result;
  const std::uint64_t cols = frame::frame_shape(frame).second;
  std::span<const Scalar> current = columnar::column_values(result.values);
  if (current.size() != cols) return result;
  std::vector<Scalar> values(current.begin(), current.end());
  bool changed = false;
  for (std::uint64_t j = 0; j < cols; ++j) {
    const Column* c = frame::frame_column_at(frame, j);
    if (c == nullptr || !holds_python_objects(*c)) continue;
    nb::object acc;
    std::int64_t count = 0;
    bool missing_seen = false;
    for (const Scalar& v : columnar::column_values(*c)) {
      if (v.is_missing()) {
        missing_seen = true;
        continue;
      }
      nb::object cell = engine_scalar_to_py(v);
      acc = acc.is_valid() ? fn(acc, cell) : cell;
      ++count;
    }
    if ((!skipna && missing_seen) || count < min_count || !acc.is_valid()) {
      values[j] = Scalar::null();
    } else {
      values[j] = py_object_scalar(acc);
    }
    changed = true;
  }
  if (!changed) return result;
  columnar::ValidityMask validity = columnar::validity_from_scalars(values);
  Column column(types::DType(types::DTypeKind::Utf8), columnar::materialized_scalars_storage(std::move(values)),
                std::move(validity));
  return frame::series_new(result.name, std::move(result.index), std::move(column));
}

frame::Series object_cell_totals(const frame::DataFrame& frame, frame::Series result, std::int64_t axis,
                                 bool numeric_only, bool skipna, std::uint64_t min_count, std::string_view op) {
  const std::string_view name = op == "add" ? "sum" : op == "mul" ? "prod" : op;
  return object_cells_reduce(frame, std::move(result), axis, numeric_only, skipna,
                             static_cast<std::int64_t>(min_count), name);
}

}  // namespace qv::py
