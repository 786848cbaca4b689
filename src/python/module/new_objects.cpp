#include "python/module/new_objects.h"

#include "python/module/objects.h"

namespace qv::py {

nb::object new_dataframe_object(frame::DataFrame value) {
  PyDataFrame v;
  v.value = std::move(value);
  return new_object(std::move(v));
}

nb::object new_series_object(frame::Series value) {
  PySeries v;
  v.value = std::move(value);
  return new_object(std::move(v));
}

}  // namespace qv::py
