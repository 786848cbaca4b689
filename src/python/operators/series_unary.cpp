// The unary operators of Series: refusals for datetimes, Python objects cell by cell,
// everything else by the engine with the source's narrow width given back.
#include "python/operators/series_unary.h"

#include <string>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/model/frame_unary.h"
#include "index/index.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/operators/narrow_width.h"
#include "python/operators/object_arith.h"
#include "types/dtype.h"

namespace qv::py {

namespace nb = nanobind;

namespace {
namespace series_unary_local {

using frame::Series;
using types::DTypeKind;

// Object dtype: Null values, or texts without the string flag; or Python objects elsewhere.
bool holds_objects(const columnar::Column& c) {
  const types::DType& d = c.dtype();
  if (d.is(DTypeKind::Null) || (d.is(DTypeKind::Utf8) && !c.utf8_flag())) return true;
  return column_is_object_like(c);
}

Series engine_unary(const Series& self, SeriesUnaryOp op) {
  switch (op) {
    case SeriesUnaryOp::Abs:
      return frame::series_abs(self);
    case SeriesUnaryOp::Neg:
      // The negation of booleans is their inversion.
      if (self.values.dtype().is(DTypeKind::Bool)) return frame::series_invert(self);
      return frame::series_negate(self);
    case SeriesUnaryOp::Pos:
      return frame::series_positive(self);
    case SeriesUnaryOp::Invert:
      return frame::series_invert(self);
  }
  return frame::series_positive(self);
}

[[noreturn]] void refuse_naive_abs() {
  nb::module_ np = nb::module_::import_("numpy");
  nb::object zeros = np.attr("zeros")(1, "datetime64[ns]");
  // numpy's own error is the one users know; raised as it comes.
  np.attr("absolute")(zeros);
  raise_type_error(
      "ufunc 'absolute' did not contain a loop with signature matching types <class "
      "'numpy.dtypes.DateTime64DType'> -> None");
}

}  // namespace series_unary_local
}  // namespace

std::string_view series_unary_name(SeriesUnaryOp op) {
  switch (op) {
    case SeriesUnaryOp::Abs:
      return "abs";
    case SeriesUnaryOp::Neg:
      return "neg";
    case SeriesUnaryOp::Pos:
      return "pos";
    case SeriesUnaryOp::Invert:
      return "invert";
  }
  return "invert";
}

void check_datetime_unary(const frame::Series& self, SeriesUnaryOp op) {
  const types::DType& d = self.values.dtype();
  if (!d.is(types::DTypeKind::Datetime64) || op == SeriesUnaryOp::Invert) return;
  switch (op) {
    case SeriesUnaryOp::Abs:
      if (!d.tz()) series_unary_local::refuse_naive_abs();
      raise_type_error("bad operand type for abs(): 'Timestamp'");
    case SeriesUnaryOp::Neg:
      raise_type_error("bad operand type for unary -: 'DatetimeArray'");
    default:
      raise_type_error("bad operand type for unary +: 'DatetimeArray'");
  }
}

std::optional<frame::Series> series_unary_object_op(const frame::Series& self, SeriesUnaryOp op) {
  using namespace series_unary_local;
  if (!holds_objects(self.values)) return std::nullopt;
  const std::string name(series_unary_name(op));
  nb::object fn = nb::module_::import_("operator").attr(name.c_str());
  const auto cells = columnar::column_values(self.values);
  std::vector<types::Scalar> out;
  out.reserve(cells.size());
  for (const types::Scalar& cell : cells) {
    nb::object result = fn(scalar_to_py(self.values, cell));
    out.push_back(py_to_cell_value(result));
  }
  try {
    return frame::series_from_parts(self.name, index::index_clone(self.index),
                                    columnar::column_object_from_scalars(std::move(out)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

frame::Series series_unary_slot(const frame::Series& self, SeriesUnaryOp op) {
  check_datetime_unary(self, op);
  if (std::optional<frame::Series> objects = series_unary_object_op(self, op)) return std::move(*objects);
  frame::Series result = [&] {
    try {
      return series_unary_local::engine_unary(self, op);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  return restore_narrow_width(std::move(result), self.values.narrow_width());
}

frame::Series series_abs_method(const frame::Series& self) {
  if (self.values.utf8_flag() && index::index_len(self.index) != 0)
    raise_type_error("bad operand type for abs(): 'str'");
  check_datetime_unary(self, SeriesUnaryOp::Abs);
  if (std::optional<frame::Series> objects = series_unary_object_op(self, SeriesUnaryOp::Abs))
    return std::move(*objects);
  try {
    return frame::series_abs(self);
  } catch (const qv::Error& e) {
    raise_value_error(e.what());
  }
}

}  // namespace qv::py
