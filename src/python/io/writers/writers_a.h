// The LaTeX, Markdown, Excel, clipboard, Stata, Parquet, Feather and xarray writer methods,
// and the refusals of ORC, HDF5 and BigQuery.
#pragma once

#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// NotImplementedError "{method}({key}=...), a keyword dizuro passes to {library}, is not
// supported by quorvin yet" for the first key of a non-empty dict; an absent or empty dict
// passes.
void reject_forwarded_kwargs(std::string_view method, std::string_view library, nb::handle kwargs);

// The one-column frame a Series writer writes: the Series' row index, the column named by
// its name text, or "0" when that text is empty.
frame::DataFrame series_writer_frame(const frame::Series& series);
// The same for a Series object, read under a shared borrow; conversion errors raised.
frame::DataFrame series_writer_frame_of(nb::handle self);

nb::object frame_to_latex_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object series_to_latex_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_to_markdown_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object series_to_markdown_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_to_excel_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object series_to_excel_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_to_clipboard_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object series_to_clipboard_method(nb::handle self, nb::args args, nb::kwargs kwargs);

nb::object frame_to_stata_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_to_parquet_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_to_feather_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_to_orc_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_to_hdf_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object series_to_hdf_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_to_gbq_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_to_xarray_method(nb::handle self);

// The ExcelWriter class object (built once by the class catalogue).
nb::handle build_excel_writer_class();

}  // namespace qv::py
