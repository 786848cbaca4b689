// read_parquet, read_feather and read_orc: the keywords checked, the source read whole and
// handed to the engine's columnar readers, the `columns` selection applied to the result.
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "io/format_readers.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/io/io_errors.h"
#include "python/io/text/text_keywords.h"
#include "python/module/new_objects.h"
#include "python/readers/read_sources.h"

namespace qv::py {

namespace {
namespace columnar_file_readers_local {

template <class Reader>
nb::object read_columnar(nb::handle source, nb::handle columns, Reader reader) {
  const std::string content = read_source_bytes(source, std::string_view("infer"));
  frame::DataFrame frame = with_io_errors([&] { return reader(content); });
  return new_dataframe_object(apply_columns_argument(frame, columns));
}

}  // namespace columnar_file_readers_local
}  // namespace

nb::object read_parquet_function(nb::handle args, nb::handle kwargs) {
  using namespace columnar_file_readers_local;
  static const Signature sig("read_parquet", {pos_required("path"), pos("engine"), pos("columns"),
                                              pos("storage_options"), pos("filters")},
                             false, true);
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view engine = a.given(1) ? arg_str(a[1], "engine") : std::string_view("auto");
  reject_unsupported_kwargs("read_parquet", {{"engine", engine == "auto" || engine == "pyarrow"},
                                             {"storage_options", !a.present(3)},
                                             {"filters", !a.present(4)}});
  reject_kwargs_not_supported("read_parquet", a.extra_kwargs, {});
  return read_columnar(a[0], a.get_or(2, nb::none()), [](std::string_view c) { return io::parquet_bytes_to_frame(c); });
}

nb::object read_feather_function(nb::handle args, nb::handle kwargs) {
  using namespace columnar_file_readers_local;
  static const Signature sig("read_feather",
                             {pos_required("path"), pos("columns"), pos("use_threads"), pos("storage_options")});
  BoundArgs a = sig.bind(args, kwargs);
  (void)arg_flag(a, 2, "use_threads", true);
  check_opt_dict_arg(a[3], "storage_options");
  if (a.present(3)) raise_not_supported("read_feather(storage_options=...)");
  return read_columnar(a[0], a.get_or(1, nb::none()), [](std::string_view c) { return io::feather_bytes_to_frame(c); });
}

// Every keyword is accepted: the source is read (so a missing file says so) and then refused.
nb::object read_orc_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("read_orc", {pos_required("path"), pos("columns"), pos("dtype_backend"),
                                          pos("filesystem")},
                             false, true);
  BoundArgs a = sig.bind(args, kwargs);
  const std::string content = read_source_bytes(a[0], std::string_view("infer"));
  frame::DataFrame frame = with_io_errors([&] { return io::orc_bytes_to_frame(content); });
  return new_dataframe_object(std::move(frame));
}

}  // namespace qv::py
