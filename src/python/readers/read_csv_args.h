// The converted arguments of one read_csv or read_table call, and the reads they drive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// Absent values are empty optionals or invalid handles; the handles hold new references and
// release them with the record. `kwargs` is a dict of the other keywords (invalid when none
// were given); steps remove the entries they consume.
struct ReadCsvArgs {
  std::optional<std::string> sep;
  std::optional<std::string> delimiter;
  std::optional<std::vector<std::string>> names;
  nb::object index_col;
  nb::object usecols;
  nb::object dtype;
  nb::object parse_dates;
  nb::object na_values;
  bool keep_default_na = true;
  nb::object skiprows;
  std::optional<std::uint64_t> nrows;
  std::optional<std::string> encoding;
  nb::object kwargs;
};

// Reads the source whole, turns the keywords into reader options, reads and finishes the
// frame. `default_sep` is ',' for read_csv and '\t' for read_table. Raises nb::python_error.
frame::DataFrame read_csv_options(nb::handle source, char default_sep, ReadCsvArgs& args);

// Removes `chunksize` and `iterator` from args.kwargs in every case. Returns a new
// TextFileReader object when chunked reading was asked for, else an invalid object.
nb::object open_text_file_reader(nb::handle source, char default_sep, ReadCsvArgs& args);

}  // namespace qv::py
