// to_stata, to_parquet, to_feather, to_xarray, and the refusals of ORC, HDF5 and BigQuery.
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "io/io_error.h"
#include "io/other_formats.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/io/text/to_dict_export.h"
#include "python/io/writers/output_targets.h"
#include "python/io/writers/writers_a.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace other_writers_formats_local {

template <class F>
std::string render_or_raise(F&& render) {
  try {
    return render();
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace other_writers_formats_local
}  // namespace

nb::object frame_to_stata_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_stata", {pos_required("path"), pos("convert_dates"), pos("write_index")}, false,
                             true);
  BoundArgs a = sig.bind(args, kwargs);
  const bool write_index = a.given(2) ? arg_bool(a[2], "write_index") : true;
  auto frame = extract_shared<PyDataFrame>(self);
  if (a.present(1)) raise_not_supported("to_stata(convert_dates=...)");
  reject_kwargs_not_supported("to_stata", a.extra_kwargs, {});
  std::string bytes = other_writers_formats_local::render_or_raise(
      [&] { return io::write_stata_bytes(frame->value, write_index); });
  write_bytes_to_buf(a[0], std::move(bytes));
  return nb::none();
}

nb::object frame_to_parquet_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_parquet", {pos("path"), pos("engine"), pos("compression"), pos("index")}, false,
                             true);
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view engine = a.given(1) ? arg_str(a[1], "engine") : std::string_view("auto");
  const std::optional<std::string_view> compression =
      a.given(2) ? arg_opt_str(a[2], "compression") : std::optional<std::string_view>("snappy");
  const std::optional<bool> index = a.given(3) ? arg_opt_bool(a[3], "index") : std::nullopt;
  auto frame = extract_shared<PyDataFrame>(self);
  if (engine != "auto" && engine != "pyarrow" && engine != "fastparquet") {
    raise_value_error("engine must be one of 'pyarrow', 'fastparquet'");
  }
  if (compression && *compression != "snappy") {
    raise_not_supported(fmt::format("to_parquet(compression='{}')", *compression));
  }
  reject_kwargs_not_supported("to_parquet", a.extra_kwargs, {});
  std::string bytes = other_writers_formats_local::render_or_raise(
      [&] { return io::write_parquet_bytes(frame->value, compression.has_value(), index); });
  return write_bytes_to_buf(a.present(0) ? a[0] : nb::handle(), std::move(bytes));
}

nb::object frame_to_feather_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_feather", {pos_required("path")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  auto frame = extract_shared<PyDataFrame>(self);
  reject_kwargs_not_supported("to_feather", a.extra_kwargs, {});
  std::string bytes =
      other_writers_formats_local::render_or_raise([&] { return io::frame_to_feather_bytes(frame->value); });
  write_bytes_to_buf(a[0], std::move(bytes));
  return nb::none();
}

nb::object frame_to_orc_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_orc", {pos("path"), kw_only("engine"), kw_only("index"), kw_only("engine_kwargs")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view engine = a.given(1) ? arg_str(a[1], "engine") : std::string_view("pyarrow");
  if (a.given(2)) (void)arg_opt_bool(a[2], "index");
  auto frame = extract_shared<PyDataFrame>(self);
  if (engine != "pyarrow") raise_value_error("engine must be 'pyarrow'");
  reject_unsupported_kwargs("DataFrame.to_orc", {{"engine_kwargs", !a.present(3)}});
  other_writers_formats_local::render_or_raise([&] { return io::write_orc_bytes(frame->value); });
  return nb::none();
}

nb::object frame_to_hdf_method(nb::handle, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_hdf", {pos_required("path_or_buf"), pos_required("key")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  (void)arg_str(a[1], "key");
  raise_not_supported("to_hdf (no HDF5 backend in this build)");
}

nb::object series_to_hdf_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  return frame_to_hdf_method(self, std::move(args), std::move(kwargs));
}

nb::object frame_to_gbq_method(nb::handle, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_gbq", {pos_required("destination_table")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  (void)arg_str(a[0], "destination_table");
  raise_not_supported("to_gbq (no BigQuery backend)");
}

// Only an ImportError means xarray is unusable; any other failure of the import or of
// Dataset is the caller's to see, not a reason to hand back a dict silently.
nb::object frame_to_xarray_method(nb::handle self) {
  auto frame = extract_shared<PyDataFrame>(self);
  nb::object xarray;
  try {
    xarray = nb::module_::import_("xarray");
  } catch (nb::python_error& e) {
    if (!e.matches(PyExc_ImportError)) throw;
  }
  nb::object columns;
  try {
    columns = frame_to_dict(frame->value, "list");
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  if (!xarray.is_valid()) return columns;
  return xarray.attr("Dataset")(columns);
}

}  // namespace qv::py
