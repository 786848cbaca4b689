// The Styler class: its value over a frame object and its type object.
#pragma once

#include <nanobind/nanobind.h>

#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// A new Styler value over the frame object: `data` holds the object itself, `uuid` the first
// five hexadecimal digits of a uuid4; the settings start empty. Python errors pass through.
PyStyler styler_from_frame(nb::handle frame);
// Moves the value into a new Styler object.
nb::object new_styler_object(PyStyler value);

// The catalogue's builder of the Styler class (collected: it holds the frame object).
nb::handle build_styler_class();

}  // namespace qv::py
