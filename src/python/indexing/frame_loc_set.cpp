#include "python/indexing/frame_loc_set.h"

#include <Python.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/model/set_columns.h"
#include "index/index.h"
#include "index/index_meta.h"
#include "python/convert/to_column.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_write.h"
#include "python/indexing/column_writes.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/frame_loc.h"
#include "python/indexing/frame_setitem.h"
#include "python/indexing/hier_keys.h"
#include "python/indexing/iloc_keys.h"
#include "python/indexing/indexing_keys.h"
#include "python/indexing/row_set_keys.h"
#include "python/indexing/series_setitem.h"
#include "python/module/objects.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace frame_loc_set_local {

Scalar nan_scalar() { return Scalar::null(types::NullKind::NaN); }

std::span<const IndexLabel> row_labels_of(const DataFrame& frame) { return index::index_values_slice(frame.index); }

std::vector<std::string> all_column_names(const DataFrame& frame) {
  std::vector<std::string> out;
  for (std::string_view n : frame::frame_column_names(frame)) out.emplace_back(n);
  return out;
}

// ---- splitting the key ----

struct SplitKey {
  nb::object row_key;
  std::vector<std::string> names;
  bool tuple = false;
};

std::vector<std::string> names_of_positions(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  std::vector<std::string> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    std::optional<std::string> name = frame::column_name_at(frame, p);
    if (!name) raise_index_error(fmt::format("column position {} is out of range", p));
    out.push_back(std::move(*name));
  }
  return out;
}

std::vector<std::string> column_key_names(const DataFrame& frame, nb::handle column_key) {
  if (frame.column_multiindex) {
    if (std::optional<std::vector<std::uint64_t>> positions = match_column_tuple_key(frame, column_key)) {
      if (!positions->empty()) return names_of_positions(frame, *positions);
    }
  }
  nb::object key = normalize_column_key(frame, column_key);
  if (PyUnicode_Check(key.ptr())) return {nb::cast<std::string>(key)};
  // Labels that are not texts (0, 2.5, a timestamp) name the columns stored under their text.
  if (std::optional<std::vector<std::string>> texts = key_label_list(frame, key)) return std::move(*texts);
  if (std::optional<std::vector<std::string>> names = resolve_column_key_list(frame, key)) return std::move(*names);
  return {};
}

SplitKey split_key(const DataFrame& frame, nb::handle key) {
  SplitKey out;
  if (!PyTuple_Check(key.ptr())) {
    out.row_key = nb::borrow(key);
    out.names = all_column_names(frame);
    return out;
  }
  if (PyTuple_GET_SIZE(key.ptr()) != 2) raise_index_error("Too many indexers; DataFrame loc takes at most 2");
  out.tuple = true;
  out.row_key = nb::borrow(PyTuple_GET_ITEM(key.ptr(), 0));
  out.names = column_key_names(frame, PyTuple_GET_ITEM(key.ptr(), 1));
  return out;
}

bool is_full_slice(nb::handle key) {
  if (!PySlice_Check(key.ptr())) return false;
  const auto* s = reinterpret_cast<PySliceObject*>(key.ptr());
  return s->start == Py_None && s->stop == Py_None && s->step == Py_None;
}

// ---- enlargement ----

bool is_number_or_missing(const Scalar& s) {
  return s.tag() == ScalarTag::Int64 || s.tag() == ScalarTag::Float64 || s.is_missing();
}

// The list items as they are, except that integers mixed with floats or missing values
// become floats (a row of one numeric dtype).
std::vector<Scalar> list_row_values(nb::handle value) {
  std::vector<Scalar> items = py_iter_to_scalars(value);
  bool numeric = true;
  bool some_float = false;
  bool some_present = false;
  for (const Scalar& s : items) {
    numeric = numeric && is_number_or_missing(s);
    some_float = some_float || s.tag() == ScalarTag::Float64 || s.is_missing();
    some_present = some_present || !s.is_missing();
  }
  if (numeric && some_float && some_present) {
    for (Scalar& s : items) {
      if (s.tag() == ScalarTag::Int64) s = Scalar::float64(static_cast<double>(s.as_int64()));
    }
  }
  return items;
}

