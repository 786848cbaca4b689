// The info summaries of DataFrame and Series.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// DataFrame.info(verbose=None, buf=None, max_cols=None, memory_usage=None, show_counts=None):
// the whole summary written by one buf.write (sys.stdout without buf); returns None.
nb::object frame_info_method(nb::handle self, nb::args args, nb::kwargs kwargs);
// Series.info(): the summary text, written nowhere.
nb::object series_info_method(nb::handle self, nb::args args, nb::kwargs kwargs);

}  // namespace qv::py
