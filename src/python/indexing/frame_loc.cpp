#include "python/indexing/frame_loc.h"

#include <Python.h>

#include <limits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "frame/model/series.h"
#include "frame/model/series_utils.h"
#include "frame/select/column_store_access.h"
#include "frame/select/column_take.h"
#include "frame/select/cross_sections.h"
#include "frame/select/series_select.h"
#include "python/convert/to_column.h"
#include "python/convert/to_python.h"
#include "python/errors/layer_errors.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_numpy_members.h"
#include "python/indexing/cell_values.h"
#include "python/indexing/column_scalar.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/frame_getitem.h"
#include "python/indexing/hier_select.h"
#include "python/indexing/indexing_keys.h"
#include "python/indexing/iloc_keys.h"
#include "python/indexing/row_label_keys.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_loc_local {

using frame::DataFrame;
using frame::Series;
using types::IndexLabel;

[[noreturn]] void raise_key_error_of(nb::handle arg) {
  PyErr_SetObject(PyExc_KeyError, arg.ptr());
  throw nb::python_error();
}

[[noreturn]] void raise_key_error_text(std::string_view text) {
  raise_key_error_of(nb::str(text.data(), text.size()));
}

nb::object steal_or_throw(PyObject* p) {
  if (p == nullptr) throw nb::python_error();
  return nb::steal(p);
}

// A sequence of str items (a str itself never reaches here).
std::vector<std::string> text_sequence(nb::handle key) {
  nb::object seq = steal_or_throw(PySequence_Fast(key.ptr(), "column key must be a str or a sequence of str"));
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
  PyObject** items = PySequence_Fast_ITEMS(seq.ptr());
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (!PyUnicode_Check(items[i])) {
      raise_type_error(fmt::format("column names must be str, not '{}'", Py_TYPE(items[i])->tp_name));
    }
    out.emplace_back(str_utf8_view(items[i]));
  }
  return out;
}

// The column labels the names stand for, so a row Series indexed by them can be narrowed.
std::vector<IndexLabel> column_labels_of(const DataFrame& f, std::span<const std::string> names) {
  std::vector<IndexLabel> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(frame::frame_column_label(f, n));
  return out;
}

Series row_by_label(const DataFrame& f, const IndexLabel& label) {
  Series row = [&] {
    try {
      return frame::frame_row_at_label(f, label);
    } catch (const qv::Error& e) {
      throw frame_error_to_key_error(e);
    }
  }();
  return row_series_common_dtype(f, std::move(row));
}

