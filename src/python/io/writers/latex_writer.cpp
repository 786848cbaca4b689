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

// The argument kinds, read before the object is borrowed so that a bad argument comes first.
struct LatexArgs {
  nb::handle buf;
  nb::handle columns;
  bool header = true;
  io::LatexOptions options{"NaN", true, false};
  nb::handle kwargs;
};

LatexArgs parse(const BoundArgs& a) {
  LatexArgs l;
  l.buf = a[0];
  l.columns = a[1];
  if (a.given(2)) l.header = arg_bool(a[2], "header");
  if (a.given(3)) l.options.index = arg_bool(a[3], "index");
  if (a.given(4)) l.options.na_rep = std::string(arg_str(a[4], "na_rep"));
  if (a.given(5)) l.options.escape = arg_opt_bool(a[5], "escape").value_or(false);
  l.kwargs = a.extra_kwargs;
  return l;
}

nb::object run(const frame::DataFrame& source, const LatexArgs& l) {
  if (!l.header) raise_not_supported("to_latex(header=False)");
  reject_kwargs_not_supported("to_latex", l.kwargs, {});
  frame::DataFrame frame = apply_columns_argument(source, l.columns);
  std::string text;
  try {
    text = io::render_latex_table(frame, l.options);
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  return write_text_to_target(l.buf, std::move(text), false);
}

}  // namespace latex_writer_local
}  // namespace

nb::object frame_to_latex_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  BoundArgs a = latex_writer_local::latex_signature().bind(args, kwargs);
  const auto l = latex_writer_local::parse(a);
  auto frame = extract_shared<PyDataFrame>(self);
  return latex_writer_local::run(frame->value, l);
}

nb::object series_to_latex_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  BoundArgs a = latex_writer_local::latex_signature().bind(args, kwargs);
  const auto l = latex_writer_local::parse(a);
  frame::DataFrame frame = series_writer_frame_of(self);
  return latex_writer_local::run(frame, l);
}

}  // namespace qv::py
