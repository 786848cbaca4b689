// What the read_csv keyword steps hand to the read and the finishing steps: everything the
// keywords ask for that has no field in the engine's options record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "io/csv_read_options.h"
#include "python/readers/csv_read_plan.h"
#include "python/readers/read_csv_args.h"

namespace qv::py {

namespace nb = nanobind;

struct CsvReadPlan {
  // Two or more header rows; the options then read without a header.
  std::optional<std::vector<std::uint64_t>> header_list;
  // A separator of two or more bytes, carried out by rewriting the text.
  std::optional<std::string> pattern_sep;
  // None: no decompression.
  std::optional<std::string> compression = std::string("infer");
  bool skip_blank_lines = true;
  bool dayfirst = false;
  nb::object date_format;  // invalid when absent
  nb::object converters;   // invalid when absent
  // parse_dates given as a bool: the row index becomes dates after the read.
  bool parse_index_dates = false;
  // parse_dates converted after the read (date_format given or dayfirst set).
  std::optional<std::vector<std::string>> deferred_dates;
  // usecols went to the engine as a list of names.
  bool usecols_in_engine = false;
  CsvDtypePlan dtype;
  // Index columns as positions, for a header list.
  std::vector<std::uint64_t> header_index_positions;
};

// A borrowed entry of the extra keywords (invalid when absent or when `kwargs` is); a lookup
// error (a key whose __eq__ raises) is raised, never dropped.
nb::handle kwargs_entry(nb::handle kwargs, const char* key);

// Takes `compression` out of the extra keywords: absent is "infer", None no decompression, a
// dict its "method" entry (none when missing or None), otherwise a str. Lookup errors raise.
std::optional<std::string> take_compression_keyword(nb::handle kwargs);

// Reads the whole source and applies the rewrites that come before the options are filled:
// the pattern separator (setting options.delimiter), blank rows and skipped rows.
std::string read_csv_input(nb::handle source, const ReadCsvArgs& args, io::CsvReadOptions& options,
                           const CsvReadPlan& plan);

// The header-list preparation, the engine read, the re-reads and every finishing step, in
// their fixed order.
frame::DataFrame read_and_finish_csv(std::string text, const ReadCsvArgs& args, io::CsvReadOptions& options,
                                     CsvReadPlan& plan);

}  // namespace qv::py
