// Builders of the accessor classes and PlotResult; none has a constructor. Each builder is
// where its class's methods, properties and slots are defined.
#include <fmt/format.h>

#include "python/accessors/datetime_properties.h"
#include "python/module/class_catalogue.h"
#include "python/plotting/plot_result.h"
#include "types/error.h"

namespace qv::py::catalogue {

namespace {

template <class T>
nb::handle build_accessor(ClassId id) {
  auto cls = start_class<T>(id, false, false);
  return finish_class(cls, false);
}

nb::handle build_datetime_properties(ClassId id) {
  auto cls = start_class<PyDatetimeProperties>(id, false, false);
  define_datetime_properties(cls);
  return finish_class(cls, false);
}

nb::handle build_plot_result(ClassId id) {
  auto cls = start_class<PyPlotResult>(
      id, false, false, "Result of a Quorvin plot operation, wrapping the deterministic rendered SVG representation.");
  define_plot_result(cls);
  return finish_class(cls, false);
}

}  // namespace

nb::handle build_accessor_class(ClassId id) {
  switch (id) {
    case ClassId::SeriesStringMethods: return build_accessor<PySeriesStringMethods>(id);
    case ClassId::IndexStringMethods: return build_accessor<PyIndexStringMethods>(id);
    case ClassId::IndexStrMethod: return build_accessor<PyIndexStrMethod>(id);
    case ClassId::DatetimeProperties: return build_datetime_properties(id);
    case ClassId::PeriodProperties: return build_accessor<PySeriesPeriodAccessor>(id);
    case ClassId::PeriodPropertiesMethod: return build_accessor<PyPeriodPropertiesMethod>(id);
    case ClassId::CategoricalAccessor: return build_accessor<PyCategoricalAccessor>(id);
    case ClassId::ListAccessor: return build_accessor<PyListAccessor>(id);
    case ClassId::StructAccessor: return build_accessor<PyStructAccessor>(id);
    case ClassId::SparseAccessor: return build_accessor<PySparseAccessor>(id);
    case ClassId::PlotAccessor: return build_accessor<PyPlotAccessor>(id);
    case ClassId::PlotResult: return build_plot_result(id);
    default: break;
  }
  QV_PANIC(fmt::format("`{}` is not an accessor class", class_python_name(id)));
}

}  // namespace qv::py::catalogue
