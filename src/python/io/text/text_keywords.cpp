#include "python/io/text/text_keywords.h"

#include <fmt/format.h>

#include "columnar/gather/gather.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_support_text.h"
#include "python/io/text/display_format.h"
#include "python/io/text/text_helpers.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace text_keywords_local {

// One Python key per column: the label itself, or the name text under a column MultiIndex.
std::vector<nb::object> column_keys(const frame::DataFrame& frame) {
  const auto names = frame::frame_column_names(frame);
  std::vector<nb::object> keys;
  keys.reserve(names.size());
  for (std::string_view name : names) {
    if (frame.column_multiindex)
      keys.push_back(new_str(std::string(name)));
    else
      keys.push_back(label_to_py(frame::frame_column_label(frame, name)));
  }
  return keys;
}

std::uint64_t py_len(nb::handle obj) {
  const Py_ssize_t n = PyObject_Length(obj.ptr());
  if (n < 0) throw nb::python_error();
  return static_cast<std::uint64_t>(n);
}

nb::object py_item(nb::handle obj, std::uint64_t i) {
  nb::object key = nb::steal(PyLong_FromUnsignedLongLong(i));
  nb::object item = nb::steal(PyObject_GetItem(obj.ptr(), key.ptr()));
  if (!item.is_valid()) throw nb::python_error();
  return item;
}

// The dict value under `key`, or null when absent.
nb::object dict_get(nb::handle dict, nb::handle key) {
  PyObject* v = PyDict_GetItemWithError(dict.ptr(), key.ptr());
  if (v == nullptr) {
    if (PyErr_Occurred()) throw nb::python_error();
    return nb::object();
  }
  return nb::borrow(v);
}

bool truth(nb::handle obj) {
  const int t = PyObject_IsTrue(obj.ptr());
  if (t < 0) throw nb::python_error();
  return t != 0;
}

}  // namespace text_keywords_local
}  // namespace

[[noreturn]] void value_error_from_text(std::string_view text) { raise_value_error(text); }

