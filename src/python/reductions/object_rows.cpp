#include "python/reductions/object_rows.h"

#include <Python.h>

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/reductions/column_counts.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/reductions/engine_reduce.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/reduction_helpers.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace object_rows_local {

[[noreturn]] void raise_current() { throw nb::python_error(); }

nb::object checked(PyObject* obj) {
  if (obj == nullptr) raise_current();
  return nb::steal(obj);
}

[[noreturn]] void raise_type_error_text(const std::string& text) {
  PyErr_SetString(PyExc_TypeError, text.c_str());
  raise_current();
}

nb::object operator_function(std::string_view name) {
  return nb::module_::import_("operator").attr(std::string(name).c_str());
}

nb::object call2(const nb::object& fn, const nb::object& a, const nb::object& b) {
  return checked(PyObject_CallFunctionObjArgs(fn.ptr(), a.ptr(), b.ptr(), nullptr));
}

// Python truth of `a <= b` (min) or `a >= b` (max).
bool keeps_accumulator(const nb::object& acc, const nb::object& value, bool is_max) {
  nb::object r = checked(PyObject_RichCompare(acc.ptr(), value.ptr(), is_max ? Py_GE : Py_LE));
  const int truth = PyObject_IsTrue(r.ptr());
  if (truth < 0) raise_current();
  return truth == 1;
}

nb::object infinity_fill(bool is_max) {
  return checked(PyFloat_FromDouble(is_max ? -std::numeric_limits<double>::infinity()
                                           : std::numeric_limits<double>::infinity()));
}

frame::Series row_result(const frame::DataFrame& frame, std::vector<Scalar> values) {
  return with_engine_errors([&] {
    return frame::series_new_named_str("", frame::index_clone(frame.index),
                                       columnar::column_object_from_scalars(std::move(values)));
  });
}

// The running extreme of one sequence of cells under Python rich comparison; ties keep the
// earlier value. Under skipna a missing cell meets the others as the infinity fill; without
// it a missing cell makes the result that missing value (a NaN must not lose or win by its
// place in the sequence).
struct ExtremeFold {
  nb::object acc;
  bool seen = false;
  std::optional<Scalar> missing;

  void push(const Column& column, const Scalar& cell, bool skipna, bool is_max, const nb::object& fill) {
    const bool is_missing = cell.is_missing();
    if (is_missing && !skipna) {
      if (!missing) missing = cell;
      return;
    }
    seen = seen || !is_missing;
    nb::object value = is_missing ? fill : scalar_to_py(column, cell);
    if (!acc.is_valid() || !keeps_accumulator(acc, value, is_max)) acc = std::move(value);
  }

  Scalar finish(bool skipna) const {
    if (missing) return *missing;
    if (!acc.is_valid() || (skipna && !seen)) return Scalar::null();
    return py_to_cell_value(acc);
  }
};

bool is_plain_numeric(const Column& c) {
  const DTypeKind k = c.dtype().kind();
  if (k == DTypeKind::Int64 || k == DTypeKind::Float64) return true;
  return k == DTypeKind::Bool && !columnar::column_any_missing(c);
}

using Number = NumberValue;

double number_as_f64(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Bool: return n.b ? 1.0 : 0.0;
    case Number::Kind::Int: return static_cast<double>(n.i);
    case Number::Kind::Float: return n.f;
  }
  return 0.0;
}

__int128 number_as_int(const Number& n) { return n.kind == Number::Kind::Bool ? (n.b ? 1 : 0) : n.i; }

// a + b: exact in 128 bits while neither is a float; none on overflow.
std::optional<Number> number_add(const Number& a, const Number& b) {
  if (a.kind == Number::Kind::Float || b.kind == Number::Kind::Float) {
    return Number::floating(number_as_f64(a) + number_as_f64(b));
  }
  __int128 out = 0;
  if (__builtin_add_overflow(number_as_int(a), number_as_int(b), &out)) return std::nullopt;
  return Number::integer(out);
}

std::optional<Number> number_of_cell(const Scalar& cell) {
  switch (cell.tag()) {
    case ScalarTag::Bool: return Number::boolean(cell.as_bool());
    case ScalarTag::Int64: return Number::integer(cell.as_int64());
    case ScalarTag::Float64:
      if (std::isnan(cell.as_f64())) return std::nullopt;
      return Number::floating(cell.as_f64());
    default: return std::nullopt;
  }
}

