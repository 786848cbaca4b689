// The column axis of a constructed frame: a MultiIndex from `columns` or tuple keys, the
// positional range, or the label values the columns were named by. Columns are keyed by
// text, so two different labels with one text are refused.
#include <utility>

#include <fmt/format.h>

#include "python/convert/py_str.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/module/objects.h"

namespace qv::py {

using frame::DataFrame;
using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace frame_column_labels_local {

bool given(nb::handle h) { return h.is_valid() && !h.is_none(); }

// The refusal of two labels sharing a text is raised by the engine as a rejection; here it is
// the constructor's NotImplementedError.
template <class F>
DataFrame refusing_shared_texts(F&& f) {
  try {
    return f();
  } catch (const frame::FrameError& e) {
    if (e.kind() == frame::FrameError::Kind::CompatibilityRejected &&
        e.text().ends_with(" is not supported by quorvin yet"))
      raise_not_implemented(e.text());
    throw engine_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

bool default_named(const DataFrame& frame) {
  const std::vector<std::string_view> names = frame::frame_column_names(frame);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] != std::to_string(i)) return false;
  return true;
}

DataFrame with_range(DataFrame frame, std::uint64_t n) {
  return frame::frame_with_column_range(std::move(frame), index::RangeSpan{0, static_cast<std::int64_t>(n), 1});
}

// Every key a tuple (and at least one key): the keys as rows of labels.
std::optional<std::vector<index::RowTuple>> tuple_key_rows(nb::handle data) {
  if (!PyDict_Check(data.ptr()) || PyDict_GET_SIZE(data.ptr()) == 0) return std::nullopt;
  nb::list keys = nb::steal<nb::list>(PyDict_Keys(data.ptr()));
  for (nb::handle k : keys)
    if (!PyTuple_Check(k.ptr())) return std::nullopt;
  std::vector<index::RowTuple> rows;
  rows.reserve(keys.size());
  for (nb::handle k : keys) {
    index::RowTuple row;
    for (nb::handle item : nb::borrow<nb::tuple>(k)) row.push_back(py_to_index_label(item));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool is_range_arg(nb::handle columns) {
  if (Py_TYPE(columns.ptr()) == &PyRange_Type) return true;
  PyRangeIndex* ri = downcast<PyRangeIndex>(columns);
  if (!ri || !ri->borrow_flag.try_shared()) return false;
  ri->borrow_flag.release_shared();
  return true;
}

DataFrame labels_from_columns_arg(DataFrame frame, nb::handle columns, bool is_default_named, std::uint64_t n) {
  if (is_range_arg(columns) && is_default_named) return with_range(std::move(frame), n);
  check_label_texts(labels_for_text_check(columns));
  if (PyList_Check(columns.ptr()) || PyTuple_Check(columns.ptr())) {
    std::vector<IndexLabel> labels = column_labels_from_values(columns);
    return refusing_shared_texts([&] { return frame_with_non_text_column_labels(std::move(frame), labels); });
  }
  nb::object it = nb::steal(PyObject_GetIter(columns.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  return refusing_shared_texts([&] { return frame_with_column_labels_from_iter(std::move(frame), it); });
}

DataFrame labels_from_data(DataFrame frame, nb::handle data, bool is_default_named, std::uint64_t n) {
  if (!given(data) || is_list_of_series(data)) return frame;
  if (PyDict_Check(data.ptr())) {
    nb::list keys = nb::steal<nb::list>(PyDict_Keys(data.ptr()));
    check_label_texts(labels_for_text_check(keys));
    return refusing_shared_texts([&] { return frame_with_column_labels_from_list(std::move(frame), keys); });
  }
  if (PyList_Check(data.ptr()) && PyList_GET_SIZE(data.ptr()) > 0 && PyDict_Check(PyList_GET_ITEM(data.ptr(), 0))) {
    nb::list snapshot = nb::steal<nb::list>(PySequence_List(data.ptr()));
    std::vector<nb::object> key_lists;
    std::vector<IndexLabel> all;
    for (nb::handle record : snapshot) {
      if (!PyDict_Check(record.ptr())) continue;
      nb::list keys = nb::steal<nb::list>(PyDict_Keys(record.ptr()));
      std::vector<IndexLabel> labels = labels_for_text_check(keys);
      all.insert(all.end(), labels.begin(), labels.end());
      key_lists.push_back(std::move(keys));
    }
    check_label_texts(all);
    std::vector<nb::handle> handles(key_lists.begin(), key_lists.end());
    return refusing_shared_texts([&] { return frame_with_column_labels_from_lists(std::move(frame), handles); });
  }
  const bool array_like = PyList_Check(data.ptr()) || PyTuple_Check(data.ptr()) || [&] {
    std::optional<std::string> name = try_type_name(data);
    return name && *name == "ndarray";
  }();
  if (array_like && is_default_named && n > 0) return with_range(std::move(frame), n);
  return frame;
}

}  // namespace frame_column_labels_local
}  // namespace

void check_label_texts(std::span<const IndexLabel> labels) {
  try {
    frame::check_column_label_texts(labels);
  } catch (const frame::FrameError& e) {
    raise_not_implemented(e.text());
  }
}

std::vector<IndexLabel> labels_for_text_check(nb::handle iterable) {
  nb::object it = nb::steal(PyObject_GetIter(iterable.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  std::vector<IndexLabel> labels;
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    if (PyUnicode_Check(item.ptr())) {
      labels.push_back(IndexLabel::utf8(py_str_text(item)));
      continue;
    }
    try {
      labels.push_back(py_to_index_label(item));
    } catch (nb::python_error&) {
      // A value that gives no label takes no part in the check.
    }
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return labels;
}

std::vector<IndexLabel> column_labels_from_values(nb::handle sequence) {
  nb::object fast = nb::steal(PySequence_Fast(sequence.ptr(), "expected a sequence"));
  if (!fast.is_valid()) throw nb::python_error();
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
  std::vector<IndexLabel> labels;
  labels.reserve(static_cast<std::size_t>(n));
  bool all_numeric_or_null = true, any_number = false, any_null = false;
  for (Py_ssize_t i = 0; i < n; ++i) {
    labels.push_back(py_to_index_label(PySequence_Fast_GET_ITEM(fast.ptr(), i)));
    const IndexLabelKind k = labels.back().kind();
    if (k == IndexLabelKind::Int64 || k == IndexLabelKind::Float64) any_number = true;
    else if (k == IndexLabelKind::Null) any_null = true;
    else all_numeric_or_null = false;
  }
  if (!(all_numeric_or_null && any_number && any_null)) return labels;
  for (IndexLabel& l : labels) {
    if (l.is(IndexLabelKind::Int64)) l = IndexLabel::float64(static_cast<double>(l.as_int64()));
    else if (l.is(IndexLabelKind::Null)) l = IndexLabel::null(types::NullKind::NaN);
  }
  return labels;
}

DataFrame frame_relabel_axes(DataFrame frame, index::MultiIndex multiindex) {
  const std::uint64_t n = frame::frame_shape(frame).second;
  const std::uint64_t height = index::multiindex_height(multiindex);
  frame::NameList names;
  names.reserve(height);
  for (std::uint64_t i = 0; i < height; ++i) {
    std::string name;
    for (std::size_t level = 0; level < multiindex.levels.size(); ++level) {
      if (level > 0) name += '_';
      name += types::label_to_string(multiindex.levels[level][i]);
    }
    names.push_back(std::move(name));
  }
  if (height != n) throw length_mismatch_to_pyerr(frame::FrameError::length_mismatch(height, n));
  const bool allows = frame.allows_duplicate_labels;
  try {
    DataFrame out = frame::frame_set_column_names(frame, std::move(names));
    out.column_multiindex = std::move(multiindex);
    out.allows_duplicate_labels = allows;
    return out;
  } catch (const qv::Error& e) {
    throw length_mismatch_to_pyerr(e);
  }
}

DataFrame frame_final_column_labels(DataFrame frame, nb::handle data, nb::handle columns) {
  using namespace frame_column_labels_local;
  const std::uint64_t n = frame::frame_shape(frame).second;
  if (n == 0 && !given(columns)) frame = with_range(std::move(frame), 0);
  if (given(columns) && is_instance_of(columns, ClassId::MultiIndex)) {
    PyMultiIndex* mi = downcast<PyMultiIndex>(columns);
    if (mi->borrow_flag.try_shared()) {
      index::MultiIndex record;
      {
        SharedRef<PyMultiIndex> ref(*mi);
        record = index::multiindex_clone(ref->multi);
      }
      frame = frame_relabel_axes(std::move(frame), std::move(record));
    }
  } else if (!given(columns) && given(data)) {
    if (std::optional<std::vector<index::RowTuple>> rows = tuple_key_rows(data)) {
      index::MultiIndex mi;
      try {
        mi = index::multiindex_from_tuples(std::move(*rows));
      } catch (const qv::Error& e) {
        throw index_error_to_pyerr(e);
      }
      frame = frame_relabel_axes(std::move(frame), std::move(mi));
    }
  }
  if (frame.column_multiindex) return frame;
  const bool is_default_named = default_named(frame);
  if (given(columns)) return labels_from_columns_arg(std::move(frame), columns, is_default_named, n);
  return labels_from_data(std::move(frame), data, is_default_named, n);
}

}  // namespace qv::py
