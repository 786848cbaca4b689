// The concatenation core: the keywords concat takes through **kwargs, the pieces and
// keys, the engine join, and the sort and verify_integrity routes over a finished result.
#include <fmt/format.h>

#include "frame/render/series_to_frame.h"
#include "frame/reshape/concat_frames.h"
#include "frame/reshape/concat_series.h"
#include "python/args/arg_checks.h"
#include "python/concat/concat_api.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/reduction_core.h"

namespace qv::py {

using types::IndexLabel;

namespace {
namespace concat_core_local {

using types::IndexLabel;

// Takes `key` out of the keyword dictionary; none when it is not there.
std::optional<nb::object> take_keyword(nb::handle kwargs, const char* key) {
  if (!kwargs.is_valid() || kwargs.is_none()) return std::nullopt;
  PyObject* v = PyDict_GetItemString(kwargs.ptr(), key);
  if (!v) {
    if (PyErr_Occurred()) throw nb::python_error();
    return std::nullopt;
  }
  nb::object value = nb::borrow(v);
  if (PyDict_DelItemString(kwargs.ptr(), key) != 0) throw nb::python_error();
  return value;
}

bool truth(nb::handle value) {
  const int t = PyObject_IsTrue(value.ptr());
  if (t < 0) throw nb::python_error();
  return t == 1;
}

std::int64_t read_axis(nb::handle axis) {
  if (!axis.is_valid() || axis.is_none()) return 0;
  if (PyUnicode_Check(axis.ptr())) {
    const std::string text = py_str_text(axis);
    if (text == "index" || text == "rows") return 0;
    if (text == "columns") return 1;
    raise_value_error(fmt::format("No axis named {} for object type DataFrame", text));
  }
  nb::object as_int = nb::steal(PyNumber_Index(axis.ptr()));
  if (!as_int.is_valid()) throw nb::python_error();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  if (overflow != 0) raise_overflow_error("Python int too large to convert to C long");
  return v;
}

bool all_same_object(const std::vector<nb::object>& objs) {
  if (objs.empty()) return false;
  for (const nb::object& o : objs)
    if (!o.is(objs.front())) return false;
  return true;
}

std::string class_name_of(nb::handle obj) {
  nb::object name = nb::borrow(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr()))).attr("__name__");
  return py_str_text(name);
}

frame::DataFrame frame_copy_of(nb::handle obj) {
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(obj);
  return frame::frame_clone(ref->value);
}

frame::Series series_copy_of(nb::handle obj) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(obj);
  return frame::series_clone(ref->value);
}

// The verify_integrity route: the whole concatenation, then a check of the labels along
// the concatenation axis.
nb::object verify_route(nb::handle objs, nb::handle axis, std::string_view join, bool ignore_index, nb::handle keys,
                        bool sort, nb::handle kwargs) {
  nb::object result = concat_kept_dtypes(objs, axis, join, ignore_index, keys, sort, kwargs);
  nb::object labels = result.attr(is_columns_axis(axis) ? "columns" : "index");
  nb::object unique = labels.attr("is_unique");
  bool is_unique = false;
  if (PyBool_Check(unique.ptr())) {
    is_unique = unique.ptr() == Py_True;
  } else {
    is_unique = truth(unique);
  }
  if (is_unique) return result;
  nb::object mask = labels.attr("duplicated")();
  nb::object repeated = labels[mask].attr("unique")();
  raise_value_error(fmt::format("Indexes have overlapping values: {}", nb::repr(repeated).c_str()));
}

nb::object sort_route(nb::handle objs, nb::handle axis, std::string_view join, bool ignore_index, nb::handle keys,
                      nb::handle kwargs) {
  nb::object result = concat_kept_dtypes(objs, axis, join, ignore_index, keys, false, kwargs);
  if (downcast<PyDataFrame>(result) == nullptr) return result;
  if (is_columns_axis(axis)) return result.attr("sort_index")();
  nb::dict kw;
  kw["axis"] = nb::int_(1);
  return call_method_kwargs(result, "sort_index", kw);
}

}  // namespace concat_core_local
}  // namespace

bool is_columns_axis(nb::handle axis) {
  if (!axis.is_valid() || axis.is_none()) return false;
  if (PyUnicode_Check(axis.ptr())) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(axis.ptr(), &n);
    if (!s) {
      PyErr_Clear();
      return false;
    }
    return std::string_view(s, static_cast<std::size_t>(n)) == "columns";
  }
  PyObject* as_int = PyNumber_Index(axis.ptr());
  if (!as_int) {
    PyErr_Clear();
    return false;
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int, &overflow);
  Py_DECREF(as_int);
  if (v == -1 && PyErr_Occurred()) PyErr_Clear();
  return overflow == 0 && v == 1;
}

