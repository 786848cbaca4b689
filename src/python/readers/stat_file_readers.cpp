// read_stata, read_sas and read_spss: keyword checks and refusals, the engine readers, then
// the column selection and index column of the result.
#include <sys/stat.h>

#include <optional>
#include <string>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "frame/reshape/reshape_axes.h"
#include "io/stat_text_readers.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/io/text/text_keywords.h"
#include "python/module/new_objects.h"
#include "python/readers/other_readers.h"
#include "python/readers/read_sources.h"

namespace qv::py {

namespace {
namespace stat_file_readers_local {

// The column named by `index` (not None: must be a str) becomes the row index.
frame::DataFrame with_index_column(frame::DataFrame frame, nb::handle index, std::string_view arg_name) {
  if (!index.is_valid() || index.is_none()) return frame;
  std::string name(arg_str(index, arg_name));
  try {
    return frame::set_index_keys(frame, {std::move(name)});
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace stat_file_readers_local
}  // namespace

nb::object read_stata_entry(nb::handle args, nb::handle kwargs) {
  using namespace stat_file_readers_local;
  static const Signature sig(
      "read_stata", {pos_required("filepath_or_buffer"), pos("convert_dates"), pos("convert_categoricals"),
                     pos("index_col"), pos("convert_missing"), pos("preserve_dtypes"), pos("columns"),
                     pos("order_categoricals"), pos("chunksize"), pos("iterator"), pos("compression"),
                     pos("storage_options")});
  const BoundArgs a = sig.bind(args, kwargs);
  // convert_dates, convert_categoricals and order_categoricals are checked and have no effect.
  (void)arg_flag(a, 1, "convert_dates", true);
  (void)arg_flag(a, 2, "convert_categoricals", true);
  const bool convert_missing = arg_flag(a, 4, "convert_missing", false);
  const bool preserve_dtypes = arg_flag(a, 5, "preserve_dtypes", true);
  (void)arg_flag(a, 7, "order_categoricals", true);
  const std::optional<std::uint64_t> chunksize = a.given(8) ? arg_opt_count(a[8], "chunksize") : std::nullopt;
  const bool iterator = arg_flag(a, 9, "iterator", false);
  // The compression is always inferred from the path; the argument is only checked.
  if (a.given(10)) (void)arg_str(a[10], "compression");
  check_opt_dict_arg(a[11], "storage_options");
  if (chunksize || a.present(11) || convert_missing || iterator) {
    raise_not_supported("read_stata(convert_missing/chunksize/iterator/storage_options=...)");
  }
  const std::string bytes = read_source_bytes(a[0], std::string_view("infer"));
  frame::DataFrame frame = with_io_errors([&] { return io::read_stata_bytes(bytes, preserve_dtypes); });
  frame = apply_columns_argument(frame, a.given(6) ? a[6] : nb::handle());
  frame = with_index_column(std::move(frame), a.given(3) ? a[3] : nb::handle(), "index_col");
  return new_dataframe_object(std::move(frame));
}

nb::object read_sas_entry(nb::handle args, nb::handle kwargs) {
  using namespace stat_file_readers_local;
  static const Signature sig("read_sas", {pos_required("filepath_or_buffer"), pos("format"), pos("index"),
                                          pos("encoding"), pos("chunksize"), pos("iterator"), pos("compression")});
  const BoundArgs a = sig.bind(args, kwargs);
  // format and compression are checked and have no effect: the reader tells the kinds apart.
  if (a.given(1)) (void)arg_opt_str(a[1], "format");
  const bool encoding = a.given(3) && arg_opt_str(a[3], "encoding").has_value();
  const bool chunksize = a.given(4) && arg_opt_count(a[4], "chunksize").has_value();
  const bool iterator = arg_flag(a, 5, "iterator", false);
  if (a.given(6)) (void)arg_str(a[6], "compression");
  if (iterator || encoding || chunksize) raise_not_supported("read_sas(encoding/chunksize/iterator=...)");

  std::string path;
  try {
    path = fspath_text(a[0]);
  } catch (nb::python_error&) {
    raise_not_supported("read_sas(<buffer>)");  // a buffer or another object without a path
  }
  struct stat info;
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) {
    raise_py(PyExc_FileNotFoundError, fmt::format("No such file or directory: '{}'", path));
  }
  frame::DataFrame frame = with_io_errors([&] { return io::read_sas_file(path); });
  frame = with_index_column(std::move(frame), a.given(2) ? a[2] : nb::handle(), "index");
  return new_dataframe_object(std::move(frame));
}

nb::object read_spss_entry(nb::handle args, nb::handle kwargs) {
  using namespace stat_file_readers_local;
  static const Signature sig("read_spss",
                             {pos_required("path"), pos("usecols"), pos("convert_categoricals"), pos("dtype_backend")});
  const BoundArgs a = sig.bind(args, kwargs);
  (void)arg_flag(a, 2, "convert_categoricals", true);
  raise_not_supported("read_spss (no native .sav reader yet)");
}

}  // namespace qv::py
