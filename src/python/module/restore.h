// quorvin._restore: the module function unpickling calls with (kind, payload).
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// Rebuilds the object a reduction tuple names: "NA" and "NaT" give the singletons,
// "Timestamp" (ns, zone, unit) and "Timedelta" (ns) rebuild the scalars, and the
// constructor-style kinds call the module's class of that name with (args, kwargs).
nb::object restore_object(nb::handle kind, nb::handle payload);
// The function object to add to the module as "_restore".
nb::object make_restore_function(nb::handle module);

}  // namespace qv::py
