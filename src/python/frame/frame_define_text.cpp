// DataFrame.__repr__ and DataFrame.to_string.
#include <string>

#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/frame/frame_class.h"
#include "python/io/text/frame_text.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_define_text_local {

nb::object frame_repr(nb::handle self) {
  auto frame = extract_shared<PyDataFrame>(self);
  return new_str(frame_display_text(frame->value));
}

std::optional<std::string> opt_text(nb::handle v, std::string_view name) {
  if (auto t = arg_opt_str(v, name)) return std::string(*t);
  return std::nullopt;
}

nb::object frame_to_string_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.to_string",
                             {pos("buf"), pos("columns"), pos("col_space"), pos("header"), pos("index"),
                              pos("na_rep"), pos("formatters"), pos("float_format"), pos("sparsify"),
                              pos("index_names"), pos("justify"), pos("max_rows"), pos("max_cols"),
                              pos("show_dimensions"), pos("decimal"), pos("line_width"), pos("min_rows"),
                              pos("max_colwidth"), pos("encoding")});
  const BoundArgs a = sig.bind(args, kwargs);
  const nb::handle none = Py_None;
  const bool index = a.given(4) ? arg_bool(a[4], "index") : true;
  std::string na_rep = a.given(5) ? std::string(arg_str(a[5], "na_rep")) : "NaN";
  const std::optional<bool> sparsify = a.given(8) ? arg_opt_bool(a[8], "sparsify") : std::nullopt;
  const bool index_names = a.given(9) ? arg_bool(a[9], "index_names") : true;
  std::optional<std::string> justify = a.given(10) ? opt_text(a[10], "justify") : std::nullopt;
  const auto max_rows = a.given(11) ? arg_opt_count(a[11], "max_rows") : std::nullopt;
  const auto max_cols = a.given(12) ? arg_opt_count(a[12], "max_cols") : std::nullopt;
  std::string decimal = a.given(14) ? std::string(arg_str(a[14], "decimal")) : ".";
  const auto line_width = a.given(15) ? arg_opt_count(a[15], "line_width") : std::nullopt;
  const auto min_rows = a.given(16) ? arg_opt_count(a[16], "min_rows") : std::nullopt;
  const auto max_colwidth = a.given(17) ? arg_opt_count(a[17], "max_colwidth") : std::nullopt;
  std::optional<std::string> encoding = a.given(18) ? opt_text(a[18], "encoding") : std::nullopt;
  auto frame = extract_shared<PyDataFrame>(self);
  return frame_to_string(frame->value, a.get_or(0, none), a.get_or(1, none), a.get_or(2, none), a.get_or(3, none),
                         index, std::move(na_rep), a.get_or(6, none), a.get_or(7, none), sparsify, index_names,
                         std::move(justify), max_rows, max_cols, a.get_or(13, none), std::move(decimal), line_width,
                         min_rows, max_colwidth, std::move(encoding));
}

}  // namespace frame_define_text_local
}  // namespace

void define_frame_text(FrameClass& cls) {
  using namespace frame_define_text_local;
  cls.def("__repr__", &frame_repr);
  cls.def("to_string", &frame_to_string_method,
          nb::sig("def to_string(self, buf=None, columns=None, col_space=None, header=None, index=True, "
                  "na_rep='NaN', formatters=None, float_format=None, sparsify=None, index_names=True, "
                  "justify=None, max_rows=None, max_cols=None, show_dimensions=None, decimal='.', "
                  "line_width=None, min_rows=None, max_colwidth=None, encoding=None)"));
}

}  // namespace qv::py
