#include "python/frame/frame_column_values.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "python/args/tz_args.h"
#include "python/convert/to_column.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/operators/scalar_column.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_column_values_local {

void check_length(std::uint64_t len, std::uint64_t rows) {
  if (len != rows) {
    raise_value_error(fmt::format("Length of values ({}) does not match length of index ({})", len, rows));
  }
}

// The items of a list or tuple as scalars; a snapshot, so conversions cannot change it.
std::vector<types::Scalar> sequence_scalars(nb::handle seq) {
  nb::object items = nb::steal(PySequence_Tuple(seq.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  std::vector<types::Scalar> out;
  const Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) out.push_back(py_to_engine_scalar(PyTuple_GET_ITEM(items.ptr(), i)));
  return out;
}

}  // namespace frame_column_values_local
}  // namespace

std::optional<columnar::Column> plain_number_list_column(nb::handle list) {
  if (!PyList_Check(list.ptr())) return std::nullopt;
  if (std::optional<columnar::Column> floats = py_float_list_to_column(list)) return floats;
  const Py_ssize_t n = PyList_GET_SIZE(list.ptr());
  if (n == 0) return std::nullopt;
  std::vector<std::int64_t> values(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(list.ptr(), i);
    if (!PyLong_CheckExact(item)) return std::nullopt;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return std::nullopt;
    }
    values[static_cast<std::size_t>(i)] = v;
  }
  return columnar::column_from_i64_values(std::move(values));
}

columnar::Column py_value_to_frame_column(nb::handle value, std::uint64_t rows) {
  using namespace frame_column_values_local;
  if (PySeries* s = downcast<PySeries>(value); s && s->borrow_flag.try_shared()) {
    SharedRef<PySeries> ref(*s);
    check_length(columnar::column_len(ref->value.values), rows);
    return columnar::column_clone(ref->value.values);
  }
  if (std::optional<columnar::Column> col = py_to_engine_column(value)) {
    check_length(columnar::column_len(*col), rows);
    return std::move(*col);
  }
  if (std::optional<columnar::Column> fast = plain_number_list_column(value)) {
    check_length(columnar::column_len(*fast), rows);
    return std::move(*fast);
  }
  const bool is_list = PyList_Check(value.ptr());
  if (is_list || PyTuple_Check(value.ptr())) {
    std::vector<types::Scalar> scalars = normalize_missing_scalars(sequence_scalars(value));
    check_length(scalars.size(), rows);
    columnar::Column column = [&] {
      try {
        return columnar::column_from_scalars(std::move(scalars));
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }();
    if (is_list) {
      const types::DType& dtype = column.dtype();
      if (dtype.is(types::DTypeKind::Datetime64) && !dtype.tz()) {
        if (std::optional<std::string> zone = infer_tz_of_values(value)) {
          column = columnar::column_with_dtype(column, types::DType::datetime64(*zone));
        }
      }
    }
    return column;
  }
  std::optional<types::Scalar> scalar;
  try {
    scalar = py_to_engine_scalar(value);
  } catch (nb::python_error&) {
    // The conversion's own error is replaced by the column's.
  }
  if (!scalar) raise_type_error("Cannot convert value to DataFrame column");
  return broadcast_scalar_for_column(std::move(*scalar), rows);
}

}  // namespace qv::py
