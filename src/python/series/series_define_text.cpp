// Series.__repr__ and Series.to_string.
#include <string>

#include "columnar/gather/gather.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/frame/frame_class.h"
#include "python/io/text/frame_text.h"
#include "python/io/text/series_text.h"
#include "python/io/writers/output_targets.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace series_define_text_local {

nb::object series_repr(nb::handle self) {
  auto series = extract_shared<PySeries>(self);
  return new_str(series_display_text(series->value));
}

nb::object series_to_string(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.to_string",
                             {pos("buf"), pos("na_rep"), pos("float_format"), pos("header"), pos("index"),
                              pos("length"), pos("dtype"), pos("name"), pos("max_rows"), pos("min_rows")});
  const BoundArgs a = sig.bind(args, kwargs);
  const nb::handle none = Py_None;
  CellSettings settings;
  settings.na_rep = a.given(1) ? std::string(arg_str(a[1], "na_rep")) : "NaN";
  settings.float_format = nb::borrow(a.get_or(2, none));
  const bool header = a.given(3) ? arg_bool(a[3], "header") : true;
  const bool index = a.given(4) ? arg_bool(a[4], "index") : true;
  const bool length = a.given(5) ? arg_bool(a[5], "length") : false;
  const bool dtype = a.given(6) ? arg_bool(a[6], "dtype") : false;
  const bool name = a.given(7) ? arg_bool(a[7], "name") : false;
  ReprDisplayOptions options;
  options.max_rows = a.given(8) ? arg_opt_count(a[8], "max_rows") : std::nullopt;
  options.min_rows = a.given(9) ? arg_opt_count(a[9], "min_rows") : std::nullopt;
  settings.leading_blank = index;

  auto series = extract_shared<PySeries>(self);
  const RowSelection sel = select_display_rows(options, columnar::column_len(series->value.values));
  const columnar::Column shown = columnar::column_take(series->value.values, sel.positions);
  const std::optional<std::vector<std::string>> styled = styled_cells(shown, nb::handle(), settings);
  std::string text = series_repr_text(series->value, options, index, header, name, dtype, length ? 1 : 0, styled);
  return write_text_to_target(a.get_or(0, none), std::move(text), false);
}

}  // namespace series_define_text_local
}  // namespace

void define_series_text(SeriesClass& cls) {
  using namespace series_define_text_local;
  cls.def("__repr__", &series_repr);
  cls.def("to_string", &series_to_string,
          nb::sig("def to_string(self, buf=None, na_rep='NaN', float_format=None, header=True, index=True, "
                  "length=False, dtype=False, name=False, max_rows=None, min_rows=None)"));
}

}  // namespace qv::py
