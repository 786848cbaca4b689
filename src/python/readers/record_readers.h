// The bodies behind json_normalize, the SQL readers and the pickle functions; the module
// functions bind their arguments in record_reader_functions.cpp and call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// ---- json_normalize ----

struct JsonNormalizeArgs {
  nb::handle data;
  nb::handle record_path;  // invalid or None: flatten mode
  nb::handle meta;         // invalid or None: no meta entries
  std::optional<std::string_view> meta_prefix;
  std::optional<std::string_view> record_prefix;
  std::string_view errors = "raise";
  std::string_view sep = ".";
  std::optional<std::uint64_t> max_level;
};

// The table of already-parsed JSON data. Raises nb::python_error.
frame::DataFrame json_normalize_impl(const JsonNormalizeArgs& args);

// ---- SQL ----

struct SqlReadArgs {
  nb::handle con;
  nb::handle index_col;  // invalid or None: absent
  nb::handle params;     // likewise for the three below
  nb::handle parse_dates;
  nb::handle dtype;
  std::optional<std::uint64_t> chunksize;
};

// Reads the keyword arguments of read_sql, read_sql_query and read_sql_table into `out`, in
// the order given; the first keyword they do not take is refused.
void gather_sql_kwargs(nb::handle kwargs, SqlReadArgs& out);
// Runs `statement` and gives a new DataFrame, or an iterator over DataFrames with a
// chunksize.
nb::object read_sql_statement(std::string_view statement, const SqlReadArgs& args);
// The statement that reads every row and column of the table, its name quoted as an identifier.
std::string select_all_statement(std::string_view table_name);

// ---- pickle ----

// The unpickled content of the source; `compression` none means no decompression.
nb::object read_pickle_source(nb::handle source, std::optional<std::string_view> compression,
                              nb::handle storage_options);

}  // namespace qv::py