std::optional<Scalar> number_scalar(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Bool: return Scalar::boolean(n.b);
    case Number::Kind::Float: return Scalar::float64(n.f);
    case Number::Kind::Int:
      if (n.i < std::numeric_limits<std::int64_t>::min() || n.i > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
      }
      return Scalar::int64(static_cast<std::int64_t>(n.i));
  }
  return std::nullopt;
}

// Min or max of a column of plain numbers without a Python call; none when a cell is not a
// number (or missing without skipna).
std::optional<Scalar> native_column_extreme(const Column& column, bool skipna, bool is_max) {
  std::optional<Number> best;
  bool real = false;
  const Number fill = Number::floating(is_max ? -std::numeric_limits<double>::infinity()
                                              : std::numeric_limits<double>::infinity());
  for (const Scalar& cell : columnar::column_values(column)) {
    std::optional<Number> candidate;
    if (cell.is_missing()) {
      if (!skipna) return std::nullopt;
      candidate = fill;
    } else {
      candidate = number_of_cell(cell);
      if (!candidate) return std::nullopt;
      real = true;
    }
    if (!best) {
      best = candidate;
      continue;
    }
    const std::partial_ordering order = number_partial_cmp(*best, *candidate);
    const bool replace = order == std::partial_ordering::unordered ||
                         (is_max ? order == std::partial_ordering::less : order == std::partial_ordering::greater);
    if (replace) best = candidate;
  }
  if (!real) return Scalar::null();
  return number_scalar(*best);
}

Scalar column_extreme(const Column& column, bool skipna, bool is_max) {
  if (std::optional<Scalar> native = native_column_extreme(column, skipna, is_max)) return *native;
  const nb::object fill = infinity_fill(is_max);
  ExtremeFold fold;
  for (const Scalar& cell : columnar::column_values(column)) fold.push(column, cell, skipna, is_max, fill);
  return fold.finish(skipna);
}

using Total = std::pair<std::optional<nb::object>, std::uint64_t>;

// The (total, count) of one column summed without a Python call; none when it needs Python.
std::optional<Total> native_column_total(const Column& column, bool skipna) {
  std::optional<Number> total;
  std::uint64_t count = 0;
  for (const Scalar& cell : columnar::column_values(column)) {
    std::optional<Number> operand;
    if (cell.is_missing()) {
      if (!skipna) return std::nullopt;
      operand = Number::integer(0);
    } else {
      operand = number_of_cell(cell);
      if (!operand) return std::nullopt;
      ++count;
    }
    if (!total) {
      total = operand;
    } else {
      total = number_add(*total, *operand);
      if (!total) return std::nullopt;
    }
  }
  if (!total) return Total{std::nullopt, count};
  const std::optional<Scalar> value = number_scalar(*total);
  if (!value) return std::nullopt;
  return Total{engine_scalar_to_py(*value), count};
}

// Folds one column's cells into the per-row accumulators by `fn` (the first column starts
// them); under skipna a missing cell is `fill` and not counted.
void python_fold_into(const Column& column, std::span<const Scalar> cells, bool skipna, const nb::object& fn,
                      const nb::object& fill, std::span<nb::object> acc, std::span<std::uint64_t> counts) {
  for (std::size_t j = 0; j < cells.size() && j < acc.size(); ++j) {
    nb::object value;
    if (skipna && cells[j].is_missing()) {
      value = fill;
    } else {
      value = scalar_to_py(column, cells[j]);
      ++counts[j];
    }
    acc[j] = acc[j].is_valid() ? call2(fn, acc[j], value) : std::move(value);
  }
}

// Down one column: the left fold of its cells by "add", missing cells as the int 0 under
// skipna (not counted).
Total column_total(const Column& column, bool skipna) {
  if (std::optional<Total> native = native_column_total(column, skipna)) return std::move(*native);
  const nb::object add = operator_function("add");
  const nb::object zero = nb::int_(0);
  nb::object acc;
  std::uint64_t count = 0;
  for (const Scalar& cell : columnar::column_values(column)) {
    nb::object value;
    if (skipna && cell.is_missing()) {
      value = zero;
    } else {
      value = scalar_to_py(column, cell);
      ++count;
    }
    acc = acc.is_valid() ? call2(add, acc, value) : std::move(value);
  }
  if (!acc.is_valid()) return Total{std::nullopt, count};
  return Total{std::move(acc), count};
}

