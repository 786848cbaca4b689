// Builders of the DataFrameGroupBy, SeriesGroupBy and Grouper classes.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

nb::handle build_dataframe_groupby_class();
nb::handle build_series_groupby_class();
nb::handle build_grouper_class();

// Slot bodies of DataFrameGroupBy kept with the core.
nb::object groupby_repr(nb::handle self);
nb::object groupby_getitem(nb::handle self, nb::handle key);
nb::object groupby_getattr(nb::handle self, nb::handle name);

}  // namespace qv::py
