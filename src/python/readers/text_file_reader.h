// TextFileReader: chunked reading of a CSV source.
#pragma once

#include <cstdint>
#include <optional>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// The next rows (all that are left without a limit) parsed with the header rows. A used-up
// reader raises StopIteration without arguments; a failed read leaves the position.
frame::DataFrame read_text_chunk(PyTextFileReader& reader, std::optional<std::uint64_t> limit);

// The TextFileReader class.
nb::handle build_text_file_reader_class();

}  // namespace qv::py
