// read_csv and read_table: argument conversion and the choice between a frame and a reader.
#include "python/readers/read_csv_args.h"

#include <array>
#include <string>

#include <nanobind/stl/string.h>

#include "python/args/signature.h"
#include "python/module/module_add.h"
#include "python/module/new_objects.h"
#include "python/readers/read_csv_plan_internal.h"
#include "python/readers/reader_functions.h"

namespace qv::py {

namespace {
namespace read_csv_function_local {

enum Arg : std::size_t {
  kSource,
  kSep,
  kDelimiter,
  kNames,
  kIndexCol,
  kUsecols,
  kDtype,
  kParseDates,
  kNaValues,
  kKeepDefaultNa,
  kSkiprows,
  kNrows,
  kEncoding,
};

const Signature& csv_signature(bool table) {
  static const auto make = [](std::string_view name) {
    return Signature(name,
                     {pos_required("filepath_or_buffer"), pos("sep"), kw_only("delimiter"), kw_only("names"),
                      kw_only("index_col"), kw_only("usecols"), kw_only("dtype"), kw_only("parse_dates"),
                      kw_only("na_values"), kw_only("keep_default_na"), kw_only("skiprows"), kw_only("nrows"),
                      kw_only("encoding")},
                     /*var_args=*/false, /*var_kwargs=*/true);
  };
  static const Signature csv = make("read_csv");
  static const Signature tsv = make("read_table");
  return table ? tsv : csv;
}

nb::object optional_object(const BoundArgs& a, std::size_t i) {
  return a.present(i) ? nb::borrow(a[i]) : nb::object();
}

std::optional<std::string> optional_text(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (!a.present(i)) return std::nullopt;
  return std::string(arg_str(a[i], name));
}

bool kwargs_ask_for_chunks(nb::handle kwargs) {
  if (!kwargs.is_valid()) return false;
  return kwargs_entry(kwargs, "chunksize").is_valid() || kwargs_entry(kwargs, "iterator").is_valid();
}

nb::object read_csv_impl(nb::handle args, nb::handle kwargs, bool table) {
  const BoundArgs a = csv_signature(table).bind(args, kwargs);
  // Every parameter converts before anything is read.
  ReadCsvArgs record;
  record.sep = optional_text(a, kSep, "sep");
  record.delimiter = optional_text(a, kDelimiter, "delimiter");
  if (a.present(kNames)) record.names = arg_str_list(a[kNames], "names");
  record.index_col = optional_object(a, kIndexCol);
  record.usecols = optional_object(a, kUsecols);
  record.dtype = optional_object(a, kDtype);
  record.parse_dates = optional_object(a, kParseDates);
  record.na_values = optional_object(a, kNaValues);
  record.keep_default_na = a.given(kKeepDefaultNa) ? arg_bool(a[kKeepDefaultNa], "keep_default_na") : true;
  record.skiprows = optional_object(a, kSkiprows);
  record.nrows = arg_opt_count(a[kNrows], "nrows");
  record.encoding = optional_text(a, kEncoding, "encoding");
  record.kwargs = a.extra_kwargs;

  const char default_sep = table ? '\t' : ',';
  // Without either keyword the reader step has nothing to remove and answers "not chunked".
  if (kwargs_ask_for_chunks(record.kwargs)) {
    nb::object reader = open_text_file_reader(a[kSource], default_sep, record);
    if (reader.is_valid()) return reader;
  }
  return new_dataframe_object(read_csv_options(a[kSource], default_sep, record));
}

nb::object read_csv_entry(nb::handle args, nb::handle kwargs) { return read_csv_impl(args, kwargs, false); }
nb::object read_table_entry(nb::handle args, nb::handle kwargs) { return read_csv_impl(args, kwargs, true); }

}  // namespace read_csv_function_local
}  // namespace

std::span<const PyMethodDef> csv_reader_function_defs() {
  using namespace read_csv_function_local;
  static const std::array<PyMethodDef, 2> table{{
      function_record<read_csv_entry>(
          "read_csv",
          "read_csv(filepath_or_buffer, sep=None, *, delimiter=None, names=None, index_col=None, usecols=None, "
          "dtype=None, parse_dates=None, na_values=None, keep_default_na=True, skiprows=None, nrows=None, "
          "encoding=None, **kwargs)\n--\n\n"
          "Read a CSV into a DataFrame.\n\n"
          "filepath_or_buffer is a path, a bytes object or a file-like object; it is read whole. With chunksize\n"
          "or iterator, a TextFileReader is returned instead of a DataFrame."),
      function_record<read_table_entry>(
          "read_table",
          "read_table(filepath_or_buffer, sep=None, *, delimiter=None, names=None, index_col=None, usecols=None, "
          "dtype=None, parse_dates=None, na_values=None, keep_default_na=True, skiprows=None, nrows=None, "
          "encoding=None, **kwargs)\n--\n\n"
          "Read delimited text into a DataFrame: `read_csv` with a tab separator by default."),
  }};
  return table;
}

}  // namespace qv::py
