// DataFrame.object_cell_totals: the column reductions hand their result here so that
// object columns carry their cells' own totals.
#include "python/frame/frame_numpy_members.h"

#include "python/args/signature.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/object_cells.h"

namespace qv::py {

nb::object frame_object_cell_totals(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.object_cell_totals",
                             {pos_required("result"), pos_required("axis"), pos_required("numeric_only"),
                              pos_required("skipna"), pos_required("min_count"), pos_required("op")});
  BoundArgs a = sig.bind(args, kwargs);
  PySeries* given = downcast<PySeries>(a[0]);
  if (given == nullptr) raise_arg_error("result", "argument is not a Series");
  const std::uint64_t axis = arg_count(a[1], "axis");
  const bool numeric_only = arg_bool(a[2], "numeric_only");
  const bool skipna = arg_bool(a[3], "skipna");
  const std::uint64_t min_count = arg_count(a[4], "min_count");
  const std::string op(arg_str(a[5], "op"));
  // Shared borrows only: the folds run Python code that may reach either object again.
  frame::Series result = frame::series_clone(borrow_shared(*given)->value);
  auto frame = extract_shared<PyDataFrame>(self);
  return new_series_object(object_cell_totals(frame->value, std::move(result), axis, numeric_only, skipna,
                                              min_count, op));
}

}  // namespace qv::py