// One value per column name.
std::vector<Scalar> new_row_values(const DataFrame& frame, std::span<const std::string> names, nb::handle value) {
  std::vector<Scalar> out;
  if (PySeries* series = downcast<PySeries>(value)) {
    // Matched on each column's typed label, so the labels 0 and 1 meet the columns 0 and 1.
    const SeriesLabelValues map = [&] {
      SharedRef<PySeries> ref = borrow_shared(*series, nb::borrow(value));
      return series_label_values(ref->value);
    }();
    out.reserve(names.size());
    for (const std::string& name : names) out.push_back(series_value_for_column_label(map, frame, name));
  } else if (std::optional<Column> column = py_to_engine_column(value)) {
    const std::span<const Scalar> values = columnar::column_values(*column);
    out.assign(values.begin(), values.end());
  } else if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
    out = list_row_values(value);
  } else {
    out.assign(names.size(), py_to_engine_scalar(value));
  }
  if (out.size() != names.size()) raise_value_error("cannot set a row with mismatched columns");
  return out;
}

bool is_nullable(const types::DType& dtype) {
  return dtype.is(DTypeKind::BoolNullable) || dtype.is(DTypeKind::Int64Nullable) ||
         dtype.is(DTypeKind::Float64Nullable);
}

Column column_or_value_error(auto&& build) {
  try {
    return build();
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// An existing column (or, for `existing` null, a new one) grown by one row holding `cell`.
Column grown_column(const Column* existing, std::uint64_t rows, const Scalar& cell, bool tuple_key) {
  if (existing != nullptr && is_nullable(existing->dtype())) {
    const std::span<const Scalar> own = columnar::column_values(*existing);
    if (!tuple_key && !cell.is_missing()) {
      if (std::optional<types::DType> dtype = nullable_dtype_for_scalar(existing->dtype(), cell)) {
        std::vector<Scalar> values(own.begin(), own.end());
        values.push_back(cell);
        return column_or_value_error([&] { return columnar::column_new(*dtype, std::move(values)); });
      }
    } else {
      std::vector<Scalar> values(own.begin(), own.end());
      values.push_back(Scalar::null());
      Column grown = column_or_value_error([&] { return columnar::column_new(existing->dtype(), std::move(values)); });
      if (cell.is_missing()) return grown;
      const std::uint64_t last = rows;
      return write_column_values(grown, std::span<const std::uint64_t>(&last, 1), std::vector<Scalar>{cell});
    }
  }
  std::vector<Scalar> values;
  values.reserve(rows + 1);
  if (existing != nullptr) {
    const std::span<const Scalar> own = columnar::column_values(*existing);
    values.assign(own.begin(), own.end());
  } else {
    values.assign(rows, nan_scalar());
  }
  values.push_back(cell);
  const bool is_new = existing == nullptr;
  if (tuple_key && (is_new || existing->dtype().is(DTypeKind::Int64))) {
    for (Scalar& s : values) {
      if (s.tag() == ScalarTag::Int64) s = Scalar::float64(static_cast<double>(s.as_int64()));
    }
  } else if (!tuple_key && !is_new && existing->dtype().is(DTypeKind::Bool) &&
             (cell.tag() == ScalarTag::Int64 || cell.tag() == ScalarTag::Float64)) {
    const bool to_float = cell.tag() == ScalarTag::Float64;
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
      if (values[i].tag() != ScalarTag::Bool) continue;
      const int bit = values[i].as_bool() ? 1 : 0;
      values[i] = to_float ? Scalar::float64(bit) : Scalar::int64(bit);
    }
  }
  return column_or_value_error(
      [&] { return columnar::column_from_scalars(normalize_missing_scalars(std::move(values))); });
}

DataFrame enlarge(const DataFrame& frame, const IndexLabel& label, std::span<const std::string> names,
                  nb::handle value, bool tuple_key) {
  const std::vector<Scalar> cells = new_row_values(frame, names, value);
  const std::uint64_t rows = frame::frame_row_count(frame);
  // The first value given for a name wins.
  auto cell_for = [&](std::string_view name) -> std::optional<Scalar> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return cells[i];
    }
    return std::nullopt;
  };

  const std::span<const IndexLabel> old_labels = row_labels_of(frame);
  index::LabelVec labels(old_labels.begin(), old_labels.end());
  labels.push_back(label);
  index::Index new_index = index::index_new(std::move(labels));
  new_index.set_name(frame.index.name());

  // Existing columns by position, so namesakes and typed column labels survive.
  const std::uint64_t width = frame::column_labels_len(frame.columns);
  frame::NameList kept_names;
  std::vector<Column> kept;
  kept_names.reserve(width);
  kept.reserve(width);
  for (std::uint64_t p = 0; p < width; ++p) {
    std::optional<std::string> name = frame::column_name_at(frame, p);
    const Column* column = frame::frame_column_at(frame, p);
    QV_CHECK(name && column != nullptr && (tuple_key || p < cells.size()), "column in bounds");
    // A whole-row key names every column in order: pair by position, so that namesake
    // columns each keep their own value.
    const Scalar cell = tuple_key ? cell_for(*name).value_or(nan_scalar()) : cells[p];
    kept.push_back(grown_column(column, rows, cell, tuple_key));
    kept_names.push_back(std::move(*name));
  }
  DataFrame out = with_engine_errors([&] {
    frame::EagerParts parts = frame::column_store_from_iter(kept_names, std::move(kept));
    return frame::frame_from_store_with_labels(std::move(new_index), std::nullopt, frame::ColumnStore{std::move(parts)},
                                               frame::column_labels_clone(frame.columns), frame.column_multiindex);
  });
  std::vector<std::string_view> added;
  for (const std::string& name : names) {
    if (frame::frame_column(frame, name) != nullptr) continue;
    bool seen = false;
    for (std::string_view a : added) seen = seen || a == name;
    if (seen) continue;
    added.push_back(name);
    Column column = grown_column(nullptr, rows, *cell_for(name), tuple_key);
    out = with_engine_errors([&] { return frame::frame_set_column(out, name, std::move(column)); });
  }
  return out;
}

