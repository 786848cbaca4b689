// Builders of the grouping, window, reader, writer and display classes, and PrettyDict.
// Each builder is where its class's methods, properties and slots are defined.
#include <fmt/format.h>

#include "python/groupby/groupby_class.h"
#include "python/groupby/groupby_methods.h"
#include "python/io/writers/writers_a.h"
#include "python/groupby/grouped_window_selection.h"
#include "python/module/class_catalogue.h"
#include "python/readers/other_readers.h"
#include "python/readers/text_file_reader.h"
#include "python/styler/styler.h"
#include "types/error.h"

namespace qv::py {
nb::handle build_excel_file_class();  // the reader module's ExcelFile
}  // namespace qv::py

namespace qv::py::catalogue {

namespace {

template <class T>
nb::handle build_plain(ClassId id, bool module_quorvin, const char* doc = nullptr) {
  auto cls = start_class<T>(id, module_quorvin, false, doc);
  return finish_class(cls, false);
}

// PrettyDict extends the interpreter's dict, which a nanobind class cannot: it is a heap
// type of its own. Its release hands the object to dict's, after untracking it.
void pretty_dict_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  PyDict_Type.tp_dealloc(self);
  Py_DECREF(type);  // every instance of a heap type holds its type
}

nb::handle build_pretty_dict() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&pretty_dict_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(&pretty_dict_repr)},
      {Py_tp_doc, const_cast<char*>("The dict that DataFrameGroupBy.groups answers: group keys to the Index of "
                                    "their row labels, printed as {key: [labels], ...}.")},
      {0, nullptr},
  };
  // basicsize 0: the layout is dict's; collection comes with dict's traverse and clear.
  static PyType_Spec pretty_dict_type = {
      "quorvin.PrettyDict", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
      slots,
  };
  nb::object bases = nb::make_tuple(nb::handle(reinterpret_cast<PyObject*>(&PyDict_Type)));
  PyObject* type = PyType_FromSpecWithBases(&pretty_dict_type, bases.ptr());
  if (!type) throw nb::python_error();
  return type;  // the cell takes its own reference; this one stays with the process
}

}  // namespace

nb::handle build_other_class(ClassId id) {
  switch (id) {
    case ClassId::DataFrameGroupBy: return build_dataframe_groupby_class();
    case ClassId::SeriesGroupBy: return build_series_groupby_class();
    case ClassId::Grouper: return build_grouper_class();
    case ClassId::PrettyDict: return build_pretty_dict();
    case ClassId::Rolling: return build_plain<PyRolling>(id, false);
    case ClassId::Window: return build_plain<PyWindow>(id, false);
    case ClassId::Expanding: return build_plain<PyExpanding>(id, false);
    case ClassId::ExponentialMovingWindow:
      return build_plain<PyExponentialMovingWindow>(id, false);
    case ClassId::GroupbyWindow: return build_grouped_window_class();
    case ClassId::GroupbyWindowMethod: return build_plain<PyGroupbyWindowMethod>(id, false);
    case ClassId::Resampler: return build_plain<PyResampler>(id, true);
    case ClassId::TextFileReader: return build_text_file_reader_class();
    case ClassId::ExcelFile: return build_excel_file_class();
    case ClassId::ExcelWriter: return build_excel_writer_class();
    case ClassId::HDFStore: return build_hdfstore_class();
    case ClassId::Styler: return build_styler_class();
    default: break;
  }
  QV_PANIC(fmt::format("`{}` is not a catalogue class", class_python_name(id)));
}

}  // namespace qv::py::catalogue