// Running per-row values of a Python fold across the columns, with the number of values
// each row took.
struct RowFold {
  std::vector<nb::object> acc;
  std::vector<std::uint64_t> counts;
};

RowFold fold_rows(const frame::DataFrame& frame, const std::vector<Column>& columns, bool skipna,
                  const nb::object& fn, const nb::object& fill) {
  const std::uint64_t n = index::index_len(frame.index);
  RowFold out{std::vector<nb::object>(n), std::vector<std::uint64_t>(n, 0)};
  for (const Column& c : columns)
    python_fold_into(c, columnar::column_values(c), skipna, fn, fill, out.acc, out.counts);
  return out;
}

frame::DataFrame one_column_frame(const frame::DataFrame& frame, const Column& column) {
  frame::ColumnMap map;
  map.emplace("0", column);
  return frame::frame_new(frame::index_clone(frame.index), std::nullopt, std::move(map), {"0"}, std::nullopt);
}

Scalar first_value_or_nan(const frame::Series& series) {
  const Scalar* v = columnar::column_value_at(series.values, 0);
  return v ? *v : Scalar::null(NullKind::NaN);
}

}  // namespace object_rows_local
}  // namespace

std::optional<std::vector<Column>> row_object_columns(const frame::DataFrame& frame, int axis, bool numeric_only) {
  if (axis != 1 || numeric_only) return std::nullopt;
  if (!frame_has_non_numeric_column(frame)) return std::nullopt;
  const std::uint64_t width = frame::frame_shape(frame).second;
  std::vector<Column> columns;
  columns.reserve(width);
  bool any_unflagged = false;
  bool any_plain = false;
  for (std::uint64_t p = 0; p < width; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    if (c == nullptr) return std::nullopt;
    const DTypeKind k = c->dtype().kind();
    if (k != DTypeKind::Null && k != DTypeKind::Bool && k != DTypeKind::Int64 && k != DTypeKind::Float64 &&
        k != DTypeKind::Utf8 && k != DTypeKind::Categorical) {
      return std::nullopt;
    }
    any_unflagged = any_unflagged || !c->utf8_flag();
    any_plain = any_plain || k != DTypeKind::Categorical;
    columns.push_back(*c);
  }
  if (!any_unflagged || !any_plain) return std::nullopt;
  return columns;
}

std::optional<frame::Series> rows_mean_by_operator(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                   bool skipna) {
  using namespace object_rows_local;
  std::optional<std::vector<Column>> columns = row_object_columns(frame, axis, numeric_only);
  if (!columns) return std::nullopt;
  RowFold fold = fold_rows(frame, *columns, skipna, operator_function("add"), nb::int_(0));
  const std::uint64_t n = fold.acc.size();
  std::vector<Total> totals;
  totals.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    totals.emplace_back(fold.acc[j].is_valid() ? std::optional<nb::object>(std::move(fold.acc[j])) : std::nullopt,
                        fold.counts[j]);
  }
  const std::vector<double> means = totals_to_means(totals);
  std::vector<Scalar> values;
  values.reserve(n);
  for (double m : means) values.push_back(Scalar::float64(m));
  return row_result(frame, std::move(values));
}

std::optional<frame::Series> rows_fold_by_operator(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                   bool skipna, std::uint64_t min_count, std::string_view op) {
  using namespace object_rows_local;
  std::optional<std::vector<Column>> columns = row_object_columns(frame, axis, numeric_only);
  if (!columns) return std::nullopt;
  RowFold fold = fold_rows(frame, *columns, skipna, operator_function(op), nb::int_(op == "mul" ? 1 : 0));
  const std::uint64_t n = fold.acc.size();
  std::vector<Scalar> values;
  values.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    if (!fold.acc[j].is_valid() || fold.counts[j] < min_count) {
      values.push_back(Scalar::null());
    } else {
      values.push_back(py_to_cell_value(fold.acc[j]));
    }
    fold.acc[j].reset();
  }
  return row_result(frame, std::move(values));
}

