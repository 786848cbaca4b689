// Reading a Series by position or one label: s.iloc[key], s.at[label], s.iat[position].
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// The slots: `self` is the indexer object, read through its copy of the Series.
nb::object series_iloc_getitem(nb::handle self, nb::handle key);
nb::object series_at_getitem(nb::handle self, nb::handle key);
nb::object series_iat_getitem(nb::handle self, nb::handle key);

}  // namespace qv::py
