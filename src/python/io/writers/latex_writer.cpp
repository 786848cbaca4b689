// DataFrame.to_latex and Series.to_latex.
#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "frame/model/column_select.h"
#include "io/io_error.h"
#include "io/latex_table.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/io/text/text_keywords.h"
#include "python/io/writers/output_targets.h"
#include "python/io/writers/writers_a.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace latex_writer_local {

const Signature& latex_signature() {
  static const Signature sig(
      "to_latex", {pos("buf"), pos("columns"), pos("header"), pos("index"), pos("na_rep"), pos("escape")}, false,
      true);
  return sig;
}

// The text to its target: returned for None, one `write` call for a writable object, else
// the file at the path (created or truncated).
nb::object deliver(nb::handle buf, const std::string& text) {
  if (target_is_none(buf)) return nb::str(text.data(), text.size());
  if (!nb::isinstance<nb::str>(buf)) {
    nb::object write = target_write_method(buf);
    if (write.is_valid()) {
      write(nb::str(text.data(), text.size()));
      return nb::none();
    }
  }
  const std::string path = path_text(buf);
  try {
    io::write_file_bytes(path, text, false);
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  }
  return nb::none();
}

nb::object run(const frame::DataFrame& source, const BoundArgs& a) {
  const bool header = a.given(2) ? arg_bool(a[2], "header") : true;
  const bool index = a.given(3) ? arg_bool(a[3], "index") : true;
  const std::string_view na_rep = a.given(4) ? arg_str(a[4], "na_rep") : std::string_view("NaN");
  const std::optional<bool> escape = a.given(5) ? arg_opt_bool(a[5], "escape") : std::nullopt;
  if (!header) raise_not_supported("to_latex(header=False)");
  reject_kwargs_not_supported("to_latex", a.extra_kwargs, {});
  frame::DataFrame frame = apply_columns_argument(source, a[1]);
  io::LatexOptions options{std::string(na_rep), index, escape.value_or(false)};
  std::string text;
  try {
    text = io::render_latex_table(frame, options);
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  return deliver(a[0], text);
}

}  // namespace latex_writer_local
}  // namespace

nb::object frame_to_latex_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  BoundArgs a = latex_writer_local::latex_signature().bind(args, kwargs);
  auto frame = extract_shared<PyDataFrame>(self);
  return latex_writer_local::run(frame->value, a);
}

nb::object series_to_latex_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  BoundArgs a = latex_writer_local::latex_signature().bind(args, kwargs);
  frame::DataFrame frame = series_writer_frame_of(self);
  return latex_writer_local::run(frame, a);
}

}  // namespace qv::py
