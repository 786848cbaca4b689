// Pickling of Series: the payload of __reduce__ and its rebuilding by _restore.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// _restore of the kind "Series": the payload (values, index, dtype item, name) rebuilt
// through the Series constructor.
nb::object restore_series(nb::handle payload);

}  // namespace qv::py
