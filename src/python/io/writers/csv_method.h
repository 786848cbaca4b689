// DataFrame.to_csv and Series.to_csv.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

nb::object dataframe_to_csv(nb::handle self, nb::handle args, nb::handle kwargs);
nb::object series_to_csv(nb::handle self, nb::handle args, nb::handle kwargs);

inline constexpr const char* kToCsvSig =
    "def to_csv(self, path_or_buf=None, *, sep=',', na_rep='', float_format=None, columns=None, header=None, "
    "index=True, index_label=None, mode='w', encoding=None, compression=..., quoting=None, quotechar='\"', "
    "lineterminator=None, chunksize=None, date_format=None, doublequote=True, escapechar=None, decimal='.', "
    "errors='strict', storage_options=None)";

}  // namespace qv::py
