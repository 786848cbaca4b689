#include "python/indexing/column_writes.h"

#include <fmt/format.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <utility>

#include "columnar/cast/cast.h"
#include "columnar/gather/element_services.h"
#include "columnar/storage/categorical_codes.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_convert.h"
#include "frame/model/column_labels.h"
#include "frame/model/set_columns.h"
#include "index/index.h"
#include "python/convert/to_column.h"
#include "python/convert/to_scalar.h"
#include "python/convert/py_attr.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar_display.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using types::DType;
using types::DTypeKind;
using types::IndexLabel;
using types::NarrowWidth;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace column_writes_local {

constexpr const char* kLengthMismatch = "Must have equal len keys and value when setting with an iterable";
constexpr double kTwo63 = 9223372036854775808.0;

Scalar missing_nan() { return Scalar::null(types::NullKind::NaN); }

bool is_plain_number_kind(const DType& d) { return d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64); }

// A float that is a whole number inside the int64 range, as that integer.
std::optional<std::int64_t> whole_int64(double x) {
  if (!(x >= -kTwo63 && x < kTwo63) || std::trunc(x) != x) return std::nullopt;
  return static_cast<std::int64_t>(x);
}

// Whether the value survives a round trip through a 32-bit float.
bool fits_float32(const Scalar& v) {
  if (v.is_missing()) return true;
  if (v.is(ScalarTag::Int64)) {
    const float f = static_cast<float>(v.as_int64());
    const double back = static_cast<double>(f);
    if (!(back >= -kTwo63 && back < kTwo63)) return false;
    return static_cast<std::int64_t>(back) == v.as_int64();
  }
  if (v.is(ScalarTag::Float64)) {
    const double x = v.as_f64();
    if (std::isinf(x)) return true;
    if (std::fabs(x) > static_cast<double>(FLT_MAX)) return false;
    return static_cast<double>(static_cast<float>(x)) == x;
  }
  return false;
}

void check_positions(std::span<const std::uint64_t> positions, std::uint64_t len) {
  for (std::uint64_t p : positions) QV_CHECK(p < len, "pos in bounds");
}

Column without_narrow_width(const Column& column) {
  columnar::ColumnParts p = column.parts();
  p.narrow_width.reset();
  return Column(std::move(p));
}

// The category list of a categorical column (empty when it carries none).
std::span<const Scalar> categories_of(const Column& column) {
  if (const columnar::CategoricalMeta* meta = column.categories()) return meta->categories;
  return {};
}

std::string category_text(const Scalar& v) {
  return v.is(ScalarTag::Utf8) ? v.as_utf8() : types::scalar_fmt(v);
}

std::string invalid_value_text(const Scalar& v) {
  if (v.is(ScalarTag::Bool)) return v.as_bool() ? "True" : "False";
  if (v.is(ScalarTag::Utf8)) return v.as_utf8();
  return types::scalar_to_string(v);
}

// The same-value fast path: one number into a dense, all-valid float64 or int64 column
// without a numpy width, by copying its buffer and overwriting the positions.
std::optional<Column> same_number_write(const Column& column, std::span<const std::uint64_t> positions,
                                        const Scalar& value) {
  if (column.narrow_width() || positions.empty()) return std::nullopt;
  const bool is_float = value.is(ScalarTag::Float64);
  if (!is_float && !value.is(ScalarTag::Int64)) return std::nullopt;
  if (!(is_float && std::isnan(value.as_f64()))) {
    if (auto f = columnar::column_f64_slice(column); f && f->size() == columnar::column_len(column)) {
      const double x = is_float ? value.as_f64() : static_cast<double>(value.as_int64());
      std::vector<double> out(f->begin(), f->end());
      for (std::uint64_t p : positions) out[p] = x;
      return columnar::column_from_f64_vec_nan_scan(std::move(out));
    }
  }
  if (!is_float) {
    if (auto i = columnar::column_i64_slice(column); i && i->size() == columnar::column_len(column)) {
      std::vector<std::int64_t> out(i->begin(), i->end());
      const std::int64_t x = value.as_int64();
      for (std::uint64_t p : positions) out[p] = x;
      return columnar::column_from_i64_vec(std::move(out));
    }
  }
  return std::nullopt;
}

