#include "python/module/new_objects.h"

#include "python/module/objects.h"

namespace qv::py {

nb::object new_dataframe_object(frame::DataFrame value) {
  return new_object(PyDataFrame{{}, std::move(value)});
}

nb::object new_series_object(frame::Series value) {
  return new_object(PySeries{{}, std::move(value)});
}

}  // namespace qv::py
