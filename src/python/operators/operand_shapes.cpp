#include "python/operators/operand_shapes.h"

#include <Python.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "index/index.h"
#include "python/args/tz_args.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_values.h"
#include "python/operators/operand_scalars.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace operand_shapes_local {

columnar::Column column_of_scalars(std::vector<types::Scalar> values) {
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// Each item through the scalar conversion; a list [1, None] becomes floats with NaN.
columnar::Column sequence_column(nb::handle seq) {
  nb::object it = nb::steal(PyObject_GetIter(seq.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  std::vector<types::Scalar> values;
  // A size hint only: a subclass whose __len__ fails is still iterated.
  const Py_ssize_t hint = PyObject_LengthHint(seq.ptr(), 0);
  if (hint < 0) PyErr_Clear();
  else values.reserve(static_cast<std::size_t>(hint));
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    values.push_back(py_to_engine_scalar(item));
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return column_of_scalars(normalize_missing_scalars(std::move(values)));
}

[[noreturn]] void raise_compare_length_mismatch(std::uint64_t rows, std::uint64_t len) {
  nb::object args = nb::make_tuple("Lengths must match to compare", rows, len);
  PyErr_SetObject(PyExc_ValueError, args.ptr());
  throw nb::python_error();
}

// Index classes (Index, RangeIndex, DatetimeIndex ...) pass their own name to the result.
bool names_an_index(nb::handle operand) {
  const std::string type = py_type_name(operand);
  constexpr std::string_view kSuffix = "Index";
  return type.size() > 4 && std::string_view(type).ends_with(kSuffix);
}

}  // namespace operand_shapes_local
}  // namespace

std::optional<frame::Series> listlike_operand_series(nb::handle operand, const frame::Series& self, bool compare) {
  using namespace operand_shapes_local;
  std::optional<columnar::Column> column;
  if (PyList_Check(operand.ptr()) || PyTuple_Check(operand.ptr())) {
    column = sequence_column(operand);
  } else {
    if (is_ndarray(operand) && py_index(operand.attr("ndim")) == 0) return std::nullopt;
    column = py_to_engine_column(operand);
    if (!column) return std::nullopt;
  }

  const std::uint64_t rows = index::index_len(self.index);
  const std::uint64_t len = columnar::column_len(*column);
  if (len != rows) {
    if (compare) raise_compare_length_mismatch(rows, len);
    if (len != 1)
      raise_value_error(fmt::format("operands could not be broadcast together with shapes ({},) ({},) ", rows, len));
    const types::Scalar* value = columnar::column_value_at(*column, 0);
    if (value == nullptr) QV_PANIC("one value in a column of length 1");
    column = column_of_scalars(std::vector<types::Scalar>(rows, *value));
  }

  index::LabelName name = names_an_index(operand) ? py_to_label_name(operand.attr("name")) : self.name;
  try {
    return frame::series_new(std::move(name), index::index_clone(self.index), std::move(*column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::optional<std::string> operand_tz_name(nb::handle operand) {
  if (std::optional<std::optional<std::string>> zone =
          try_read_shared<PyTimestamp>(operand, [](const PyTimestamp& ts) { return ts.zone; }))
    return std::move(*zone);
  nb::object datetime_type = nb::module_::import_("datetime").attr("datetime");
  if (!nb::isinstance(operand, datetime_type)) return std::nullopt;
  nb::object tzinfo = operand.attr("tzinfo");
  if (tzinfo.is_none()) return std::nullopt;
  return py_to_tz_name(tzinfo);
}

}  // namespace qv::py