// The values all one Int64, or all Float64 of identical bits.
const Scalar* common_number(std::span<const Scalar> values) {
  if (values.empty()) return nullptr;
  const Scalar& first = values.front();
  if (first.is(ScalarTag::Int64)) {
    for (const Scalar& v : values)
      if (!v.is(ScalarTag::Int64) || v.as_int64() != first.as_int64()) return nullptr;
    return &first;
  }
  if (first.is(ScalarTag::Float64)) {
    const auto bits = std::bit_cast<std::uint64_t>(first.as_f64());
    for (const Scalar& v : values)
      if (!v.is(ScalarTag::Float64) || std::bit_cast<std::uint64_t>(v.as_f64()) != bits) return nullptr;
    return &first;
  }
  return nullptr;
}

// The written values in the column's own kinds, value by value.
void normalise_to_dtype(const Column& column, std::vector<Scalar>& values) {
  const DType& d = column.dtype();
  const bool plain = d.is(DTypeKind::Bool) || d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64);
  const bool to_float = d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable);
  const bool to_int = d.is(DTypeKind::Int64) && !column.narrow_width();
  for (Scalar& v : values) {
    if (plain && v.is_missing()) {
      v = missing_nan();
    } else if (to_float && v.is(ScalarTag::Int64)) {
      v = Scalar::float64(static_cast<double>(v.as_int64()));
    } else if (to_int && v.is(ScalarTag::Float64)) {
      if (auto i = whole_int64(v.as_f64())) v = Scalar::int64(*i);
    }
  }
}

bool takes_object_fallback(const Column& column, const Scalar& v) {
  const DType& d = column.dtype();
  if (d.is(DTypeKind::Bool)) return !v.is(ScalarTag::Bool);
  if (is_plain_number_kind(d)) {
    const auto w = column.narrow_width();
    if (w && *w != NarrowWidth::Float32) return false;
    return v.is(ScalarTag::Utf8) || v.is(ScalarTag::Bool);
  }
  if (d.is(DTypeKind::Utf8)) return true;
  if (d.is(DTypeKind::Timedelta64)) return !v.is(ScalarTag::Timedelta64) && !v.is_missing();
  if (d.is(DTypeKind::Datetime64)) return !v.is(ScalarTag::Datetime64) && !v.is_missing();
  return false;
}

