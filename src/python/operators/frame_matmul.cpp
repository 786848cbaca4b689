// DataFrame.dot and `@` of DataFrame: the engine's matrix product with a frame, a Series or
// anything numpy reads as a one- or two-dimensional array.
#include <fmt/format.h>

#include <string>
#include <utility>

#include "frame/binary/frame_dot.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_astype.h"
#include "frame/render/series_to_frame.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/frame_logical_matmul.h"
#include "python/operators/operand_scalars.h"

namespace qv::py {

namespace {
namespace frame_matmul_local {

using frame::DataFrame;
using types::DTypeKind;

// Every column Int64 exactly (a frame without columns counts).
bool frame_is_integer(const DataFrame& frame) {
  return !frame_has_non_int64_column(frame, 0, frame::frame_shape(frame).second);
}

DataFrame as_int64(const DataFrame& frame) { return frame::frame_astype_all(frame, types::DType(DTypeKind::Int64)); }

// The product's only column as an unnamed Series under its row index.
frame::Series first_column(const DataFrame& product) {
  const columnar::Column* c = frame::frame_column_at(product, 0);
  if (c == nullptr) raise_value_error("matrices are not aligned");
  return frame::series_new_named_str("", index::index_clone(product.index), *c);
}

}  // namespace frame_matmul_local
}  // namespace

bool frame_has_non_int64_column(const frame::DataFrame& frame, std::uint64_t first, std::uint64_t end) {
  for (std::uint64_t j = first; j < end; ++j) {
    const columnar::Column* c = frame::frame_column_at(frame, j);
    if (c == nullptr || !c->dtype().is(types::DTypeKind::Int64)) return true;
  }
  return false;
}

bool numpy_kind_is_integer(nb::handle dtype_owner) {
  try {
    nb::object kind = dtype_owner.attr("dtype").attr("kind");
    const std::optional<std::string> text = try_utf8(kind);
    return text && (*text == "i" || *text == "u");
  } catch (const nb::python_error&) {
    return false;
  }
}

nb::object frame_dot_py(const frame::DataFrame& self, nb::handle other) {
  using namespace frame_matmul_local;
  try {
    if (PyDataFrame* d = downcast<PyDataFrame>(other)) {
      SharedRef<PyDataFrame> ref = borrow_shared(*d, nb::borrow(other));
      DataFrame product = frame::frame_dot(self, ref->value, frame::DotPairing::ByLabel);
      if (frame_is_integer(self) && frame_is_integer(ref->value)) product = as_int64(product);
      return new_dataframe_object(std::move(product));
    }
    if (PySeries* s = downcast<PySeries>(other)) {
      SharedRef<PySeries> ref = borrow_shared(*s, nb::borrow(other));
      const frame::Series& series = ref->value;
      const DataFrame right = frame::series_to_frame(frame::series_new_named_str("dot", series.index, series.values));
      frame::Series out = first_column(frame::frame_dot(self, right, frame::DotPairing::ByLabel));
      if (frame_is_integer(self) && series.values.dtype().is(DTypeKind::Int64))
        out = frame::series_cast_to_dtype(out, types::DType(DTypeKind::Int64));
      return new_series_object(std::move(out));
    }
    // Arrays and lists carry no labels: their rows pair with self's columns by position.
    nb::object array = nb::module_::import_("numpy").attr("asarray")(other);
    const std::int64_t ndim = py_index(array.attr("ndim"));
    if (ndim != 1 && ndim != 2) raise_type_error("unsupported type: " + try_type_name(other).value_or("object"));
    const auto [rows, cols] = frame::frame_shape(self);
    nb::object shape = array.attr("shape");
    if (py_count(nb::borrow<nb::tuple>(shape)[0]) != cols)
      raise_value_error(fmt::format("Dot product shape mismatch, ({}, {}) vs {}", rows, cols, nb::str(shape).c_str()));
    nb::object matrix = ndim == 1 ? array.attr("reshape")(-1, 1) : array;
    nb::object frame_obj = dataframe_type_object()(matrix);
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(frame_obj);
    DataFrame product = frame::frame_dot(self, ref->value, frame::DotPairing::ByPosition);
    if (numpy_kind_is_integer(array) && frame_is_integer(self)) product = as_int64(product);
    if (ndim == 2) return new_dataframe_object(std::move(product));
    return new_series_object(first_column(product));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
