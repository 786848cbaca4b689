#include "python/indexing/positional_checks.h"

#include <Python.h>

#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "frame/model/data_frame.h"
#include "index/index.h"
#include "python/convert/to_column.h"
#include "python/errors/py_errors.h"
#include "python/indexing/iloc_keys.h"
#include "python/module/objects.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace positional_checks_local {

constexpr const char* kCannotEnlarge = "iloc cannot enlarge its target object";

// A position counted from the end when negative, or none outside 0..count-1.
std::optional<std::uint64_t> normalised(std::int64_t p, std::uint64_t count) {
  if (p < 0) {
    const std::uint64_t back = static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(p);
    if (back > count) return std::nullopt;
    return count - back;
  }
  if (static_cast<std::uint64_t>(p) >= count) return std::nullopt;
  return static_cast<std::uint64_t>(p);
}

std::uint64_t position_or_raise(std::int64_t p, std::uint64_t count) {
  const std::optional<std::uint64_t> at = normalised(p, count);
  if (!at) raise_index_error(kCannotEnlarge);
  return *at;
}

// An integer key through __index__: the conversion error propagates; a value beyond 64
// bits lies outside any frame.
std::uint64_t integer_position(nb::handle key, std::uint64_t count) {
  nb::object as_int = nb::steal(PyNumber_Index(key.ptr()));
  if (!as_int.is_valid()) throw nb::python_error();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  if (overflow != 0) raise_index_error(kCannotEnlarge);
  return position_or_raise(static_cast<std::int64_t>(v), count);
}

// None and integers through __index__ are positional bounds; the conversion error is dropped.
bool positional_bound(nb::handle slice, const char* name) {
  nb::object bound = nb::steal(PyObject_GetAttrString(slice.ptr(), name));
  if (!bound.is_valid()) throw nb::python_error();
  if (bound.is_none()) return true;
  if (!PyIndex_Check(bound.ptr())) return false;
  nb::object as_int = nb::steal(PyNumber_Index(bound.ptr()));
  if (!as_int.is_valid()) {
    PyErr_Clear();
    return false;
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return false;
  }
  return true;
}

nb::python_error out_of_bounds(std::int64_t position, std::uint64_t n) {
  PyErr_SetString(PyExc_IndexError, fmt::format("index {} is out of bounds for axis 0 with size {}", position, n).c_str());
  return nb::python_error();
}

}  // namespace positional_checks_local
}  // namespace

std::vector<std::uint64_t> positions_from_key(nb::handle key, std::uint64_t count) {
  using namespace positional_checks_local;
  if (downcast<PySeries>(key) != nullptr) {
    raise_value_error("iLocation based boolean indexing cannot use an indexable as a mask");
  }
  PyObject* k = key.ptr();
  if (PyIndex_Check(k) && !PySequence_Check(k)) return {integer_position(key, count)};
  if (PySlice_Check(k)) return slice_positions(slice_indices(key, count));
  if (!PyUnicode_Check(k) && !PyBytes_Check(k)) {
    if (std::optional<std::vector<std::uint8_t>> mask = extract_bool_mask(key)) {
      if (mask->size() != count) {
        raise_index_error(fmt::format("Boolean index has wrong length: {} instead of {}", mask->size(), count));
      }
      std::vector<std::uint64_t> out;
      for (std::uint64_t i = 0; i < count; ++i) {
        if ((*mask)[i] != 0) out.push_back(i);
      }
      return out;
    }
    if (std::optional<std::vector<std::int64_t>> list = position_list_key(key)) {
      std::vector<std::uint64_t> out;
      out.reserve(list->size());
      for (std::int64_t p : *list) out.push_back(position_or_raise(p, count));
      return out;
    }
  }
  return {integer_position(key, count)};
}

void check_take_positions(std::span<const std::int64_t> positions, std::uint64_t n) {
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t m = static_cast<std::int64_t>(n < kMax ? n : kMax);
  for (std::int64_t p : positions) {
    if (p < -m || p >= m) throw positional_checks_local::out_of_bounds(p, n);
  }
}

nb::python_error position_out_of_bounds_error(const frame::DataFrame& frame, std::int64_t position) {
  return positional_checks_local::out_of_bounds(position, frame::frame_row_count(frame));
}

nb::python_error position_out_of_bounds_error(const frame::Series& series, std::int64_t position) {
  return positional_checks_local::out_of_bounds(position, index::index_len(series.index));
}

nb::python_error positional_indexers_error() {
  PyErr_SetString(PyExc_IndexError, "positional indexers are out-of-bounds");
  return nb::python_error();
}

nb::python_error key_error_for(nb::handle key) {
  // The argument goes in a tuple so that a tuple key is not spread over several arguments.
  nb::object args = nb::steal(PyTuple_Pack(1, key.ptr()));
  if (!args.is_valid()) return nb::python_error();
  nb::object exc = nb::steal(PyObject_Call(PyExc_KeyError, args.ptr(), nullptr));
  if (exc.is_valid()) PyErr_SetObject(PyExc_KeyError, exc.ptr());
  return nb::python_error();
}

bool slice_is_positional(nb::handle slice) {
  using namespace positional_checks_local;
  return positional_bound(slice, "start") && positional_bound(slice, "stop");
}

void warn_positional_getitem() {
  constexpr const char* kText =
      "Series.__getitem__ treating keys as positions is deprecated. In a future version, integer keys will always be "
      "treated as labels (consistent with DataFrame behavior). To access a value by position, use `ser.iloc[pos]`";
  if (PyErr_WarnEx(PyExc_FutureWarning, kText, 1) < 0) throw nb::python_error();
}

std::pair<std::int64_t, std::int64_t> checked_div_rem(std::int64_t b, std::int64_t a) {
  QV_CHECK(a != 0, "division by zero");
  QV_CHECK(!(b == std::numeric_limits<std::int64_t>::min() && a == -1), "division overflow");
  return {b / a, b % a};
}

}  // namespace qv::py