Column rebuild(const Column& column, std::span<const std::uint64_t> positions, std::vector<Scalar> values) {
  bool fallback = false;
  if (!column.utf8_flag() && !column.dtype().is(DTypeKind::Categorical)) {
    for (const Scalar& v : values) {
      if (takes_object_fallback(column, v)) {
        fallback = true;
        break;
      }
    }
  }
  const std::span<const Scalar> current = columnar::column_values(column);
  std::vector<Scalar> all(current.begin(), current.end());
  for (std::size_t k = 0; k < positions.size(); ++k) all[positions[k]] = std::move(values[k]);
  if (fallback) return columnar::column_object_from_scalars(std::move(all));
  try {
    return columnar::column_from_scalars(normalize_missing_scalars(std::move(all)));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// The flags a write in place keeps: the "string" flag and the categories (which the
// caller already checked every value against).
Column keep_in_place_flags(Column result, const Column& source) {
  if (source.dtype().is(DTypeKind::Categorical) && source.categories() && result.dtype() == source.dtype()) {
    result = columnar::column_with_categories(result, *source.categories());
  }
  if (source.utf8_flag() && result.dtype().is(DTypeKind::Utf8) && !result.utf8_flag()) {
    result = columnar::column_with_utf8_flag(std::move(result));
  }
  return result;
}

SeriesLabelValues label_values_of(nb::handle value) {
  SharedRef<PySeries> series = borrow_shared(*downcast<PySeries>(value), nb::borrow(value));
  return series_label_values(series->value);
}

// One scalar per row, or one scalar for every row.
struct RowValues {
  std::optional<Scalar> broadcast;
  std::vector<Scalar> values;
};

RowValues row_values(std::span<const IndexLabel> row_labels, std::span<const std::uint64_t> positions,
                     nb::handle value) {
  RowValues out;
  if (downcast<PySeries>(value) != nullptr) {
    const SeriesLabelValues map = label_values_of(value);
    out.values.reserve(positions.size());
    for (std::uint64_t p : positions) {
      QV_CHECK(p < row_labels.size(), "pos in bounds");
      out.values.push_back(series_value_for_label(map, row_labels[p]));
    }
    return out;
  }
  if (std::optional<Column> column = py_to_engine_column(value)) {
    const std::span<const Scalar> items = columnar::column_values(*column);
    if (items.size() != positions.size()) raise_value_error(kLengthMismatch);
    out.values.assign(items.begin(), items.end());
    return out;
  }
  if (PyList_Check(value.ptr())) {
    const Py_ssize_t n = PyList_GET_SIZE(value.ptr());
    out.values.reserve(static_cast<std::size_t>(n));
    // Read by index: a conversion may call back into Python and shrink the list.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value.ptr()); ++i) {
      nb::object item = nb::borrow(PyList_GET_ITEM(value.ptr(), i));
      out.values.push_back(py_to_engine_scalar(item));
    }
    if (out.values.size() != positions.size()) raise_value_error(kLengthMismatch);
    return out;
  }
  out.broadcast = py_to_engine_scalar(value);
  return out;
}

// One scalar into every position: the fast path without a scalar per row when it applies.
Column write_broadcast(const Column& column, std::span<const std::uint64_t> positions, const Scalar& value) {
  check_positions(positions, columnar::column_len(column));
  if (std::optional<Column> fast = same_number_write(column, positions, value)) return std::move(*fast);
  return write_column_values(column, positions, std::vector<Scalar>(positions.size(), value));
}

// Where one written column goes: a name (every column of that name, each with its own
// data) or one position.
struct Target {
  std::optional<std::uint64_t> position;
  std::string name;
};

// The positions of the target's columns, in column order; empty for a name no column has.
std::vector<std::uint64_t> target_columns(const DataFrame& frame, const Target& t) {
  if (t.position) return {*t.position};
  std::vector<std::uint64_t> out;
  const std::vector<std::string_view> names = frame::frame_column_names(frame);
  for (std::uint64_t j = 0; j < names.size(); ++j)
    if (names[j] == t.name) out.push_back(j);
  return out;
}

const Column& column_at(const DataFrame& frame, std::uint64_t position) {
  const Column* c = frame::frame_column_at(frame, position);
  QV_CHECK(c != nullptr, "column in bounds");
  return *c;
}

// Replaces the one column at the position, so that namesakes keep their own data.
void store_at(DataFrame& frame, std::uint64_t position, Column column) {
  try {
    frame = frame::frame_isetitem(frame, position, std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

void append(DataFrame& frame, const std::string& name, Column column) {
  try {
    frame = frame::frame_set_column(frame, name, std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

DataFrame assign_cells(const DataFrame& frame, std::span<const std::uint64_t> positions,
                       std::span<const Target> targets, nb::handle value) {
  DataFrame work = frame::frame_clone(frame);
  const std::uint64_t rows = frame::frame_row_count(work);
  check_positions(positions, rows);

  // One row across several columns: a Series by column label, a sized value item by item.
  if (positions.size() == 1 && targets.size() > 1) {
    std::optional<std::vector<Scalar>> cells;
    if (downcast<PySeries>(value) != nullptr) {
      const SeriesLabelValues map = label_values_of(value);
      cells.emplace();
      for (const Target& t : targets) cells->push_back(series_value_for_column_label(map, work, t.name));
    } else if (!PyUnicode_Check(value.ptr()) && has_attr_or_raise(value, "__len__")) {
      cells = py_iter_to_scalars(value);
      if (cells->size() != targets.size()) raise_value_error(kLengthMismatch);
    }
    if (cells) {
      for (std::size_t j = 0; j < targets.size(); ++j) {
        const std::vector<std::uint64_t> columns = target_columns(work, targets[j]);
        if (columns.empty()) raise_key_error(targets[j].name);
        for (std::uint64_t c : columns) {
          store_at(work, c, write_column_values(column_at(work, c), positions, std::vector<Scalar>{(*cells)[j]}));
        }
      }
      return work;
    }
  }

  // No row: the columns take the dtype one written value would give them.
  if (positions.empty()) {
    if (std::optional<Scalar> scalar = value_as_scalar(value)) {
      bool all_exist = true;
      for (const Target& t : targets) all_exist = all_exist && !target_columns(work, t).empty();
      if (all_exist) {
        for (const Target& t : targets) {
          for (std::uint64_t c : target_columns(work, t)) {
            store_at(work, c, coerce_column_for_scalar(column_at(work, c), *scalar));
          }
        }
        return work;
      }
    }
  }

  // A broadcast value or one value per row.
  std::span<const IndexLabel> labels;
  if (downcast<PySeries>(value) != nullptr) labels = index::index_values_slice(work.index);
  RowValues rv = row_values(labels, positions, value);
  auto write = [&](const Column& base, bool existing) {
    if (rv.broadcast) return write_broadcast(base, positions, *rv.broadcast);
    if (existing) {
      if (std::optional<Column> widened = widen_int_column_for_floats(base, value, rv.values)) {
        return write_column_values(*widened, positions, rv.values);
      }
    }
    return write_column_values(base, positions, rv.values);
  };
  for (const Target& t : targets) {
    const std::vector<std::uint64_t> columns = target_columns(work, t);
    if (columns.empty()) {
      append(work, t.name, write(columnar::column_from_f64_vec(std::vector<double>(rows, std::nan(""))), false));
      continue;
    }
    for (std::uint64_t c : columns) store_at(work, c, write(column_at(work, c), true));
  }
  return work;
}

}  // namespace column_writes_local
}  // namespace

SeriesLabelValues series_label_values(const frame::Series& series) {
  SeriesLabelValues out{.values = series.values, .positions = {}};
  const std::span<const IndexLabel> labels = index::index_values_slice(series.index);
  out.positions.reserve(labels.size());
  for (std::uint64_t i = 0; i < labels.size(); ++i) out.positions.insert_or_assign(labels[i], i);
  return out;
}

Scalar series_value_for_label(const SeriesLabelValues& series, const IndexLabel& label) {
  auto it = series.positions.find(label);
  if (it == series.positions.end()) return column_writes_local::missing_nan();
  std::optional<Scalar> v = columnar::column_scalar_at(series.values, it->second);
  return v ? std::move(*v) : column_writes_local::missing_nan();
}

Scalar series_value_for_column_label(const SeriesLabelValues& series, const DataFrame& frame, std::string_view name) {
  return series_value_for_label(series, frame::frame_column_label(frame, name));
}

DataFrame assign_frame_cells(const DataFrame& frame, std::span<const std::uint64_t> positions,
                             std::span<const std::string> names, nb::handle value) {
  using column_writes_local::Target;
  std::vector<Target> targets;
  targets.reserve(names.size());
  for (const std::string& n : names) targets.push_back(Target{.position = std::nullopt, .name = n});
  return column_writes_local::assign_cells(frame, positions, targets, value);
}

DataFrame assign_frame_cells_at(const DataFrame& frame, std::span<const std::uint64_t> positions,
                                std::span<const std::uint64_t> columns, nb::handle value) {
  using column_writes_local::Target;
  const std::uint64_t width = frame::column_labels_len(frame.columns);
  std::vector<Target> targets;
  targets.reserve(columns.size());
  for (std::uint64_t c : columns) {
    QV_CHECK(c < width, "column in bounds");
    std::optional<std::string> name = frame::column_name_at(frame, c);
    QV_CHECK(name.has_value(), "column in bounds");
    targets.push_back(Target{.position = c, .name = std::move(*name)});
  }
  return column_writes_local::assign_cells(frame, positions, targets, value);
}

std::vector<Scalar> values_for_rows(std::span<const IndexLabel> row_labels, std::span<const std::uint64_t> positions,
                                    nb::handle value) {
  column_writes_local::RowValues rv = column_writes_local::row_values(row_labels, positions, value);
  if (rv.broadcast) return std::vector<Scalar>(positions.size(), *rv.broadcast);
  return std::move(rv.values);
}

std::optional<Scalar> value_as_scalar(nb::handle value) {
  if (downcast<PySeries>(value) != nullptr || PyList_Check(value.ptr())) return std::nullopt;
  if (py_to_engine_column(value)) return std::nullopt;
  return py_to_engine_scalar(value);
}

Column write_column_values(const Column& column, std::span<const std::uint64_t> positions,
                           std::vector<Scalar> values) {
  using namespace column_writes_local;
  QV_CHECK(positions.size() == values.size(), "one value per position");
  check_positions(positions, columnar::column_len(column));
  const DType& dtype = column.dtype();

  // 1. A categorical column takes only its own categories (and missing values).
  if (dtype.is(DTypeKind::Categorical)) {
    const std::span<const Scalar> categories = categories_of(column);
    for (const Scalar& v : values) {
      if (v.is_missing()) continue;
      bool known = false;
      for (const Scalar& c : categories) {
        if (types::scalar_eq(v, c)) {
          known = true;
          break;
        }
      }
      if (!known) {
        raise_type_error(fmt::format(
            "Cannot setitem on a Categorical with a new category ({}), set the categories first", category_text(v)));
      }
    }
  }

  // 2. A float32 column stays float32 while every value is exact in 32 bits.
  if (column.narrow_width() == NarrowWidth::Float32 && dtype.is(DTypeKind::Float64)) {
    bool fits = true;
    for (const Scalar& v : values) fits = fits && fits_float32(v);
    if (fits) {
      Column written = write_column_values(without_narrow_width(column), positions, std::move(values));
      try {
        return frame::column_to_array_kind(written, static_cast<std::uint8_t>(NarrowWidth::Float32), 0);
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }
  }

  // 3. One number everywhere: the dense buffer copied and overwritten.
  if (!column.narrow_width()) {
    if (const Scalar* same = common_number(values)) {
      if (std::optional<Column> fast = same_number_write(column, positions, *same)) return std::move(*fast);
    }
  }

  // 4. The values in the column's own kinds.
  normalise_to_dtype(column, values);

  // 5. Nullable dtypes keep their dtype or refuse the value.
  if (dtype.is(DTypeKind::BoolNullable) || dtype.is(DTypeKind::Int64Nullable) ||
      dtype.is(DTypeKind::Float64Nullable)) {
    for (Scalar& v : values) {
      if (dtype.is(DTypeKind::Int64Nullable) && v.is(ScalarTag::Float64)) {
        if (auto i = whole_int64(v.as_f64())) v = Scalar::int64(*i);
      }
      if (!dtype_accepts_scalar(dtype, v)) {
        raise_type_error(
            fmt::format("Invalid value '{}' for dtype {}", invalid_value_text(v), types::dtype_name(dtype)));
      }
    }
    try {
      return columnar::column_set_at_positions(column, positions, values);
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }

  // 6. Values the dtype holds are written in place. A categorical value passed step 1.
  bool accepted = true;
  if (!dtype.is(DTypeKind::Categorical)) {
    for (const Scalar& v : values) accepted = accepted && dtype_accepts_scalar(dtype, v);
  }
  if (accepted) {
    try {
      return keep_in_place_flags(columnar::column_set_at_positions(column, positions, values), column);
    } catch (const qv::Error&) {
      // The dtype cannot hold the values after all: rebuilt below.
    }
  }

  // 7. Rebuilt from all the values, as an object column or by inference.
  return rebuild(column, positions, std::move(values));
}

Column coerce_column_for_scalar(const Column& column, const Scalar& scalar) {
  using namespace column_writes_local;
  if (columnar::column_len(column) == 0) return column;
  const std::uint64_t first[] = {0};
  Column trial_base = [&] {
    try {
      columnar::ColumnParts p = columnar::column_take_checked(column, first).into_parts();
      p.narrow_width = column.narrow_width();
      p.utf8_flag = column.utf8_flag() && p.dtype.is(DTypeKind::Utf8);
      if (column.dtype().is(DTypeKind::Categorical) && p.dtype.is(DTypeKind::Categorical)) {
        p.categories = column.categories_ptr();
      }
      return Column(std::move(p));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  const Column trial = write_column_values(trial_base, first, {scalar});
  if (trial.dtype() == column.dtype() && trial.narrow_width() == column.narrow_width()) return column;
  if (trial.dtype().is(DTypeKind::Null) || (trial.dtype().is(DTypeKind::Utf8) && !trial.utf8_flag())) {
    const std::span<const Scalar> values = columnar::column_values(column);
    return columnar::column_object_from_scalars(std::vector<Scalar>(values.begin(), values.end()));
  }
  try {
    return columnar::column_astype(column, trial.dtype());
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

std::optional<Column> widen_int_column_for_floats(const Column& column, nb::handle value,
                                                  std::span<const Scalar> values) {
  if (!PyList_Check(value.ptr()) || !column.dtype().is(DTypeKind::Int64) || column.narrow_width() || values.empty()) {
    return std::nullopt;
  }
  bool any_float = false;
  // A NaN reads as the missing value of the NaN kind; it counts as a float here.
  for (const Scalar& v : values) {
    any_float = any_float || v.is(ScalarTag::Float64) ||
                (v.is(ScalarTag::Null) && v.null_kind() == types::NullKind::NaN);
  }
  if (!any_float) return std::nullopt;
  try {
    return columnar::column_astype(column, DType(DTypeKind::Float64));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

bool dtype_accepts_scalar(const DType& dtype, const Scalar& scalar) {
  const bool missing = scalar.is_missing();
  switch (dtype.kind()) {
    case DTypeKind::Bool: return scalar.is(ScalarTag::Bool);
    case DTypeKind::Int64: return scalar.is(ScalarTag::Int64);
    case DTypeKind::BoolNullable: return missing || scalar.is(ScalarTag::Bool);
    case DTypeKind::Int64Nullable: return missing || scalar.is(ScalarTag::Int64);
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable: return missing || scalar.is(ScalarTag::Float64);
    case DTypeKind::Utf8:
    case DTypeKind::Categorical: return missing || scalar.is(ScalarTag::Utf8);
    case DTypeKind::Timedelta64: return missing || scalar.is(ScalarTag::Timedelta64);
    case DTypeKind::Datetime64: return missing || scalar.is(ScalarTag::Datetime64);
    default: return missing;
  }
}

std::optional<DType> nullable_dtype_for_scalar(const DType& dtype, const Scalar& scalar) {
  const bool nat = (scalar.is(ScalarTag::Timedelta64) && scalar.as_timedelta_ns() == types::kNaT) ||
                   (scalar.is(ScalarTag::Datetime64) && scalar.as_datetime_ns() == types::kNaT) ||
                   (scalar.is(ScalarTag::Period) && scalar.as_period().ordinal == types::kNaT);
  const bool null_or_nat = scalar.is(ScalarTag::Null) || nat;
  switch (dtype.kind()) {
    case DTypeKind::BoolNullable:
      if (scalar.is(ScalarTag::Bool)) return DType(DTypeKind::BoolNullable);
      return std::nullopt;
    case DTypeKind::Int64Nullable:
      if (scalar.is(ScalarTag::Int64) || null_or_nat) return DType(DTypeKind::Int64Nullable);
      if (scalar.is(ScalarTag::Float64)) {
        return std::isnan(scalar.as_f64()) ? DType(DTypeKind::Int64Nullable) : DType(DTypeKind::Float64Nullable);
      }
      return std::nullopt;
    case DTypeKind::Float64Nullable:
      if (scalar.is(ScalarTag::Int64) || scalar.is(ScalarTag::Float64) || null_or_nat) {
        return DType(DTypeKind::Float64Nullable);
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace qv::py
