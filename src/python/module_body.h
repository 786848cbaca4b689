#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

// Fills a new module object; runs again for every module object of the process.
void module_body(nanobind::module_ m);

}  // namespace qv::py
