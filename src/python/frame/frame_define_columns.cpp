// Column reading and writing of DataFrame: df[key], key in df, df.name, df[key] = value,
// del df[key], isetitem, insert, assign and pop.
#include <fmt/format.h>

#include <utility>

#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/set_columns.h"
#include "frame/select/column_edit.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_column_values.h"
#include "python/frame/frame_write.h"
#include "python/indexing/attribute_fallback.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/frame_getitem.h"
#include "python/indexing/frame_setitem.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/error.h"
#include "frame/select/axis_edits.h"

namespace qv::py {

namespace {
namespace frame_columns_local {

// A position taken through the index protocol: OverflowError for a negative value, the
// argument error for a value without __index__, both naming the argument.
std::uint64_t arg_position(nb::handle value, std::string_view name) {
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) {
    nb::python_error err;
    raise_arg_error(name, py_str_text(err.value()));
  }
  nb::object owned = nb::steal(index);
  const unsigned long long v = PyLong_AsUnsignedLongLong(index);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    nb::python_error err;
    raise_py(PyExc_OverflowError, fmt::format("argument '{}': {}", name, py_str_text(err.value())));
  }
  return v;
}

[[noreturn]] void raise_key(nb::handle key) {
  set_error_with_arg(PyExc_KeyError, key);
  throw nb::python_error();
}

nb::object getitem(nb::handle self, nb::handle key) {
  SharedRef<PyDataFrame> f = extract_shared<PyDataFrame>(self);
  return py_frame_getitem(f->value, key);
}

bool contains(nb::handle self, nb::handle key) {
  SharedRef<PyDataFrame> f = extract_shared<PyDataFrame>(self);
  if (auto positions = match_column_tuple_key(f->value, key)) return !positions->empty();
  return column_text_for_key(f->value, key).has_value();
}

nb::object frame_getattr(nb::handle self, nb::handle name) {
  if (!PyUnicode_Check(name.ptr())) raise_arg_error("name", "'" + type_name_of(name) + "' object is not an instance of 'str'");
  const std::string text = py_str_text(name);
  const bool dunder = text.size() >= 2 && text.starts_with("__") && text.ends_with("__");
  if (!dunder) {
    bool found = false;
    {
      PyDataFrame* f = downcast<PyDataFrame>(self);
      if (!f || !f->borrow_flag.try_shared()) QV_PANIC("Already mutably borrowed");
      SharedRef<PyDataFrame> ref(*f);
      nb::object key = new_str(text);
      if (auto positions = match_column_tuple_key(ref->value, key)) {
        found = !positions->empty();
      } else {
        found = column_text_for_key(ref->value, key).has_value();
      }
    }
    if (found) {
      PyObject* r = PyObject_GetItem(self.ptr(), new_str(text).ptr());
      if (r == nullptr) throw nb::python_error();
      return nb::steal(r);
    }
  }
  return missing_attribute_fallback(self, name, "DataFrame");
}

void setitem(nb::handle self, nb::handle key, nb::handle value) {
  frame::DataFrame work = frame_copy_for_write(self);
  py_frame_setitem(work, key, value);
  swap_in_frame(self, std::move(work));
}

void delitem(nb::handle self, nb::handle key) {
  frame::DataFrame work = frame_copy_for_write(self);
  std::optional<std::string> text = column_text_for_key(work, key);
  if (!text) raise_key(key);
  try {
    work = frame::frame_without_column(work, *text);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  swap_in_frame(self, std::move(work));
}

// By position: only the column at `loc` changes, whatever other columns share its name.
nb::object isetitem(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("DataFrame.isetitem", {pos_required("loc"), pos_required("value")});
  BoundArgs a = sig.bind(args, kwargs);
  frame::DataFrame work = frame_copy_for_write(self);
  const std::uint64_t loc = arg_position(a[0], "loc");
  if (loc >= frame::column_labels_len(work.columns)) raise_index_error("column index out of bounds");
  // The value becomes a column as df[name] = value would make it, under a private name.
  static constexpr std::string_view kScratch = "__qv_isetitem_value__";
  frame::DataFrame scratch = frame::frame_clone(work);
  py_set_frame_column(scratch, std::string(kScratch), a[1]);
  const frame::Column* column = frame::frame_column(scratch, kScratch);
  QV_CHECK(column != nullptr, "isetitem value stored");
  try {
    work = frame::frame_isetitem(work, loc, columnar::column_clone(*column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  swap_in_frame(self, std::move(work));
  return nb::none();
}

nb::object insert(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("DataFrame.insert", {pos_required("loc"), pos_required("column"),
                                                  pos_required("value"), pos("allow_duplicates")});
  BoundArgs a = sig.bind(args, kwargs);
  frame::DataFrame work = frame_copy_for_write(self);
  const std::uint64_t loc = arg_position(a[0], "loc");
  const bool allow_duplicates = a.given(3) ? arg_bool(a[3], "allow_duplicates") : false;
  columnar::Column column = [&] {
    if (PySeries* s = downcast<PySeries>(a[2]); s && s->borrow_flag.try_shared()) {
      SharedRef<PySeries> ref(*s);
      return columnar::column_clone(ref->value.values);
    }
    return py_value_to_frame_column(a[2], frame::frame_row_count(work));
  }();
  types::IndexLabel label = [&] {
    if (auto l = py_to_label_unless_str(a[1])) return std::move(*l);
    return types::IndexLabel::utf8(py_str_text(a[1]));
  }();
  std::string text = types::label_to_string(label);
  // A namesake of another label could only be stored under the same text.
  check_column_label_clash(work, text, label);
  try {
    work = frame::frame_insert_column(work, loc, text, std::move(column), allow_duplicates);
    work = frame_with_column_label(std::move(work), std::move(label));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  swap_in_frame(self, std::move(work));
  return nb::none();
}

nb::object assign(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("DataFrame.assign", {}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  frame::DataFrame work = frame::frame_clone(extract_shared<PyDataFrame>(self)->value);
  if (a.extra_kwargs.is_valid()) {
    // The keyword dict is the binding's own: no user code can reach it during the loop.
    Py_ssize_t pos = 0;
    PyObject *k = nullptr, *v = nullptr;
    while (PyDict_Next(a.extra_kwargs.ptr(), &pos, &k, &v)) {
      nb::object key = nb::borrow(k);
      nb::object value = nb::borrow(v);
      const std::string name = py_str_text(key);
      if (PyCallable_Check(value.ptr())) {
        PyObject* r = PyObject_CallOneArg(value.ptr(), new_dataframe_object(frame::frame_clone(work)).ptr());
        if (r == nullptr) throw nb::python_error();
        value = nb::steal(r);
      }
      columnar::Column column = py_value_to_frame_column(value, frame::frame_row_count(work));
      check_column_label_clash(work, name, types::IndexLabel::utf8(name));
      try {
        work = frame::frame_set_column(work, name, std::move(column));
      } catch (const qv::Error& e) {
        throw frame_error_to_value_error(e);
      }
    }
  }
  return new_dataframe_object(std::move(work));
}

nb::object pop(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("DataFrame.pop", {pos_required("item")});
  BoundArgs a = sig.bind(args, kwargs);
  frame::DataFrame work = frame_copy_for_write(self);
  std::optional<std::string> text = column_text_for_key(work, a[0]);
  if (!text) raise_key(a[0]);
  frame::PoppedColumns popped = [&] {
    try {
      return frame::frame_pop(work, *text);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  swap_in_frame(self, std::move(popped.rest));
  // Every namesake leaves the frame, so a repeated name comes back as a frame of them all.
  if (auto* frame = std::get_if<frame::DataFrame>(&popped.popped)) return new_dataframe_object(std::move(*frame));
  return new_series_object(std::move(std::get<frame::Series>(popped.popped)));
}

}  // namespace frame_columns_local
}  // namespace

void define_frame_columns(FrameClass& cls) {
  using namespace frame_columns_local;
  cls.def("__getitem__", [](nb::handle self, nb::handle key) { return getitem(self, key); });
  cls.def("__contains__", [](nb::handle self, nb::handle key) { return contains(self, key); });
  cls.def("__getattr__", [](nb::handle self, nb::handle name) { return frame_getattr(self, name); });
  cls.def("__setitem__", [](nb::handle self, nb::handle key, nb::handle value) { setitem(self, key, value); });
  cls.def("__delitem__", [](nb::handle self, nb::handle key) { delitem(self, key); });
  cls.def(
      "isetitem", [](nb::handle self, nb::args args, nb::kwargs kwargs) { return isetitem(self, args, kwargs); },
      nb::sig("def isetitem(self, loc, value)"));
  cls.def(
      "insert", [](nb::handle self, nb::args args, nb::kwargs kwargs) { return insert(self, args, kwargs); },
      nb::sig("def insert(self, loc, column, value, allow_duplicates=False)"));
  cls.def(
      "assign", [](nb::handle self, nb::args args, nb::kwargs kwargs) { return assign(self, args, kwargs); },
      nb::sig("def assign(self, **kwargs)"), "Assign new columns to a DataFrame, returning a new object");
  cls.def(
      "pop", [](nb::handle self, nb::args args, nb::kwargs kwargs) { return pop(self, args, kwargs); },
      nb::sig("def pop(self, item)"),
      "Remove a column and return it as a Series. The typed label decides: the integer 0 takes the first "
      "column of a frame built from a list of lists. An absent label raises KeyError.");
}

}  // namespace qv::py
