#include "python/missing/na_mask_methods.h"

#include <Python.h>

#include <array>

#include "frame/missing/na_masks.h"
#include "frame/model/frame_error.h"
#include "python/errors/py_errors.h"
#include "python/module/module_add.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace na_mask_methods_local {

// These four report any engine failure as ValueError, not by the error's category.
template <class F>
auto value_errors(F&& f) {
  try {
    return f();
  } catch (const qv::Error& e) {
    raise_value_error(frame::frame_error_display(e));
  }
}

// The descriptors have checked the receiver's type.
template <class T>
SharedRef<T> receiver(PyObject* self) {
  return borrow_shared(*nb::inst_ptr<T>(self), nb::borrow(self));
}

template <frame::Series (*Op)(const frame::Series&)>
PyObject* series_method(PyObject* self, PyObject*) {
  return function_entry([&] {
    frame::Series result = [&] {
      SharedRef<PySeries> ref = receiver<PySeries>(self);
      return Op(ref->value);
    }();
    return new_series_object(std::move(result));
  });
}

template <frame::DataFrame (*Op)(const frame::DataFrame&)>
PyObject* frame_method(PyObject* self, PyObject*) {
  return function_entry([&] {
    frame::DataFrame result = [&] {
      SharedRef<PyDataFrame> ref = receiver<PyDataFrame>(self);
      return Op(ref->value);
    }();
    return new_dataframe_object(std::move(result));
  });
}

// Native records, so that each method shows its text signature; they outlive every
// descriptor made from them.
PyMethodDef series_methods[] = {
    {"isna", &series_method<&py_series_isna>, METH_NOARGS,
     "isna($self)\n--\n\nA boolean Series of the same index and name: True where the value is missing."},
    {"isnull", &series_method<&py_series_isna>, METH_NOARGS, "isnull($self)\n--\n\nAlias of isna."},
    {"notna", &series_method<&py_series_notna>, METH_NOARGS,
     "notna($self)\n--\n\nA boolean Series of the same index and name: True where a value is present."},
    {"notnull", &series_method<&py_series_notna>, METH_NOARGS, "notnull($self)\n--\n\nAlias of notna."},
};

PyMethodDef frame_methods[] = {
    {"isna", &frame_method<&py_frame_isna>, METH_NOARGS,
     "isna($self)\n--\n\nA boolean DataFrame of the same labels: True where the value is missing."},
    {"isnull", &frame_method<&py_frame_isna>, METH_NOARGS, "isnull($self)\n--\n\nAlias of isna."},
    {"notna", &frame_method<&py_frame_notna>, METH_NOARGS,
     "notna($self)\n--\n\nA boolean DataFrame of the same labels: True where a value is present."},
    {"notnull", &frame_method<&py_frame_notna>, METH_NOARGS, "notnull($self)\n--\n\nAlias of notna."},
};

}  // namespace na_mask_methods_local
}  // namespace

frame::Series py_series_isna(const frame::Series& series) {
  return na_mask_methods_local::value_errors([&] { return frame::series_isna(series); });
}
frame::Series py_series_notna(const frame::Series& series) {
  return na_mask_methods_local::value_errors([&] { return frame::series_notna(series); });
}
frame::DataFrame py_frame_isna(const frame::DataFrame& frame) {
  return na_mask_methods_local::value_errors([&] { return frame::frame_isna(frame); });
}
frame::DataFrame py_frame_notna(const frame::DataFrame& frame) {
  return na_mask_methods_local::value_errors([&] { return frame::frame_notna(frame); });
}

void define_series_na_masks(SeriesClass& cls) { add_method_records(cls, na_mask_methods_local::series_methods); }
void define_frame_na_masks(FrameClass& cls) { add_method_records(cls, na_mask_methods_local::frame_methods); }

}  // namespace qv::py