std::optional<frame::Series> rows_extreme_by_operator(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                      bool skipna, std::string_view op) {
  using namespace object_rows_local;
  std::optional<std::vector<Column>> columns = row_object_columns(frame, axis, numeric_only);
  if (!columns) return std::nullopt;
  const bool is_max = op == "max";
  const nb::object fill = infinity_fill(is_max);
  const std::uint64_t n = index::index_len(frame.index);
  std::vector<ExtremeFold> folds(n);
  for (const Column& c : *columns) {
    std::span<const Scalar> cells = columnar::column_values(c);
    for (std::uint64_t j = 0; j < n && j < cells.size(); ++j) folds[j].push(c, cells[j], skipna, is_max, fill);
  }
  std::vector<Scalar> values;
  values.reserve(n);
  for (ExtremeFold& f : folds) {
    values.push_back(f.finish(skipna));
    f.acc.reset();
  }
  return row_result(frame, std::move(values));
}

std::vector<double> totals_to_means(std::span<const std::pair<std::optional<nb::object>, std::uint64_t>> totals) {
  using namespace object_rows_local;
  bool bool_seen = false;
  bool int_seen = false;
  bool float_seen = false;
  for (const auto& [total, count] : totals) {
    if (!total) continue;
    PyObject* t = total->ptr();
    if (PyBool_Check(t)) {
      bool_seen = true;
    } else if (PyLong_Check(t)) {
      int_seen = true;
    } else if (PyFloat_Check(t)) {
      const double v = PyFloat_AsDouble(t);
      if (v == -1.0 && PyErr_Occurred()) raise_current();
      float_seen = float_seen || !std::isnan(v);
    } else {
      nb::object repr = checked(PyObject_Repr(t));
      Py_ssize_t size = 0;
      const char* text = PyUnicode_AsUTF8AndSize(repr.ptr(), &size);
      if (text == nullptr) raise_current();
      raise_type_error_text(fmt::format("Could not convert {} to numeric", std::string_view(text, size)));
    }
  }
  if (bool_seen && float_seen && !int_seen) {
    raise_type_error_text("Could not convert the bool and float totals to numeric");
  }
  std::vector<double> means;
  means.reserve(totals.size());
  for (const auto& [total, count] : totals) {
    if (!total || count == 0) {
      means.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    const double v = PyFloat_AsDouble(total->ptr());
    if (v == -1.0 && PyErr_Occurred()) raise_current();
    means.push_back(v / static_cast<double>(count));
  }
  return means;
}

std::optional<frame::DataFrame> rows_object_float_frame(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                        bool skipna, std::string_view op) {
  std::optional<std::vector<Column>> columns = row_object_columns(frame, axis, numeric_only);
  if (!columns || index::index_is_empty(frame.index)) return std::nullopt;
  return object_columns_to_float_frame(*columns, frame, skipna, op);
}

std::optional<frame::DataFrame> object_columns_to_float_frame(std::span<const Column> columns,
                                                              const frame::DataFrame& frame, bool skipna,
                                                              std::string_view op) {
  using namespace object_rows_local;
  const bool strict = (op == "std" || op == "var" || op == "sem") && !skipna;
  bool bool_seen = false;
  bool int_seen = false;
  bool float_seen = false;
  frame::ColumnMap map;
  frame::NameList names;
  names.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::span<const Scalar> cells = columnar::column_values(columns[i]);
    const std::uint64_t n = cells.size();
    std::vector<double> values(n, 0.0);
    columnar::WordVec words((n + 63) / 64, ~std::uint64_t{0});
    if (n % 64 != 0 && !words.empty()) words.back() = (std::uint64_t{1} << (n % 64)) - 1;
    const auto invalidate = [&](std::uint64_t j) { words[j / 64] &= ~(std::uint64_t{1} << (j % 64)); };
    for (std::uint64_t j = 0; j < n; ++j) {
      const Scalar& cell = cells[j];
      switch (cell.tag()) {
        case ScalarTag::Null:
          if (strict && cell.null_kind() == NullKind::Null) {
            raise_type_error_text("float() argument must be a string or a real number, not 'NoneType'");
          }
          invalidate(j);
          break;
        case ScalarTag::Bool:
          values[j] = cell.as_bool() ? 1.0 : 0.0;
          bool_seen = true;
          break;
        case ScalarTag::Int64:
          values[j] = static_cast<double>(cell.as_int64());
          int_seen = true;
          break;
        case ScalarTag::Float64:
          if (std::isnan(cell.as_f64())) {
            invalidate(j);
          } else {
            values[j] = cell.as_f64();
            float_seen = true;
          }
          break;
        case ScalarTag::Utf8:
          raise_type_error_text(fmt::format("could not convert string to float: '{}'", cell.as_utf8()));
        case ScalarTag::Timedelta64:
        case ScalarTag::Datetime64:
        case ScalarTag::Period:
          if (!cell.is_missing()) return std::nullopt;
          invalidate(j);
          break;
        default: return std::nullopt;
      }
    }
    std::string name = std::to_string(i);
    names.push_back(name);
    map.emplace(std::move(name), columnar::column_from_f64_vec_with_validity(
                                     std::move(values), columnar::validity_from_words(std::move(words), n)));
  }
  if (op == "median" && bool_seen && float_seen && !int_seen) {
    raise_type_error_text("Cannot convert the bool and float values to numeric");
  }
  return with_engine_errors([&] {
    return frame::frame_new(frame::index_clone(frame.index), std::nullopt, std::move(map), std::move(names),
                            std::nullopt);
  });
}

