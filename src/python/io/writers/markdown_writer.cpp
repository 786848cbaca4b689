// DataFrame.to_markdown and Series.to_markdown, and the shared refusal of keywords that
// would be forwarded to a table-formatting library.
#include <Python.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "frame/model/frame_error.h"
#include "frame/render/markdown_table.h"
#include "frame/render/series_to_frame.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/io/writers/output_targets.h"
#include "python/io/writers/writers_a.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

void reject_forwarded_kwargs(std::string_view method, std::string_view library, nb::handle kwargs) {
  if (!kwargs.is_valid() || kwargs.is_none()) return;
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  if (!PyDict_Next(kwargs.ptr(), &pos, &key, &value)) return;
  std::string key_text = nb::cast<std::string>(nb::str(nb::handle(key)));
  throw not_supported_error(
      fmt::format("{}({}=...), a keyword dizuro passes to {},", method, key_text, library));
}

frame::DataFrame series_writer_frame(const frame::Series& series) {
  frame::Series named = frame::series_clone(series);
  if (named.name.text.empty()) named.name = index::label_name_from_str("0");
  return frame::series_to_frame(named);
}

frame::DataFrame series_writer_frame_of(nb::handle self) {
  auto series = extract_shared<PySeries>(self);
  try {
    return series_writer_frame(series->value);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

namespace {
namespace markdown_writer_local {

const Signature& markdown_signature() {
  static const Signature sig("to_markdown",
                             {pos("buf"), pos("mode"), pos("index"), pos("storage_options")}, false, true);
  return sig;
}

// The argument kinds, read before the object is borrowed so that a bad argument comes first.
struct MarkdownArgs {
  nb::handle buf;
  std::string_view mode = "wt";
  bool index = true;
  bool storage_options = false;
  nb::handle kwargs;
};

MarkdownArgs parse(const BoundArgs& a) {
  MarkdownArgs m;
  m.buf = a.present(0) ? a[0] : nb::handle();
  if (a.given(1)) m.mode = arg_str(a[1], "mode");
  if (a.given(2)) m.index = arg_bool(a[2], "index");
  m.storage_options = a.present(3);
  m.kwargs = a.extra_kwargs;
  return m;
}

nb::object run(const frame::DataFrame& frame, const MarkdownArgs& m) {
  const bool mode_ok = m.mode == "wt" || m.mode == "at" || m.mode == "w" || m.mode == "a";
  reject_unsupported_kwargs("DataFrame.to_markdown", {{"mode", mode_ok}, {"storage_options", !m.storage_options}});
  reject_forwarded_kwargs("DataFrame.to_markdown", "tabulate", m.kwargs);
  std::string text;
  try {
    text = frame::to_markdown_impl(frame, m.index);
  } catch (const qv::Error& e) {
    raise_value_error(frame::frame_error_display(e));
  }
  const bool append = !m.mode.empty() && m.mode.front() == 'a';
  return write_text_to_target(m.buf, std::move(text), append);
}

}  // namespace markdown_writer_local
}  // namespace

nb::object frame_to_markdown_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  BoundArgs a = markdown_writer_local::markdown_signature().bind(args, kwargs);
  const auto m = markdown_writer_local::parse(a);
  auto frame = extract_shared<PyDataFrame>(self);
  return markdown_writer_local::run(frame->value, m);
}

nb::object series_to_markdown_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  BoundArgs a = markdown_writer_local::markdown_signature().bind(args, kwargs);
  const auto m = markdown_writer_local::parse(a);
  frame::DataFrame frame = series_writer_frame_of(self);
  return markdown_writer_local::run(frame, m);
}

}  // namespace qv::py
