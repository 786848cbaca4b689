// The entry points behind other_reader_function_defs, and the HDFStore class, whose only
// member is a constructor that refuses.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

nb::object read_gbq_entry(nb::handle args, nb::handle kwargs);
nb::object read_hdf_entry(nb::handle args, nb::handle kwargs);
nb::object read_stata_entry(nb::handle args, nb::handle kwargs);
nb::object read_sas_entry(nb::handle args, nb::handle kwargs);
nb::object read_spss_entry(nb::handle args, nb::handle kwargs);
nb::object read_fwf_entry(nb::handle args, nb::handle kwargs);
nb::object read_clipboard_entry(nb::handle args, nb::handle kwargs);

// The HDFStore type object (module quorvin, final).
nb::handle build_hdfstore_class();

}  // namespace qv::py