// ---- the boolean-mask fast path ----

struct PlainNumber {
  bool is_int = false;
  std::int64_t i = 0;
  double f = 0.0;
};

std::optional<PlainNumber> plain_number(nb::handle value) {
  PyObject* v = value.ptr();
  if (PyLong_CheckExact(v)) {
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow != 0 || (x == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return std::nullopt;
    }
    return PlainNumber{true, static_cast<std::int64_t>(x), static_cast<double>(x)};
  }
  if (PyFloat_CheckExact(v)) {
    const double x = PyFloat_AS_DOUBLE(v);
    if (std::isnan(x)) return std::nullopt;
    return PlainNumber{false, 0, x};
  }
  return std::nullopt;
}

template <class T>
std::vector<T> with_masked(std::span<const T> src, std::span<const std::uint8_t> mask, T v) {
  std::vector<T> out(src.begin(), src.end());
  const std::size_t n = std::min(src.size(), mask.size());
  T* o = out.data();
  const std::uint8_t* m = mask.data();
  for (std::size_t i = 0; i < n; ++i) o[i] = m[i] != 0 ? v : o[i];
  return out;
}

// A plain number written under a boolean Series over the very same rows, straight on the
// dense buffers; none when some column or the mask does not qualify.
std::optional<DataFrame> masked_number_write(const DataFrame& frame, nb::handle row_key,
                                             std::span<const std::string> names, nb::handle value) {
  const std::optional<PlainNumber> number = plain_number(value);
  if (!number || names.empty()) return std::nullopt;
  std::optional<SharedRef<PySeries>> mask = try_borrow_shared<PySeries>(row_key);
  if (!mask) return std::nullopt;
  const std::optional<std::span<const std::uint8_t>> bits = columnar::column_bool_slice((*mask)->value.values);
  if (!bits || !index::index_equals((*mask)->value.index, frame.index)) return std::nullopt;
  std::vector<const Column*> columns;
  columns.reserve(names.size());
  for (const std::string& name : names) {
    const Column* c = frame::frame_column(frame, name);
    // A name several columns bear would have them all replaced by the first one's data.
    if (c == nullptr || c->narrow_width() || column_name_is_duplicated(name, frame)) return std::nullopt;
    const bool ok = number->is_int ? columnar::column_f64_slice(*c) || columnar::column_i64_slice(*c)
                                   : columnar::column_f64_slice(*c).has_value();
    if (!ok) return std::nullopt;
    columns.push_back(c);
  }
  DataFrame out = frame::frame_clone(frame);
  for (std::size_t j = 0; j < names.size(); ++j) {
    Column built = [&] {
      if (auto f64 = columnar::column_f64_slice(*columns[j])) {
        return columnar::column_from_f64_vec_nan_scan(with_masked(*f64, *bits, number->f));
      }
      return columnar::column_from_i64_vec(with_masked(*columnar::column_i64_slice(*columns[j]), *bits, number->i));
    }();
    out = with_engine_errors([&] { return frame::frame_set_column(out, names[j], std::move(built)); });
  }
  return out;
}