std::optional<frame::Series> columns_object_reduce(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                   bool skipna, std::uint64_t ddof, std::string_view op) {
  using namespace object_rows_local;
  if (axis != 0 || numeric_only || index::index_is_empty(frame.index)) return std::nullopt;
  const std::uint64_t width = frame::frame_shape(frame).second;
  std::vector<std::uint64_t> object_positions;
  for (std::uint64_t p = 0; p < width; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    if (c == nullptr) return std::nullopt;
    if (column_presents_as_object(frame, p)) {
      object_positions.push_back(p);
    } else if (!is_plain_numeric(*c)) {
      return std::nullopt;
    }
  }
  if (object_positions.empty()) return std::nullopt;

  std::vector<Scalar> slots(width, Scalar::null());
  for (std::uint64_t p = 0, k = 0; p < width; ++p) {
    if (k < object_positions.size() && object_positions[k] == p) {
      ++k;
      continue;
    }
    slots[p] = with_engine_errors([&] {
      return first_value_or_nan(
          reduce_by_op_name(one_column_frame(frame, *frame::frame_column_at(frame, p)), op, 0, skipna, ddof));
    });
  }

  if (op == "min" || op == "max") {
    for (std::uint64_t p : object_positions) slots[p] = column_extreme(*frame::frame_column_at(frame, p), skipna, op == "max");
  } else if (op == "mean") {
    std::vector<Total> totals;
    totals.reserve(object_positions.size());
    for (std::uint64_t p : object_positions) totals.push_back(column_total(*frame::frame_column_at(frame, p), skipna));
    const std::vector<double> means = totals_to_means(totals);
    for (std::size_t k = 0; k < object_positions.size(); ++k) slots[object_positions[k]] = Scalar::float64(means[k]);
  } else {
    std::vector<Column> objects;
    objects.reserve(object_positions.size());
    for (std::uint64_t p : object_positions) objects.push_back(*frame::frame_column_at(frame, p));
    std::optional<frame::DataFrame> floats = object_columns_to_float_frame(objects, frame, skipna, op);
    if (!floats) return std::nullopt;
    const frame::Series reduced = with_engine_errors([&] { return reduce_by_op_name(*floats, op, 0, skipna, ddof); });
    std::span<const Scalar> values = columnar::column_values(reduced.values);
    for (std::size_t k = 0; k < object_positions.size() && k < values.size(); ++k) {
      slots[object_positions[k]] = values[k];
    }
  }

  return with_engine_errors([&]() -> std::optional<frame::Series> {
    const frame::Series counts = frame::frame_count_columns(frame);
    if (columnar::column_len(counts.values) != slots.size()) return std::nullopt;
    return frame::series_from_parts(counts.name, frame::index_clone(counts.index),
                                    columnar::column_object_from_scalars(std::move(slots)));
  });
}

}  // namespace qv::py
