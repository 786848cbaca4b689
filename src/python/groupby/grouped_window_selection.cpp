#include "python/groupby/grouped_window_selection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/sort/position_sort.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/reshape/reshape_axes.h"
#include "index/label_name.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/groupby/groupby_state.h"
#include "python/module/class_catalogue.h"
#include "python/module/new_objects.h"

namespace qv::py {

namespace {
namespace grouped_window_selection_local {

bool is_list_like_key(nb::handle key) {
  if (PyList_Check(key.ptr()) || PyTuple_Check(key.ptr())) return true;
  if (downcast<PySeries>(key) != nullptr) return true;
  try {
    (void)extract_plain_index(key);
    return true;
  } catch (nb::python_error&) {
    // not a plain Index: the error is only the answer "no"
  }
  return type_name_of(key) == "ndarray";
}

std::string repr_text(nb::handle obj) {
  nb::object shown = nb::steal(PyObject_Repr(obj.ptr()));
  if (!shown.is_valid()) throw nb::python_error();
  return py_str_text(shown);
}

template <class F>
auto engine_call(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// The window over the whole source: the source as a new Python object, then its method named
// by the kind called with the window arguments.
nb::object whole_source_window(const PyGroupedWindow& w) {
  nb::object source = w.series ? new_series_object(frame::series_clone(*w.series))
                               : new_dataframe_object(frame::frame_clone(w.values));
  const nb::handle kwargs = w.kwargs.is_valid() ? nb::handle(w.kwargs) : nb::handle();
  return py_call_method(source, w.kind.c_str(), w.args, kwargs);
}

// The `on` column of a rolling window, taken out of the copied arguments (an "on" keyword is
// removed whatever its value; a fifth positional argument is replaced by None).
std::optional<std::string> take_on_column(nb::object& args, nb::object& kwargs) {
  nb::object taken;
  PyObject* on = kwargs.is_valid() ? PyDict_GetItemString(kwargs.ptr(), "on") : nullptr;
  if (on == nullptr && PyErr_Occurred()) throw nb::python_error();
  if (on != nullptr) {
    taken = nb::borrow(on);
    if (PyDict_DelItemString(kwargs.ptr(), "on") != 0) throw nb::python_error();
  } else if (PyTuple_GET_SIZE(args.ptr()) >= 5) {
    taken = nb::borrow(PyTuple_GET_ITEM(args.ptr(), 4));
    if (!taken.is_none()) {
      // A new tuple: slicing a whole tuple hands back the same object, which others hold.
      const Py_ssize_t n = PyTuple_GET_SIZE(args.ptr());
      nb::object copy = nb::steal(PyTuple_New(n));
      if (!copy.is_valid()) throw nb::python_error();
      for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = i == 4 ? Py_None : PyTuple_GET_ITEM(args.ptr(), i);
        Py_INCREF(item);
        PyTuple_SET_ITEM(copy.ptr(), i, item);
      }
      args = std::move(copy);
    }
  }
  if (!taken.is_valid() || taken.is_none()) return std::nullopt;
  return std::string(arg_str(taken, "on"));
}

// The class name attribute errors show, by window kind.
std::string_view grouped_class_name(std::string_view kind) {
  if (kind == "rolling") return "RollingGroupby";
  if (kind == "expanding") return "ExpandingGroupby";
  if (kind == "ewm") return "ExponentialMovingWindowGroupby";
  return "DatetimeIndexResamplerGroupby";
}

[[noreturn]] void raise_attribute_error(std::string_view text) { raise_py(PyExc_AttributeError, text); }

nb::object getitem(nb::handle self, nb::handle key) {
  SharedRef<PyGroupedWindow> w = extract_shared<PyGroupedWindow>(self);
  return new_grouped_window_object(select_grouped_window_columns(*w, key));
}

// Runs only after the ordinary lookup failed.
nb::object getattr_fallback(nb::handle self, nb::handle name) {
  SharedRef<PyGroupedWindow> w = extract_shared<PyGroupedWindow>(self);
  const std::string text(arg_str(name, "name"));
  if (text.starts_with("_")) raise_attribute_error(text);
  nb::object window = w->window.is_valid() ? w->window : whole_source_window(*w);
  const bool window_type_has = PyObject_HasAttr(reinterpret_cast<PyObject*>(Py_TYPE(window.ptr())), name.ptr()) == 1;
  // A window method or attribute always shadows a column of the same name.
  if (!window_type_has && !w->series && py_to_label(w->values, name)) {
    return new_grouped_window_object(select_grouped_window_columns(*w, name));
  }
  nb::object value = nb::steal(PyObject_GetAttr(window.ptr(), name.ptr()));
  if (!value.is_valid()) {
    PyErr_Clear();
    raise_attribute_error(fmt::format("'{}' object has no attribute '{}'", grouped_class_name(w->kind), text));
  }
  if (!PyCallable_Check(value.ptr())) return value;
  PyGroupbyWindowMethod method;
  method.method = text;
  method.window = nb::borrow(self);
  return new_object(std::move(method));
}

}  // namespace grouped_window_selection_local
}  // namespace

WindowSelectionKey parse_window_selection_key(nb::handle key, const frame::DataFrame* frame) {
  using namespace grouped_window_selection_local;
  WindowSelectionKey out;
  if (!is_list_like_key(key)) {
    std::optional<std::string> name = frame ? py_to_label(*frame, key) : std::nullopt;
    if (!name) raise_key_error(fmt::format("Column not found: {}", py_str_text(nb::str(key))));
    out.names.push_back(std::move(*name));
    out.single = true;
    return out;
  }
  std::vector<std::string> missing;
  for (nb::handle item : nb::iter(key)) {
    std::optional<std::string> name = frame ? py_to_label(*frame, item) : std::nullopt;
    if (name) {
      out.names.push_back(std::move(*name));
    } else {
      missing.push_back(repr_text(item));
    }
  }
  if (!missing.empty()) raise_key_error(fmt::format("Columns not found: {}", fmt::join(missing, ", ")));
  return out;
}

std::variant<frame::Series, frame::DataFrame> select_window_columns(const frame::DataFrame& frame,
                                                                   const WindowSelectionKey& key) {
  using namespace grouped_window_selection_local;
  if (!key.single) return engine_call([&] { return frame::select_columns(frame, key.names); });
  const std::string& name = key.names.front();
  const columnar::Column* column = frame::frame_column(frame, name);
  if (column == nullptr) raise_key_error(name);
  index::LabelName label = index::label_name_from_label(frame::frame_column_label(frame, name));
  return engine_call([&] {
    return frame::series_new(std::move(label), frame_row_index_value(frame), columnar::column_clone(*column));
  });
}

PyGroupedWindow select_grouped_window_columns(const PyGroupedWindow& window, nb::handle key) {
  using namespace grouped_window_selection_local;
  if (window.series) raise_key_error("Column not found");
  if (window.label_source) {
    raise_not_supported("a column selection from a groupby window over repeated column names");
  }
  WindowSelectionKey selection = parse_window_selection_key(key, &window.values);

  nb::object args = window.args;  // immutable: a change makes a new tuple
  nb::object kwargs;
  if (window.kwargs.is_valid()) {
    kwargs = nb::steal(PyDict_Copy(window.kwargs.ptr()));
    if (!kwargs.is_valid()) throw nb::python_error();
  }
  std::optional<std::string> on;
  if (window.kind == "rolling") on = take_on_column(args, kwargs);

  frame::DataFrame source = frame::frame_clone(window.values);
  if (on) {
    source = engine_call([&] { return frame::set_index_keys(source, {*on}); });
    if (selection.names.size() > 1) {
      std::vector<types::IndexLabel> labels;
      labels.reserve(selection.names.size());
      for (const std::string& name : selection.names) {
        labels.push_back(frame::frame_column(source, name) ? frame::frame_column_label(source, name)
                                                            : types::IndexLabel::utf8(name));
      }
      std::vector<std::uint64_t> order(labels.size());
      for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
      columnar::stable_sort_positions(order, [&](std::uint64_t a, std::uint64_t b) {
        return types::label_cmp(labels[a], labels[b]) < 0;
      });
      std::vector<std::string> sorted;
      sorted.reserve(order.size());
      for (std::uint64_t p : order) sorted.push_back(std::move(selection.names[p]));
      selection.names = std::move(sorted);
    }
  }

  PyGroupedWindow out;
  out.kind = window.kind;
  std::variant<frame::Series, frame::DataFrame> selected = select_window_columns(source, selection);
  if (auto* series = std::get_if<frame::Series>(&selected)) {
    out.series = std::move(*series);
  } else {
    out.values = std::move(std::get<frame::DataFrame>(selected));
  }
  out.group_labels = window.group_labels;
  out.group_rows = window.group_rows;
  out.key_index = index::index_clone(window.key_index);
  out.key_names = window.key_names;
  out.args = std::move(args);
  if (kwargs.is_valid()) out.kwargs = std::move(kwargs);
  // As a new grouped window does, a frame source checks the arguments at once by building
  // its ungrouped window; a Series source builds its window when first asked for it.
  if (!out.series) out.window = whole_source_window(out);
  return out;
}

nb::handle build_grouped_window_class() {
  using namespace grouped_window_selection_local;
  auto cls = catalogue::start_class<PyGroupedWindow>(ClassId::GroupbyWindow, false, false);
  cls.def("__getitem__", &getitem, nb::arg("key").none());
  cls.def("__getattr__", &getattr_fallback, nb::arg("name").none());
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
