// wide_to_long as a module function and DataFrame.stack, unstack and explode.
#include <array>

#include "python/frame/frame_class.h"
#include "python/module/combine_functions.h"
#include "python/module/module_add.h"
#include "python/reshape/stack_join_helpers.h"

namespace qv::py {

std::span<const PyMethodDef> long_function_defs() {
  static const std::array<PyMethodDef, 1> table{{
      function_record<py_wide_to_long>(
          "wide_to_long",
          "wide_to_long(df, stubnames, i, j, sep=\"\", suffix=\"\\\\d+\")\n--\n\n"
          "Reshapes columns named stub + sep + suffix into one block of rows per suffix (suffixes in text "
          "order), the suffix in column `j` and the row index made of the `i` columns and `j`."),
  }};
  return table;
}

void define_frame_stacking(FrameClass& cls) {
  cls.def("stack", &py_frame_stack, nb::sig("def stack(self, level=None, dropna=None, sort=None, future_stack=False)"),
          "Moves the column axis (or, for a column MultiIndex, some of its levels) into the rows.");
  cls.def("unstack", &py_frame_unstack, nb::sig("def unstack(self, level=None, fill_value=None, sort=True)"),
          "Moves row index levels into the columns.");
  cls.def("explode", &py_frame_explode, nb::sig("def explode(self, column, ignore_index=False)"),
          "One row per item of the list cells of the named columns, the other columns repeated.");
}

}  // namespace qv::py
