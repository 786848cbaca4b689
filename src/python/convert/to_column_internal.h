// Helpers shared by the to_column*.cpp files.
#pragma once

#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"
#include "types/scalar.h"
#include "types/scalar_convert.h"

namespace qv::py {

namespace nb = nanobind;

// The elements of a one-dimensional buffer export in logical order; BufferError when the
// element type does not match ("buffer contents are not compatible with {short_name}").
template <class T>
std::vector<T> read_numpy_values(nb::handle array, const char* short_name);

using dot::advise_huge_pages;

// A column error as ValueError with its text.
[[noreturn]] void raise_column_error(const qv::Error& e);
// The text of a str object; TypeError naming `what` for anything else.
std::string py_text(nb::handle value, const char* what);
// The numpy array algorithm of py_to_engine_column.
columnar::Column numpy_array_to_column(nb::handle array);
// An engine label as the scalar of the same kind.
using types::label_scalar;

}  // namespace qv::py