nb::object concat_impl(nb::handle objs, nb::handle axis, std::string_view join, bool ignore_index, nb::handle keys,
                       bool sort, nb::handle kwargs) {
  namespace L = concat_core_local;
  // Keyword phase.
  if (std::optional<nb::object> verify = L::take_keyword(kwargs, "verify_integrity")) {
    if (L::truth(*verify)) return L::verify_route(objs, axis, join, ignore_index, keys, sort, kwargs);
  }
  if (sort) return L::sort_route(objs, axis, join, ignore_index, keys, kwargs);
  std::optional<LevelNameList> level_names;
  if (std::optional<nb::object> names = L::take_keyword(kwargs, "names")) level_names = py_to_level_names(*names);
  if (kwargs.is_valid() && !kwargs.is_none() && PyDict_GET_SIZE(kwargs.ptr()) > 0) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    PyDict_Next(kwargs.ptr(), &pos, &key, &value);
    const std::string text = py_str_text(nb::handle(key));
    raise_not_supported(fmt::format("concat({}=...)", text));
  }

  // Objects and keys.
  const bool mapping = PyDict_Check(objs.ptr());
  std::optional<std::vector<IndexLabel>> key_list;
  nb::object source = nb::borrow(objs);
  if (!keys.is_valid() || keys.is_none()) {
    if (mapping) {
      key_list.emplace();
      nb::list values;
      for (auto [k, v] : nb::borrow<nb::dict>(objs)) {
        key_list->push_back(py_to_index_label(k));
        values.append(v);
      }
      source = std::move(values);
    }
  } else {
    if (mapping) raise_not_supported("concat of a mapping with keys= (selecting from it)");
    key_list.emplace();
    for (nb::handle item : nb::iter(keys)) key_list->push_back(py_to_index_label(item));
  }
  if (level_names && !key_list) raise_not_supported("concat(names=...) without keys=");
  const std::int64_t ax = L::read_axis(axis);
  if (join != "outer" && join != "inner")
    raise_value_error("Only can inner (intersect) or outer (union) join the other axis");
  std::vector<nb::object> entries;
  for (nb::handle item : nb::iter(source)) entries.push_back(nb::borrow(item));
  const bool inner = join == "inner" && !(entries.size() > 1 && L::all_same_object(entries));
  if (key_list && key_list->size() != entries.size()) {
    raise_not_supported("concat with keys= of a different length than objs (dizuro truncates, deprecated)");
  }
  if (entries.empty()) raise_value_error("No objects to concatenate");

  std::vector<nb::object> kept;
  std::vector<IndexLabel> kept_keys;
  std::vector<frame::DataFrame> frames;
  std::vector<frame::Series> series;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const nb::object& e = entries[i];
    if (e.is_none()) continue;
    if (downcast<PyDataFrame>(e)) {
      frames.push_back(L::frame_copy_of(e));
    } else if (downcast<PySeries>(e)) {
      series.push_back(L::series_copy_of(e));
    } else {
      raise_type_error(fmt::format(
          "cannot concatenate object of type '{}'; only Series and DataFrame objs are valid", L::class_name_of(e)));
    }
    kept.push_back(e);
    if (key_list) kept_keys.push_back((*key_list)[i]);
  }
  if (frames.empty() && series.empty()) raise_value_error("No objects to concatenate");
  const bool every_piece_series = frames.empty();
  bool any_series_named = false;
  for (const frame::Series& s : series) any_series_named = any_series_named || !s.name.text.empty();

  if (!frames.empty() && !series.empty()) {
    frames.clear();
    std::int64_t counter = 0;
    for (const nb::object& e : kept) {
      if (downcast<PyDataFrame>(e)) {
        frames.push_back(L::frame_copy_of(e));
        continue;
      }
      nb::object name = e.attr("name");
      if (name.is_none() || ignore_index) name = ax == 1 ? nb::int_(counter++) : nb::int_(0);
      nb::dict data;
      data[name] = e;
      nb::object table = class_object(ClassId::DataFrame)(data);
      frames.push_back(L::frame_copy_of(table));
    }
    series.clear();
  }
  std::optional<std::vector<IndexLabel>> keys_kept;
  if (key_list && !ignore_index) keys_kept = kept_keys;

  if (ax == 0 && !series.empty()) {
    frame::Series joined = with_engine_errors([&] { return frame::concat_series(series, ignore_index); });
    frame::Series labelled = label_concat_series(std::move(joined), series, keys_kept, level_names, ignore_index);
    return new_series_object(std::move(labelled));
  }
  std::optional<index::MultiIndex> column_mi;
  if (ax == 1 && series.empty() && keys_kept) column_mi = keyed_column_multiindex(frames, *keys_kept);
  if (level_names && ax == 1) raise_not_supported("concat(names=..., axis=1)");
  if (!series.empty()) {
    std::int64_t counter = 0;
    for (std::size_t i = 0; i < series.size(); ++i) {
      frame::Series& s = series[i];
      std::optional<index::LabelName> name;
      if (keys_kept) {
        name = index::label_name_from_label((*keys_kept)[i]);
      } else if (s.name.text.empty()) {
        name = index::label_name_from_label(IndexLabel::int64(counter++));
      }
      if (name) s = series_with_name(s, *name);
      frames.push_back(with_engine_errors([&] { return frame::series_to_frame(s); }));
    }
  }
  frame::DataFrame joined = with_engine_errors([&] { return frame::concat_frames(frames, ax, inner); });
  FrameLabelRequest request;
  request.axis = ax;
  request.keys = std::move(keys_kept);
  request.names = std::move(level_names);
  request.ignore_index = ignore_index;
  request.unnamed_series_only = every_piece_series && !any_series_named;
  request.column_multiindex = std::move(column_mi);
  frame::DataFrame labelled = label_concat_frame(std::move(joined), frames, std::move(request));
  return new_dataframe_object(std::move(labelled));
}

}  // namespace qv::py