Series narrow_row(const Series& row, std::span<const IndexLabel> labels) {
  try {
    return frame::series_loc_labels(row, labels);
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

DataFrame select_columns_or_key_error(const DataFrame& f, std::span<const std::string> names) {
  try {
    return frame::select_columns(f, names);
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

// The named column over the frame's rows, as a Series named by the column's label.
Series column_series(const DataFrame& f, std::string_view name) {
  const columnar::Column* col = frame::frame_column(f, name);
  if (col == nullptr) raise_key_error_text(name);
  return frame::series_new(frame::column_label_name(f, name), frame::frame_row_index(f), columnar::column_clone(*col));
}

std::int64_t slice_step_of(nb::handle slice) {
  nb::object step = steal_or_throw(PyObject_GetAttrString(slice.ptr(), "step"));
  if (step.is_none()) return 1;
  nb::object as_int = steal_or_throw(PyNumber_Index(step.ptr()));
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (overflow != 0) raise_overflow_error("slice step does not fit in a 64-bit integer");
  if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  if (v == 0) raise_value_error("slice step cannot be zero");
  return v;
}

std::vector<std::string> column_label_slice(const DataFrame& f, nb::handle slice) {
  const std::vector<std::string_view> names = frame::frame_column_names(f);
  const std::int64_t step = slice_step_of(slice);
  nb::object lower;
  nb::object upper;
  if (step > 0) {
    lower = steal_or_throw(PyObject_GetAttrString(slice.ptr(), "start"));
    upper = steal_or_throw(PyObject_GetAttrString(slice.ptr(), "stop"));
  } else {
    lower = steal_or_throw(PyObject_GetAttrString(slice.ptr(), "stop"));
    upper = steal_or_throw(PyObject_GetAttrString(slice.ptr(), "start"));
  }
  auto bound_text = [](nb::handle b) -> std::string_view {
    if (!PyUnicode_Check(b.ptr())) {
      raise_type_error(fmt::format("column slice bounds must be str or None, not '{}'", Py_TYPE(b.ptr())->tp_name));
    }
    return str_utf8_view(b);
  };
  const std::uint64_t lo = lower.is_none() ? 0 : find_column_name(names, bound_text(lower), true);
  const std::uint64_t hi = upper.is_none() ? names.size() : find_column_name(names, bound_text(upper), false) + 1;
  std::vector<std::string> out;
  if (hi <= lo) return out;
  const std::uint64_t span = hi - lo;
  // |step| of the most negative value still fits once widened.
  const std::uint64_t abs_step =
      step > 0 ? static_cast<std::uint64_t>(step) : static_cast<std::uint64_t>(-(step + 1)) + 1;
  const std::uint64_t count = (span + abs_step - 1) / abs_step;
  out.reserve(count);
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t p = step > 0 ? k * abs_step : span - 1 - k * abs_step;
    out.emplace_back(names[lo + p]);
  }
  return out;
}

nb::object answer_of_hier_series(const DataFrame& f, const Series& s, nb::handle c) {
  if (PyUnicode_Check(c.ptr())) {
    const std::string_view t = str_utf8_view(c);
    const IndexLabel label = types::label_from_str(t);
    Series picked = [&] {
      try {
        return frame::series_loc_labels(s, std::span<const IndexLabel>(&label, 1));
      } catch (const qv::Error&) {
        raise_key_error_of(c);
      }
    }();
    if (columnar::column_len(picked.values) == 0) raise_key_error_of(c);
    std::optional<types::Scalar> v = columnar::column_scalar_at(picked.values, 0);
    return cell_to_py_by_column_name(f, t, v ? *v : types::Scalar());
  }
  std::vector<IndexLabel> labels;
  for (std::string& t : text_sequence(c)) labels.push_back(IndexLabel::utf8(std::move(t)));
  return new_series_object(narrow_row(s, labels));
}

nb::object answer_of_hier_frame(const DataFrame& d, nb::handle c) {
  if (PyUnicode_Check(c.ptr())) {
    const std::string_view t = str_utf8_view(c);
    if (frame::frame_column(d, t) == nullptr) raise_key_error_of(c);
    try {
      return new_series_object(column_series(d, t));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  const std::optional<std::vector<std::string>> names = resolve_column_key_list(d, c);
  return new_dataframe_object(select_columns_or_key_error(d, *names));
}

// Columns first under a column MultiIndex, then the row key through loc of the narrower frame.
nb::object column_multiindex_pair(const DataFrame& f, nb::handle r, nb::handle c) {
  nb::object narrowed;
  if (std::optional<std::vector<std::uint64_t>> positions = match_column_tuple_key(f, c)) {
    if (positions->empty()) raise_key_error_of(c);
    try {
      narrowed = new_dataframe_object(frame::frame_take_columns(f, *positions));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  } else {
    narrowed = py_frame_getitem(f, c);
  }
  return steal_or_throw(PyObject_GetItem(narrowed.attr("loc").ptr(), r.ptr()));
}

// Column labels that are not texts (1, 2.5, a timestamp) become the texts the columns are
// stored under: one key a str, a list of them a list of str. Other keys as normalised.
nb::object column_key_as_texts(const DataFrame& f, nb::handle key) {
  if (std::optional<std::vector<std::string>> texts = key_label_list(f, key)) {
    if (!PyList_Check(key.ptr()) && !texts->empty()) return nb::str(texts->front().data(), texts->front().size());
    if (PyList_Check(key.ptr())) {
      nb::list out;
      for (const std::string& t : *texts) out.append(nb::str(t.data(), t.size()));
      return out;
    }
  }
  return normalize_column_key(f, key);
}

nb::object flat_pair(const DataFrame& frame, nb::handle r, nb::handle c_key) {
  // A boolean Series row mask with a few unique text columns filters only those columns.
  const DataFrame* f = &frame;
  std::optional<DataFrame> preselected;
  if (is_bool_series(r)) {
    std::optional<std::vector<std::string>> pre;
    if (PyUnicode_Check(c_key.ptr())) {
      const std::string_view t = str_utf8_view(c_key);
      if (column_is_unique_text(frame, t)) pre = std::vector<std::string>{std::string(t)};
    } else if (PyList_Check(c_key.ptr())) {
      bool all_texts = true;
      std::vector<std::string> names;
      const Py_ssize_t n = PyList_GET_SIZE(c_key.ptr());
      for (Py_ssize_t i = 0; i < n && all_texts; ++i) {
        PyObject* item = PyList_GET_ITEM(c_key.ptr(), i);
        if (!PyUnicode_Check(item)) {
          all_texts = false;
        } else {
          names.emplace_back(str_utf8_view(item));
        }
      }
      if (all_texts) pre = unique_text_column_list(std::move(names), frame);
    }
    if (pre) {
      preselected.emplace(select_columns_or_key_error(frame, *pre));
      f = &*preselected;
    }
  }

  const RowSelection rows = select_rows_by_key(*f, r);
  const nb::object c = column_key_as_texts(*f, c_key);
  const std::optional<std::vector<std::string>> names = resolve_column_key_list(*f, c);

  if (const IndexLabel* label = std::get_if<IndexLabel>(&rows)) {
    if (!names) {
      const std::string_view t = str_utf8_view(c);
      if (!column_name_is_duplicated(t, *f)) {
        types::Scalar v;
        try {
          v = frame::frame_at(*f, *label, t);
        } catch (const qv::Error& e) {
          throw frame_error_to_key_error(e);
        }
        return cell_to_py_by_column_name(*f, t, v);
      }
      const Series row = row_by_label(*f, *label);
      const IndexLabel col_label = frame::frame_column_label(*f, t);
      return new_series_object(narrow_row(row, std::span<const IndexLabel>(&col_label, 1)));
    }
    const Series row = row_by_label(*f, *label);
    return new_series_object(narrow_row(row, column_labels_of(*f, *names)));
  }

  const DataFrame& d = std::get<DataFrame>(rows);
  if (!names) {
    const std::string_view t = str_utf8_view(c);
    if (column_name_is_duplicated(t, d)) {
      const std::string one(t);
      return new_dataframe_object(select_columns_or_key_error(d, std::span<const std::string>(&one, 1)));
    }
    if (frame::frame_column(d, t) == nullptr) raise_key_error_of(c);
    try {
      return new_series_object(column_series(d, t));
    } catch (const qv::Error& e) {
      throw frame_error_as_value_error(e);
    }
  }
  return new_dataframe_object(select_columns_or_key_error(d, *names));
}

nb::object pair_key(const DataFrame& f, nb::handle r, nb::handle c) {
  std::optional<FrameLocResult> hier = frame_multiindex_loc(f, r, true);
  if (hier) {
    if (const Series* s = std::get_if<Series>(&*hier)) return answer_of_hier_series(f, *s, c);
    return answer_of_hier_frame(std::get<DataFrame>(*hier), c);
  }
  if (f.column_multiindex) return column_multiindex_pair(f, r, c);
  return flat_pair(f, r, c);
}

nb::object rows_key(const DataFrame& f, nb::handle key) {
  RowSelection rows = select_rows_by_key(f, key);
  if (DataFrame* d = std::get_if<DataFrame>(&rows)) return new_dataframe_object(std::move(*d));
  return new_series_object(row_by_label(f, std::get<IndexLabel>(rows)));
}

}  // namespace frame_loc_local
}  // namespace

nb::object coerce_loc_key(const index::Index& row_index, nb::handle key, bool unmatched_is_error) {
  if (PyTuple_Check(key.ptr()) && PyTuple_GET_SIZE(key.ptr()) == 2) {
    nb::handle first = PyTuple_GET_ITEM(key.ptr(), 0);
    nb::object coerced = coerce_series_key(row_index, first, unmatched_is_error);
    if (coerced.is(first)) return nb::borrow(key);
    return nb::make_tuple(coerced, nb::handle(PyTuple_GET_ITEM(key.ptr(), 1)));
  }
  return coerce_series_key(row_index, key, unmatched_is_error);
}

std::optional<std::vector<std::string>> resolve_column_key_list(const frame::DataFrame& frame, nb::handle key) {
  using namespace frame_loc_local;
  if (PyUnicode_Check(key.ptr())) return std::nullopt;
  if (PySlice_Check(key.ptr())) return column_label_slice(frame, key);
  if (std::optional<std::vector<std::uint8_t>> mask = extract_bool_mask(key)) {
    const std::vector<std::string_view> names = frame::frame_column_names(frame);
    if (mask->size() != names.size()) {
      raise_index_error(fmt::format("Boolean index has wrong length: {} instead of {}", mask->size(), names.size()));
    }
    std::vector<std::string> out;
    for (std::size_t j = 0; j < names.size(); ++j) {
      if ((*mask)[j]) out.emplace_back(names[j]);
    }
    return out;
  }
  return text_sequence(key);
}

std::uint64_t find_column_name(std::span<const std::string_view> names, std::string_view name, bool forward) {
  if (forward) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
  } else {
    for (std::size_t i = names.size(); i-- > 0;) {
      if (names[i] == name) return i;
    }
  }
  frame_loc_local::raise_key_error_text(name);
}

nb::object cell_to_py_by_column_name(const frame::DataFrame& frame, std::string_view name,
                                     const types::Scalar& value) {
  if (const columnar::Column* col = frame::frame_column(frame, name)) return column_scalar_to_py(*col, value);
  return engine_scalar_to_py(value);
}

bool column_is_unique_text(const frame::DataFrame& frame, std::string_view name) {
  if (frame.column_multiindex) return false;
  if (frame::column_name_count(frame, name) != 1) return false;
  return frame::frame_column_label(frame, name).is(types::IndexLabelKind::Utf8);
}

std::optional<std::vector<std::string>> unique_text_column_list(std::optional<std::vector<std::string>> names,
                                                                const frame::DataFrame& frame) {
  if (!names || names->empty() || frame.column_multiindex) return std::nullopt;
  for (std::size_t i = 0; i < names->size(); ++i) {
    if (!column_is_unique_text(frame, (*names)[i])) return std::nullopt;
    for (std::size_t j = 0; j < i; ++j) {
      if ((*names)[j] == (*names)[i]) return std::nullopt;
    }
  }
  return names;
}

bool column_name_is_duplicated(std::string_view name, const frame::DataFrame& frame) {
  return frame::column_name_count(frame, name) > 1;
}

bool is_bool_series(nb::handle key) {
  auto held = try_borrow_shared<PySeries>(key);
  if (!held) return false;
  const types::DType d = frame::series_dtype((*held)->value);
  return d.is(types::DTypeKind::Bool) || d.is(types::DTypeKind::BoolNullable);
}

nb::python_error missing_columns_error(nb::handle key) {
  std::string shown;
  if (PyObject* r = PyObject_Repr(key.ptr())) {
    nb::object repr = nb::steal(r);
    Py_ssize_t n = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(repr.ptr(), &n)) {
      shown.assign(data, static_cast<std::size_t>(n));
    } else {
      PyErr_Clear();
    }
  } else {
    PyErr_Clear();
  }
  const std::string message = fmt::format("\"None of [{}] are in the [columns]\"", shown);
  PyErr_SetObject(PyExc_KeyError, nb::str(message.data(), message.size()).ptr());
  return nb::python_error();
}

bool list_has_non_bool(nb::handle list) {
  nb::object seq = frame_loc_local::steal_or_throw(PySequence_Fast(list.ptr(), "expected a list"));
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
  PyObject** items = PySequence_Fast_ITEMS(seq.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (Py_TYPE(items[i]) != &PyBool_Type) return true;
  }
  return false;
}

nb::object frame_loc_getitem(const frame::DataFrame& frame, nb::handle owner, nb::handle key) {
  using namespace frame_loc_local;
  nb::object k = resolve_callable_key(owner, key);
  k = coerce_loc_key(frame.index, k, true);
  if (std::optional<FrameLocResult> hier = frame_multiindex_loc(frame, k, false)) {
    if (Series* s = std::get_if<Series>(&*hier)) return new_series_object(std::move(*s));
    return new_dataframe_object(std::move(std::get<DataFrame>(*hier)));
  }
  if (!PyTuple_Check(k.ptr())) return rows_key(frame, k);
  if (PyTuple_GET_SIZE(k.ptr()) == 2) return pair_key(frame, PyTuple_GET_ITEM(k.ptr(), 0), PyTuple_GET_ITEM(k.ptr(), 1));
  raise_index_error("Too many indexers; DataFrame loc takes at most 2");
}

}  // namespace qv::py
