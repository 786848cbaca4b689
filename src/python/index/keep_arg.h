// The `keep` argument of the duplicate methods.
#pragma once

#include <nanobind/nanobind.h>

#include "index/uniqueness.h"

namespace qv::py {

namespace nb = nanobind;

// Not given or None: first; "first", "last"; False marks every repeat. Anything else is
// ValueError 'keep must be either "first", "last" or False'.
index::DuplicateKeep parse_keep(nb::handle keep);

}  // namespace qv::py
