// Assignment into a Series through its indexers: s.loc, s.iloc, s.at and s.iat.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// The slots: `self` is the indexer object; the owner's Series is replaced only on success.
void series_loc_setitem(nb::handle self, nb::handle key, nb::handle value);
void series_iloc_setitem(nb::handle self, nb::handle key, nb::handle value);
void series_at_setitem(nb::handle self, nb::handle key, nb::handle value);
void series_iat_setitem(nb::handle self, nb::handle key, nb::handle value);

}  // namespace qv::py
