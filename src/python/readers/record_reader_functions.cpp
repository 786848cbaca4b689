// json_normalize, the SQL readers and the pickle functions.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "python/args/signature.h"
#include "python/io/writers/pickle_writer.h"
#include "python/module/module_add.h"
#include "python/module/new_objects.h"
#include "python/readers/reader_functions.h"
#include "python/readers/record_readers.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace record_reader_functions_local {

nb::object json_normalize_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("json_normalize",
                             {pos_required("data"), pos("record_path"), pos("meta"), pos("meta_prefix"),
                              pos("record_prefix"), pos("errors"), pos("sep"), pos("max_level")});
  const BoundArgs a = sig.bind(args, kwargs);
  JsonNormalizeArgs j;
  j.data = a[0];
  j.record_path = a[1];
  j.meta = a[2];
  if (a.given(3)) j.meta_prefix = arg_opt_str(a[3], "meta_prefix");
  if (a.given(4)) j.record_prefix = arg_opt_str(a[4], "record_prefix");
  if (a.given(5)) j.errors = arg_str(a[5], "errors");
  if (a.given(6)) j.sep = arg_str(a[6], "sep");
  if (a.given(7)) j.max_level = arg_opt_count(a[7], "max_level");
  return new_dataframe_object(json_normalize_impl(j));
}

// The three SQL readers share one argument list; only the statement differs.
SqlReadArgs bind_sql_args(const BoundArgs& a) {
  SqlReadArgs s;
  s.con = a[1];
  s.index_col = a[2];
  gather_sql_kwargs(a.extra_kwargs, s);
  return s;
}

nb::object read_sql_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("read_sql", {pos_required("sql"), pos_required("con"), pos("index_col")},
                             /*var_args=*/false, /*var_kwargs=*/true);
  const BoundArgs a = sig.bind(args, kwargs);
  const std::string_view sql = arg_str(a[0], "sql");
  return read_sql_statement(sql, bind_sql_args(a));
}

nb::object read_sql_query_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("read_sql_query", {pos_required("sql"), pos_required("con"), pos("index_col")},
                             /*var_args=*/false, /*var_kwargs=*/true);
  const BoundArgs a = sig.bind(args, kwargs);
  const std::string_view sql = arg_str(a[0], "sql");
  return read_sql_statement(sql, bind_sql_args(a));
}

nb::object read_sql_table_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("read_sql_table", {pos_required("table_name"), pos_required("con"), pos("index_col")},
                             /*var_args=*/false, /*var_kwargs=*/true);
  const BoundArgs a = sig.bind(args, kwargs);
  const std::string_view table_name = arg_str(a[0], "table_name");
  const SqlReadArgs s = bind_sql_args(a);
  return read_sql_statement(select_all_statement(table_name), s);
}

nb::object read_pickle_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("read_pickle",
                             {pos_required("filepath_or_buffer"), pos("compression"), pos("storage_options")});
  const BoundArgs a = sig.bind(args, kwargs);
  std::optional<std::string_view> compression = "infer";
  if (a.given(1)) compression = arg_opt_str(a[1], "compression");
  return read_pickle_source(a[0], compression, a[2]);
}

nb::object to_pickle_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("to_pickle", {pos_required("obj"), pos_required("filepath_or_buffer"),
                                           pos("compression"), pos("protocol"), pos("storage_options")});
  const BoundArgs a = sig.bind(args, kwargs);
  std::optional<std::string_view> compression = "infer";
  if (a.given(2)) compression = arg_opt_str(a[2], "compression");
  const int protocol = a.present(3) ? pickle_protocol_arg(a[3]) : 5;
  pickle_object_to_target(a[0], a[1], compression, protocol, a[4]);
  return nb::none();
}

}  // namespace record_reader_functions_local
}  // namespace

std::span<const PyMethodDef> record_reader_function_defs() {
  using namespace record_reader_functions_local;
  static const std::array<PyMethodDef, 6> table{{
      function_record<json_normalize_function>(
          "json_normalize",
          "json_normalize(data, record_path=None, meta=None, meta_prefix=None, record_prefix=None, "
          "errors=\"raise\", sep=\".\", max_level=None)\n--\n\n"
          "Turns parsed JSON data (dicts and lists) into a DataFrame: nested dicts become dotted column "
          "names, or, with record_path, the lists of records at the end of the path become the rows."),
      function_record<read_sql_function>(
          "read_sql",
          "read_sql(sql, con, index_col=None, **kwargs)\n--\n\n"
          "Reads the result of an SQL statement into a DataFrame."),
      function_record<read_sql_query_function>(
          "read_sql_query",
          "read_sql_query(sql, con, index_col=None, **kwargs)\n--\n\n"
          "Reads the result of an SQL query into a DataFrame."),
      function_record<read_sql_table_function>(
          "read_sql_table",
          "read_sql_table(table_name, con, index_col=None, **kwargs)\n--\n\n"
          "Reads every row and column of an SQL table into a DataFrame."),
      function_record<read_pickle_function>(
          "read_pickle",
          "read_pickle(filepath_or_buffer, compression=\"infer\", storage_options=None)\n--\n\n"
          "Loads a pickled object from a path, a bytes object or a binary file object."),
      function_record<to_pickle_function>(
          "to_pickle",
          "to_pickle(obj, filepath_or_buffer, compression=\"infer\", protocol=5, storage_options=None)\n--\n\n"
          "Pickles an object to a path or a binary file object."),
  }};
  return table;
}

}  // namespace qv::py
