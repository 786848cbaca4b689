#include "python/series/series_from_python.h"

#include "python/series/series_construct.h"

namespace qv::py {

frame::Series series_from_python_data(nb::handle data, nb::handle index, nb::handle name) {
  return py_series_new(data, index, nb::handle(), name);
}

}  // namespace qv::py
