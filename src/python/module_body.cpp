#include "python/module_body.h"

namespace nb = nanobind;

namespace qv::py {

void module_body(nb::module_ m) {
  m.attr("__version__") = "0.5.0";
}

}  // namespace qv::py
