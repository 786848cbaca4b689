// read_fwf and read_clipboard: text tables read through the CSV machinery. read_fwf turns
// fixed-width text into CSV text and hands it to the module's own read_csv, looked up at
// each call so that a replaced quorvin.read_csv takes effect.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "io/stat_text_readers.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/module/new_objects.h"
#include "python/readers/other_readers.h"
#include "python/readers/read_sources.h"

namespace qv::py {

namespace {
namespace fwf_clipboard_readers_local {

std::vector<std::pair<std::uint64_t, std::uint64_t>> colspecs_arg(nb::handle value) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (nb::handle item : arg_sequence_items(value, "colspecs")) {
    if (!PyTuple_Check(item.ptr())) {
      raise_arg_error("colspecs", fmt::format("'{}' object cannot be converted to 'PyTuple'", type_name_of(item)));
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(item.ptr());
    if (n != 2) {
      raise_arg_error("colspecs", fmt::format("expected tuple of length 2, but got tuple of length {}", n));
    }
    out.emplace_back(arg_count(PyTuple_GET_ITEM(item.ptr(), 0), "colspecs"),
                     arg_count(PyTuple_GET_ITEM(item.ptr(), 1), "colspecs"));
  }
  return out;
}

std::vector<std::uint64_t> widths_arg(nb::handle value) {
  std::vector<std::uint64_t> out;
  for (nb::handle item : arg_sequence_items(value, "widths")) out.push_back(arg_count(item, "widths"));
  return out;
}

// skiprows reaches the converter only as a non-negative integer; any other value is left to
// read_csv alone.
std::optional<std::uint64_t> converter_skiprows(nb::handle kwds) {
  PyObject* value = PyDict_GetItemString(kwds.ptr(), "skiprows");
  if (value == nullptr) {
    if (PyErr_Occurred()) throw nb::python_error();
    return std::nullopt;
  }
  return count_if_integer(value);
}

nb::object import_attr(const char* module, const char* name) {
  nb::object m = nb::steal(PyImport_ImportModule(module));
  if (!m.is_valid()) throw nb::python_error();
  nb::object attr = nb::steal(PyObject_GetAttrString(m.ptr(), name));
  if (!attr.is_valid()) throw nb::python_error();
  return attr;
}

}  // namespace fwf_clipboard_readers_local
}  // namespace

nb::object read_fwf_entry(nb::handle args, nb::handle kwargs) {
  using namespace fwf_clipboard_readers_local;
  static const Signature sig("read_fwf",
                             {pos_required("filepath_or_buffer"), pos("colspecs"), pos("widths"), pos("infer_nrows")},
                             /*var_args=*/false, /*var_kwargs=*/true);
  const BoundArgs a = sig.bind(args, kwargs);
  const std::uint64_t infer_nrows = a.given(3) ? arg_count(a[3], "infer_nrows") : 100;
  nb::object kwds = a.extra_kwargs.is_valid() ? a.extra_kwargs : nb::object(nb::dict());
  reject_unsupported_kwargs("read_fwf", {{"infer_nrows", infer_nrows == 100}});
  // Refused whatever its value: a delimiter has no meaning for fixed-width columns.
  const int has_delimiter = PyDict_Contains(kwds.ptr(), nb::str("delimiter").ptr());
  if (has_delimiter < 0) throw nb::python_error();
  if (has_delimiter) raise_not_supported("read_fwf(delimiter=...)");

  io::FixedWidthOptions options;
  if (a.present(1)) options.colspecs = colspecs_arg(a[1]);
  if (a.present(2)) options.widths = widths_arg(a[2]);
  options.skiprows = converter_skiprows(kwds);

  const std::string text = read_source_utf8(a[0]);
  std::string csv = with_io_errors([&] { return io::fixed_width_to_csv(text, options); });

  nb::object buffer = import_attr("io", "StringIO")(nb::str(csv.data(), csv.size()));
  nb::object read_csv = import_attr("quorvin", "read_csv");
  nb::object result = nb::steal(PyObject_Call(read_csv.ptr(), nb::make_tuple(buffer).ptr(), kwds.ptr()));
  if (!result.is_valid()) throw nb::python_error();
  return result;
}

nb::object read_clipboard_entry(nb::handle args, nb::handle kwargs) {
  static const Signature sig("read_clipboard", {pos("sep")}, /*var_args=*/false, /*var_kwargs=*/true);
  const BoundArgs a = sig.bind(args, kwargs);
  const std::string_view sep = a.given(0) ? arg_str(a[0], "sep") : std::string_view("\\s+");
  if (sep != "\\s+") raise_not_supported("read_clipboard(sep=...)");
  // Every further keyword is refused, None values included: read_clipboard(header=None)
  // asks for something the reader does not do, and passing it over would read the first
  // row as a header all the same.
  if (a.extra_kwargs.is_valid()) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    if (PyDict_Next(a.extra_kwargs.ptr(), &pos, &key, &value)) {
      raise_not_supported(fmt::format("read_clipboard({}=...)", arg_str(key, "key")));
    }
  }
  frame::DataFrame frame = with_io_errors([] { return io::read_clipboard_frame(); });
  return new_dataframe_object(std::move(frame));
}

}  // namespace qv::py
