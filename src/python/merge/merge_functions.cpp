// merge, merge_asof and merge_ordered as module functions and DataFrame.merge.
#include <array>

#include "python/frame/frame_class.h"
#include "python/merge/merge_args.h"
#include "python/module/combine_functions.h"
#include "python/module/module_add.h"

namespace qv::py {

namespace {
namespace merge_functions_local {

const std::array<PyMethodDef, 3>& defs() {
  static const std::array<PyMethodDef, 3> table{{
      function_record<merge_function>(
          "merge",
          "merge(left, right, how=\"inner\", on=None, left_on=None, right_on=None, left_index=False, "
          "right_index=False, sort=False, suffixes=None, copy=None, indicator=None, validate=None)\n--\n\n"
          "Merges two tables database-style on key columns or row indexes."),
      function_record<merge_asof_function>(
          "merge_asof",
          "merge_asof(left, right, on=None, left_on=None, right_on=None, left_index=False, right_index=False, "
          "by=None, left_by=None, right_by=None, suffixes=None, tolerance=None, allow_exact_matches=True, "
          "direction=\"backward\")\n--\n\n"
          "Matches every left row with the nearest right row on an ordered key."),
      function_record<merge_ordered_function>(
          "merge_ordered",
          "merge_ordered(left, right, on=None, left_on=None, right_on=None, left_by=None, right_by=None, "
          "fill_method=None, suffixes=None, how=\"outer\")\n--\n\n"
          "Outer merge in key order, with an optional forward fill."),
  }};
  return table;
}

nb::object merge_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  return frame_merge_method(self, args, kwargs);
}

}  // namespace merge_functions_local
}  // namespace

std::span<const PyMethodDef> merge_function_defs() { return merge_functions_local::defs(); }

void define_frame_merge(FrameClass& cls) {
  cls.def("merge", &merge_functions_local::merge_method,
          nb::sig("def merge(self, right, how=\"inner\", on=None, left_on=None, right_on=None, left_index=False, "
                  "right_index=False, sort=False, suffixes=None, copy=None, indicator=None, validate=None)"),
          "Merges with another table database-style on key columns or row indexes.");
}

}  // namespace qv::py