std::uint64_t python_int_width(nb::handle obj) {
  nb::object as_int = nb::steal(PyNumber_Long(obj.ptr()));
  if (!as_int.is_valid()) throw nb::python_error();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  if (overflow != 0) raise_py(PyExc_OverflowError, "Python int too large to convert to C long");
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

TextStyle TextKeywords::style(const frame::DataFrame& frame, std::span<const std::uint64_t> positions,
                              bool leading_blank) const {
  using namespace text_keywords_local;
  const std::uint64_t ncols = frame::frame_shape(frame).second;
  const std::vector<nb::object> keys = column_keys(frame);
  TextStyle st;
  st.justify_code = !justify ? 2 : (*justify == "left" ? 0 : (*justify == "center" ? 1 : 2));
  st.index_names_off = !index_names;
  st.sparsify_off = sparsify.has_value() && !*sparsify;

  if (py_given(header)) {
    const bool is_text = PyUnicode_Check(header.ptr()) || PyBytes_Check(header.ptr());
    if (!is_text && PyObject_HasAttrString(header.ptr(), "__iter__")) {
      std::vector<std::string> aliases = header_texts(header);
      if (aliases.size() != ncols)
        value_error_from_text(fmt::format("Writing {} cols but got {} aliases", ncols, aliases.size()));
      st.header_aliases = std::move(aliases);
    } else {
      st.header_off = !truth(header);
    }
  }

  std::vector<nb::object> slots(ncols);
  if (py_given(formatters)) {
    if (PyDict_Check(formatters.ptr())) {
      for (std::uint64_t c = 0; c < ncols; ++c) {
        nb::object f = dict_get(formatters, keys[c]);
        if (py_given(f)) slots[c] = f;
      }
      nb::object index_fn = dict_get(formatters, new_str("__index__"));
      if (py_given(index_fn) && frame::frame_row_multiindex(frame) == nullptr)
        st.index_texts = index_label_texts_via_callable(positions, frame.index, index_fn);
    } else {
      const std::uint64_t n = py_len(formatters);
      if (n != ncols)
        value_error_from_text(
            fmt::format("Formatters length({}) should match DataFrame number of columns({})", n, ncols));
      for (std::uint64_t c = 0; c < ncols; ++c) {
        nb::object f = py_item(formatters, c);
        if (py_given(f)) slots[c] = f;
      }
    }
  }
  st.has_formatter.resize(ncols);
  for (std::uint64_t c = 0; c < ncols; ++c) st.has_formatter[c] = slots[c].is_valid();

  CellSettings settings;
  settings.na_rep = na_rep;
  settings.decimal = decimal;
  settings.float_format = float_format;
  settings.leading_blank = leading_blank;
  st.column_texts.resize(ncols);
  for (std::uint64_t c = 0; c < ncols; ++c) {
    const columnar::Column* column = frame::frame_column_at(frame, c);
    if (column == nullptr) continue;
    const columnar::Column shown = columnar::column_take(*column, positions);
    st.column_texts[c] = styled_cells(shown, slots[c], settings);
  }

  if (py_given(col_space)) {
    if (PyLong_Check(col_space.ptr()) || PyUnicode_Check(col_space.ptr())) {
      const std::uint64_t w = python_int_width(col_space);
      st.index_width = w;
      st.column_widths.assign(ncols, w);
    } else if (PyDict_Check(col_space.ptr())) {
      nb::object empty = new_str("");
      PyObject *key = nullptr, *value = nullptr;
      Py_ssize_t pos = 0;
      while (PyDict_Next(col_space.ptr(), &pos, &key, &value)) {
        nb::object k = nb::borrow(key);
        if (PyUnicode_Check(key) && PyUnicode_GetLength(key) == 0) continue;
        bool known = false;
        for (const nb::object& ck : keys) {
          const int eq = PyObject_RichCompareBool(key, ck.ptr(), Py_EQ);
          if (eq < 0) throw nb::python_error();
          if (eq) {
            known = true;
            break;
          }
        }
        if (!known)
          value_error_from_text(fmt::format("Col_space is defined for an unknown column: {}", py_str_text(k)));
      }
      if (nb::object iw = dict_get(col_space, empty); iw.is_valid()) st.index_width = python_int_width(iw);
      st.column_widths.resize(ncols);
      for (std::uint64_t c = 0; c < ncols; ++c) {
        nb::object w = dict_get(col_space, keys[c]);
        st.column_widths[c] = w.is_valid() ? python_int_width(w) : 0;
      }
    } else {
      const std::uint64_t n = py_len(col_space);
      if (n != ncols)
        value_error_from_text(
            fmt::format("Col_space length({}) should match DataFrame number of columns({})", n, ncols));
      st.column_widths.resize(ncols);
      for (std::uint64_t c = 0; c < ncols; ++c) st.column_widths[c] = python_int_width(py_item(col_space, c));
    }
  }
  return st;
}

std::vector<std::string> column_names_argument(nb::handle columns) {
  if (PyUnicode_Check(columns.ptr())) raise_type_error("Can't extract `str` to `Vec`");
  nb::object seq = nb::steal(PySequence_Fast(columns.ptr(), "argument 'columns': expected a sequence"));
  if (!seq.is_valid()) throw nb::python_error();
  std::vector<std::string> names;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(seq.ptr(), i);
    if (!PyUnicode_Check(item)) {
      const std::optional<std::string> name = try_type_name(item);
      raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", name ? *name : "object"));
    }
    names.push_back(py_str_text(item));
  }
  return names;
}

frame::DataFrame apply_columns_argument(const frame::DataFrame& frame, nb::handle columns) {
  if (!py_given(columns)) return frame::frame_clone(frame);
  const std::vector<std::string> names = column_names_argument(columns);
  try {
    return frame::select_columns(frame, names);
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

}  // namespace qv::py