// ---- the whole assignment ----

DataFrame loc_set_body(const DataFrame& frame, nb::handle key, nb::handle value) {
  // A whole key naming rows of a row MultiIndex writes every column of them.
  if (frame.row_multiindex) {
    if (std::optional<std::vector<std::uint64_t>> rows = multiindex_key_rows(*frame.row_multiindex, key, false)) {
      const std::vector<std::string> names = all_column_names(frame);
      return assign_frame_cells(frame, *rows, names, value);
    }
  }
  SplitKey split = split_key(frame, key);
  const DataFrame* work = &frame;
  std::optional<DataFrame> widened;
  if (is_full_slice(split.row_key) && !split.names.empty()) {
    std::vector<std::string> existing;
    bool any_missing = false;
    for (const std::string& name : split.names) {
      if (frame::frame_column(frame, name) != nullptr) {
        existing.push_back(name);
      } else {
        any_missing = true;
      }
    }
    if (any_missing) {
      // New columns are made whole, as df[name] = value makes them.
      widened = frame::frame_clone(frame);
      for (const std::string& name : split.names) {
        if (frame::frame_column(frame, name) == nullptr && frame::frame_column(*widened, name) == nullptr) {
          py_set_frame_column(*widened, name, value);
        }
      }
      if (existing.empty()) return std::move(*widened);
      work = &*widened;
      split.names = std::move(existing);
    }
  }
  const DataFrame& f = *work;
  if (f.row_multiindex && split.tuple) {
    if (std::optional<std::vector<std::uint64_t>> rows = multiindex_key_rows(*f.row_multiindex, split.row_key, true)) {
      return assign_frame_cells(f, *rows, split.names, value);
    }
  }
  if (is_scalar_key(split.row_key)) {
    if (std::optional<IndexLabel> label = new_row_label(row_labels_of(f), split.row_key)) {
      return enlarge(f, *label, split.names, value, split.tuple);
    }
  }
  if (std::optional<DataFrame> fast = masked_number_write(f, split.row_key, split.names, value)) {
    return std::move(*fast);
  }
  const std::vector<std::uint64_t> rows = row_positions_for_set(row_labels_of(f), f, split.row_key);
  return assign_frame_cells(f, rows, split.names, value);
}

// Clone the owner's current frame, compute, then store into the owner and the indexer.
template <class Indexer>
void store_through(nb::handle self, nb::handle key, nb::handle value, bool resolve_callables) {
  // The old snapshot is dropped after the borrow ends: dropping it may release Python objects.
  std::optional<DataFrame> previous;
  ExclusiveRef<Indexer> me = borrow_exclusive(*nb::inst_ptr<Indexer>(self), nb::borrow(self));
  const nb::object owner = me->owner;
  nb::object k = resolve_callables ? resolve_callable_key(owner, key) : nb::borrow(key);
  k = coerce_loc_key(me->value.index, k, false);
  DataFrame result = loc_set(frame_copy_for_write(owner), k, value);
  DataFrame snapshot = frame::frame_clone(result);
  swap_in_frame(owner, std::move(result));
  previous.emplace(std::exchange(me->value, std::move(snapshot)));
}

}  // namespace frame_loc_set_local
}  // namespace

void frame_loc_setitem(nb::handle self, nb::handle key, nb::handle value) {
  frame_loc_set_local::store_through<PyDataFrameLoc>(self, key, value, true);
}

void frame_at_setitem(nb::handle self, nb::handle key, nb::handle value) {
  if (!PyTuple_Check(key.ptr()) || PyTuple_GET_SIZE(key.ptr()) != 2) {
    raise_type_error("DataFrame.at takes a (row, column) pair");
  }
  frame_loc_set_local::store_through<PyDataFrameAt>(self, key, value, false);
}

DataFrame loc_set(const DataFrame& frame, nb::handle key, nb::handle value) {
  DataFrame out = frame_loc_set_local::loc_set_body(frame, key, value);
  return frame::inherit_frame_metadata(std::move(out), frame);
}

}  // namespace qv::py
