#include "python/groupby/groupby_class.h"

#include <vector>

#include "python/groupby/groupby_methods.h"
#include "python/module/class_catalogue.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace groupby_class_local {

// The records live as long as the process: descriptors point into them.
void install_methods(nb::handle cls, std::span<PyMethodDef> defs) {
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  for (PyMethodDef& def : defs) {
    nb::object descr = nb::steal(PyDescr_NewMethod(type, &def));
    if (!descr.is_valid() || PyDict_SetItemString(type->tp_dict, def.ml_name, descr.ptr()) != 0)
      throw nb::python_error();
  }
}

void install_getters(nb::handle cls, std::span<PyGetSetDef> defs) {
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  for (PyGetSetDef& def : defs) {
    nb::object descr = nb::steal(PyDescr_NewGetSet(type, &def));
    if (!descr.is_valid() || PyDict_SetItemString(type->tp_dict, def.name, descr.ptr()) != 0)
      throw nb::python_error();
  }
}

}  // namespace groupby_class_local
}  // namespace

nb::handle build_dataframe_groupby_class() {
  using namespace groupby_class_local;
  auto cls = catalogue::start_class<PyDataFrameGroupBy>(ClassId::DataFrameGroupBy, false, false,
                                                        "Python wrapper for Quorvin GroupBy.");
  cls.def("__repr__", &groupby_repr);
  cls.def("__getitem__", &groupby_getitem, nb::arg("key").none());
  cls.def("__iter__", &groupby_iter);
  cls.def("__getattr__", &groupby_getattr, nb::arg("name"));
  for (auto defs : {groupby_core_methods(), groupby_reduction_methods(), groupby_statistic_methods(),
                    groupby_listing_methods(), groupby_row_methods(), groupby_agg_methods(), groupby_callback_methods(),
                    groupby_transform_methods()}) {
    install_methods(cls, defs);
  }
  install_getters(cls, groupby_core_getters());
  install_getters(cls, groupby_listing_getters());
  PyType_Modified(reinterpret_cast<PyTypeObject*>(cls.ptr()));
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
