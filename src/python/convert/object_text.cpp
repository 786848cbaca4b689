#include "python/convert/object_text.h"

#include <cstdint>
#include <vector>

namespace qv::py {

namespace {

constexpr Py_ssize_t kMaxItems = 100;
constexpr int kMaxDepth = 3;

bool str_text_into(PyObject* obj, std::string& out) {
  nb::object s = nb::steal(PyObject_Str(obj));
  return s.is_valid() && utf8_of_str(s, out);
}

// 1 when the attribute exists, 0 when it is absent, -1 with the error set when the lookup
// failed otherwise.
int attr_presence(PyObject* obj, const char* name) {
  PyObject* attr = PyObject_GetAttrString(obj, name);
  if (attr != nullptr) {
    Py_DECREF(attr);
    return 1;
  }
  if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
    PyErr_Clear();
    return 0;
  }
  return -1;
}

bool render(PyObject* obj, int depth, bool quote, bool escape, std::string& out);

bool render_plain(PyObject* obj, bool quote, bool escape, std::string& out) {
  std::string text;
  if (!str_text_into(obj, text)) return false;
  text = escape_control_chars(text, escape);
  if (quote && PyUnicode_Check(obj)) {
    out += '\'';
    out += text;
    out += '\'';
  } else {
    out += text;
  }
  return true;
}

bool render_dict(PyObject* obj, int depth, std::string& out) {
  const Py_ssize_t size = PyObject_Size(obj);
  if (size < 0) return false;
  // Strong references to the shown entries first: rendering an entry runs Python code that
  // may change the dictionary.
  std::vector<std::pair<nb::object, nb::object>> entries;
  if (PyDict_CheckExact(obj)) {
    Py_ssize_t pos = 0;
    PyObject *k = nullptr, *v = nullptr;
    while (static_cast<Py_ssize_t>(entries.size()) < kMaxItems && PyDict_Next(obj, &pos, &k, &v))
      entries.emplace_back(nb::borrow(k), nb::borrow(v));
  } else {
    nb::object items = nb::steal(PyObject_CallMethod(obj, "items", nullptr));
    if (!items.is_valid()) return false;
    nb::object it = nb::steal(PyObject_GetIter(items.ptr()));
    if (!it.is_valid()) return false;
    while (static_cast<Py_ssize_t>(entries.size()) < kMaxItems) {
      nb::object pair = nb::steal(PyIter_Next(it.ptr()));
      if (!pair.is_valid()) {
        if (PyErr_Occurred()) return false;
        break;
      }
      nb::object key = nb::steal(PySequence_GetItem(pair.ptr(), 0));
      if (!key.is_valid()) return false;
      nb::object value = nb::steal(PySequence_GetItem(pair.ptr(), 1));
      if (!value.is_valid()) return false;
      entries.emplace_back(std::move(key), std::move(value));
    }
  }
  out += '{';
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out += ", ";
    first = false;
    if (!render(key.ptr(), depth + 1, true, false, out)) return false;
    out += ": ";
    if (!render(value.ptr(), depth + 1, true, false, out)) return false;
  }
  if (size > kMaxItems) out += ", ...";
  out += '}';
  return true;
}

// 1 rendered, 0 not a container (no error set), -1 error.
int render_container(PyObject* obj, int depth, bool quote, bool escape, std::string& out) {
  nb::object it = nb::steal(PyObject_GetIter(obj));
  if (!it.is_valid()) {
    PyErr_Clear();
    return 0;
  }
  const Py_ssize_t size = PyObject_Size(obj);
  if (size < 0) {
    PyErr_Clear();
    return 0;
  }
  std::string body;
  const Py_ssize_t shown = size < kMaxItems ? size : kMaxItems;
  for (Py_ssize_t i = 0; i < shown; ++i) {
    nb::object item = nb::steal(PyIter_Next(it.ptr()));
    if (!item.is_valid()) {
      if (PyErr_Occurred()) return -1;
      break;
    }
    if (i > 0) body += ", ";
    if (!render(item.ptr(), depth + 1, quote, escape, body)) return -1;
  }
  if (size <= kMaxItems) {
    if (size == 1 && PyTuple_Check(obj)) body += ',';
  } else {
    body += ", ...";
  }
  char open = '(', close = ')';
  if (PySet_Check(obj)) {
    open = '{';
    close = '}';
  } else {
    const int mutable_seq = attr_presence(obj, "__setitem__");
    if (mutable_seq < 0) return -1;
    if (mutable_seq == 1) {
      open = '[';
      close = ']';
    }
  }
  out += open;
  out += body;
  out += close;
  return 1;
}

bool render(PyObject* obj, int depth, bool quote, bool escape, std::string& out) {
  const int is_iterator = attr_presence(obj, "__next__");
  if (is_iterator < 0) return false;
  if (is_iterator == 1) {
    std::string text;
    if (!str_text_into(obj, text)) return false;
    out += escape_control_chars(text, escape);
    return true;
  }
  if (depth < kMaxDepth) {
    if (PyDict_Check(obj)) return render_dict(obj, depth, out);
    if (!PyUnicode_Check(obj) && !PyBytes_Check(obj)) {
      const int done = render_container(obj, depth, quote, escape, out);
      if (done < 0) return false;
      if (done == 1) return true;
    }
  }
  return render_plain(obj, quote, escape, out);
}

}  // namespace

bool utf8_of_str(nb::handle text, std::string& out) {
  Py_ssize_t size = 0;
  if (const char* p = PyUnicode_AsUTF8AndSize(text.ptr(), &size)) {
    out.assign(p, static_cast<std::size_t>(size));
    return true;
  }
  if (!PyUnicode_Check(text.ptr())) return false;
  // The codec refuses lone surrogates: keep them as escapes rather than fail.
  PyErr_Clear();
  nb::object bytes = nb::steal(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "backslashreplace"));
  if (!bytes.is_valid()) return false;
  out.assign(PyBytes_AS_STRING(bytes.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr())));
  return true;
}

bool try_pprint_object(nb::handle obj, int depth, bool quote_strings, bool escape_chars,
                       std::string& out) {
  std::string text;
  if (!render(obj.ptr(), depth, quote_strings, escape_chars, text)) return false;
  out = std::move(text);
  return true;
}

std::string pprint_object(nb::handle obj, int depth, bool quote_strings, bool escape_chars) {
  std::string out;
  if (!try_pprint_object(obj, depth, quote_strings, escape_chars, out)) throw nb::python_error();
  return out;
}

std::string py_value_text(nb::handle obj, int depth, bool nested, bool top_level) {
  return pprint_object(obj, depth, nested, top_level);
}

std::string escape_control_chars(std::string_view text, bool escape) {
  if (!escape) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string row_line(const std::vector<std::vector<std::string>>& columns,
                     std::span<const std::size_t> widths, std::size_t row) {
  std::string line;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::string* cell = row < columns[c].size() ? &columns[c][row] : nullptr;
    std::size_t chars = 0;
    if (cell != nullptr) {
      line += *cell;
      for (unsigned char b : *cell) chars += (b & 0xC0) != 0x80;
    }
    const std::size_t width = c < widths.size() ? widths[c] : 0;
    if (chars < width) line.append(width - chars, ' ');
  }
  return line;
}

}  // namespace qv::py
