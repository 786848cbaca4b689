// read_json and read_jsonl.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/storage_checks.h"
#include "io/io_error.h"
#include "io/json_lines_reader.h"
#include "io/json_reader.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/module/module_add.h"
#include "python/module/new_objects.h"
#include "python/readers/json_read_steps.h"
#include "python/readers/read_sources.h"
#include "python/readers/reader_functions.h"
#include "types/dtype.h"
#include "types/scalar_parse.h"

namespace qv::py {

namespace {
namespace json_read_functions_local {

constexpr std::string_view kLiteralJsonWarning =
    "Passing literal json to 'read_json' is deprecated and will be removed in a future version. To read from a "
    "literal string, wrap it in a 'StringIO' object.";

std::string_view skip_white_space(std::string_view s) {
  while (const std::size_t n = types::white_space_prefix_length(s)) s.remove_prefix(n);
  return s;
}

bool only_white_space(std::string_view s) { return skip_white_space(s).empty(); }

// The text of a str without copying; raises for a str that is no valid UTF-8 (lone surrogates).
std::string_view str_utf8(nb::handle s) {
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
  if (p == nullptr) throw nb::python_error();
  return {p, static_cast<std::size_t>(n)};
}

nb::object new_str(std::string_view text) {
  return nb::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// The first `nrows` lines that hold more than white space, joined with "\n"; a "\r" before
// a line's "\n" goes with it.
std::string first_record_lines(std::string_view text, std::uint64_t nrows) {
  std::string out;
  std::uint64_t kept = 0;
  std::size_t start = 0;
  while (kept < nrows && start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    else if (end > start && text[end - 1] == '\r') --end;
    const std::string_view line = text.substr(start, end - start);
    start = next;
    if (only_white_space(line)) continue;
    if (kept++ > 0) out += '\n';
    out += line;
  }
  return out;
}

// Calls `callable(*args, **kwargs)`.
nb::object call_with(nb::handle callable, nb::handle args, nb::handle kwargs) {
  PyObject* r = PyObject_Call(callable.ptr(), args.ptr(), kwargs.ptr());
  if (r == nullptr) throw nb::python_error();
  return nb::steal(r);
}

// The Series of a document read with Python's json module.
nb::object read_json_series(nb::handle module, nb::handle text, const std::optional<std::string>& orient) {
  nb::object parsed = nb::module_::import_("json").attr("loads")(text);
  const std::string how = orient.value_or("index");
  nb::object series_class = module.attr("Series");
  if (how == "records" || how == "index") return series_class(parsed);
  if (how != "split") raise_value_error(fmt::format("Invalid value '{}' for option 'orient'", how));
  nb::dict keywords;
  for (const char* key : {"index", "name"}) {
    PyObject* item = PyObject_GetItem(parsed.ptr(), nb::str(key).ptr());
    if (item == nullptr) {
      PyErr_Clear();  // an absent member leaves the keyword out
      continue;
    }
    keywords[key] = nb::steal(item);
  }
  nb::object data = parsed[nb::str("data")];
  return call_with(series_class, nb::make_tuple(data), keywords);
}

io::JsonOrient parse_json_orient(std::string_view orient) {
  if (orient == "records") return io::JsonOrient::Records;
  if (orient == "columns") return io::JsonOrient::Columns;
  if (orient == "index") return io::JsonOrient::Index;
  if (orient == "split") return io::JsonOrient::Split;
  if (orient == "values") return io::JsonOrient::Values;
  raise_value_error(fmt::format("unknown JSON orient {}; expected one of records/columns/index/split/values",
                                types::debug_quoted_text(orient)));
}

nb::object read_json_impl(nb::handle args, nb::handle kwargs) {
  static const Signature sig(
      "read_json", {pos_required("path_or_buf"), pos("orient"), pos("typ"), pos("dtype"), pos("convert_axes"),
                    pos("convert_dates"), pos("keep_default_dates"), pos("precise_float"), pos("date_unit"),
                    pos("encoding"), pos("encoding_errors"), pos("lines"), pos("chunksize"), pos("compression"),
                    pos("nrows"), pos("storage_options"), pos("dtype_backend"), pos("engine")});
  const BoundArgs a = sig.bind(args, kwargs);
  const auto opt_text = [&](std::size_t i, std::string_view name) -> std::optional<std::string> {
    if (!a.given(i)) return std::nullopt;
    const std::optional<std::string_view> t = arg_opt_str(a[i], name);
    return t ? std::optional<std::string>(*t) : std::nullopt;
  };
  const nb::handle source = a[0];
  const std::optional<std::string> orient = opt_text(1, "orient");
  const std::string typ = a.given(2) ? std::string(arg_str(a[2], "typ")) : std::string("frame");
  const nb::handle dtype = a.get_or(3, Py_None);
  const std::optional<bool> convert_axes = a.given(4) ? arg_opt_bool(a[4], "convert_axes") : std::nullopt;
  const nb::handle convert_dates = a.get_or(5, Py_None);
  JsonConvertArgs convert{dtype, convert_dates, arg_flag(a, 6, "keep_default_dates", true), std::nullopt};
  arg_flag(a, 7, "precise_float", false);  // checked, no effect
  convert.date_unit = opt_text(8, "date_unit");
  const std::optional<std::string> encoding = opt_text(9, "encoding");
  const std::string encoding_errors =
      a.given(10) ? std::string(arg_str(a[10], "encoding_errors")) : std::string("strict");
  const bool lines = arg_flag(a, 11, "lines", false);
  const std::optional<std::uint64_t> chunksize = a.given(12) ? arg_opt_count(a[12], "chunksize") : std::nullopt;
  std::optional<std::string> compression("infer");
  if (a.given(13)) compression = opt_text(13, "compression");
  const std::optional<std::uint64_t> nrows = a.given(14) ? arg_opt_count(a[14], "nrows") : std::nullopt;
  const bool storage_options_none = !a.present(15);
  const bool dtype_backend_none = !a.present(16);
  const std::string engine = a.given(17) ? std::string(arg_str(a[17], "engine")) : std::string("ujson");

  reject_unsupported_kwargs("read_json", {{"convert_axes", convert_axes != false},
                                          {"encoding_errors", encoding_errors == "strict"},
                                          {"chunksize", !chunksize},
                                          {"storage_options", storage_options_none},
                                          {"dtype_backend", dtype_backend_none},
                                          {"engine", engine == "ujson"}});
  if (typ != "series" && typ != "frame") raise_value_error(fmt::format("typ={} is an invalid value for typ", typ));
  if (nrows && !lines) raise_value_error("nrows can only be passed if lines=True");

  // The JSON text: a literal document given as a str, or the content of the source.
  std::string content;
  nb::object text_object;  // the same text as a str, made only when Python parses it
  std::string_view text;
  const bool literal = PyUnicode_Check(source.ptr()) && [&] {
    const std::string_view s = skip_white_space(str_utf8(source));
    return !s.empty() && (s[0] == '[' || s[0] == '{');
  }();
  if (literal) {
    warn_future(kLiteralJsonWarning);
    text = str_utf8(source);
    text_object = nb::borrow(source);
  } else {
    content = read_source_text(source, encoding, compression);
    text = content;
  }
  const auto text_as_str = [&] {
    if (!text_object.is_valid()) text_object = new_str(text);
    return text_object;
  };

  nb::object module = nb::module_::import_("quorvin");
  if (orient == "table") return read_json_table(text);

  nb::object result;
  if (typ == "series") {
    result = read_json_series(module, text_as_str(), orient);
  } else if (lines) {
    std::string kept;
    std::string_view records = text;
    if (nrows) {
      kept = first_record_lines(text, *nrows);
      records = kept;
    }
    result = new_dataframe_object(with_io_errors([&] { return io::read_jsonl_frame(records); }));
  } else {
    io::JsonOrient code;
    if (orient) {
      code = parse_json_orient(*orient);
    } else {
      const std::string_view s = skip_white_space(text);
      code = !s.empty() && s[0] == '[' ? io::JsonOrient::Records : io::JsonOrient::Columns;
    }
    result = new_dataframe_object(with_io_errors([&] { return io::read_json_frame(text, code); }));
  }
  return json_post_convert(result, convert);
}

nb::object read_jsonl_impl(nb::handle args, nb::handle kwargs) {
  static const Signature sig("read_jsonl", {pos_required("path")});
  const BoundArgs a = sig.bind(args, kwargs);
  arg_str(a[0], "path");
  // Read through the shared source helper so that a failure names the path as every reader's does.
  const std::string text = read_source_bytes(a[0], std::nullopt);
  if (!columnar::utf8_valid(text))
    throw io_error_to_pyerr(io::IoError::invalid_input("stream did not contain valid UTF-8"));
  return new_dataframe_object(with_io_errors([&] { return io::read_jsonl_frame(text); }));
}

}  // namespace json_read_functions_local
}  // namespace

std::span<const PyMethodDef> json_reader_function_defs() {
  using namespace json_read_functions_local;
  static const std::array<PyMethodDef, 4> table{{
      function_record<read_json_impl>(
          "read_json",
          "read_json(path_or_buf, orient=None, typ=\"frame\", dtype=None, convert_axes=None, convert_dates=None, "
          "keep_default_dates=True, precise_float=False, date_unit=None, encoding=None, encoding_errors=\"strict\", "
          "lines=False, chunksize=None, compression=..., nrows=None, storage_options=None, dtype_backend=None, "
          "engine=\"ujson\")\n--\n\n"
          "Reads a JSON document, or JSON lines, into a DataFrame (or a Series with typ=\"series\")."),
      function_record<read_jsonl_impl>(
          "read_jsonl",
          "read_jsonl(path)\n--\n\n"
          "Reads a JSON lines file into a DataFrame."),
      function_record<to_datetime_impl>(
          "to_datetime",
          "to_datetime(arg, errors=\"raise\", dayfirst=False, yearfirst=False, utc=False, format=None, unit=None, "
          "origin=\"unix\")\n--\n\n"
          "Converts a Series to datetime64 values: date-time texts, numbers counted in `unit` from the epoch."),
      function_record<to_timedelta_impl>(
          "to_timedelta",
          "to_timedelta(arg, unit=None, errors=\"raise\")\n--\n\n"
          "Converts a Series to timedelta64 values: duration texts, numbers counted in `unit`."),
  }};
  return table;
}

}  // namespace qv::py
