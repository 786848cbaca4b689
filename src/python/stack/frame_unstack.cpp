// DataFrame.unstack: argument handling and the choice between the engine's two unstacks.
#include "frame/model/column_labels.h"
#include "frame/reshape/stack_cells.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reshape/stack_join_helpers.h"

namespace qv::py {

nb::object py_frame_unstack(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.unstack", {pos("level"), pos("fill_value"), pos("sort")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool sort = arg_flag(a, 2, "sort", true);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& frame = ref->value;
  if (const index::MultiIndex* mi = frame::frame_row_multiindex(frame)) {
    if (!sort) raise_not_supported("DataFrame.unstack(sort=False)");
    std::vector<std::uint64_t> positions = a.present(0) ? resolve_levels(a[0], *mi)
                                                        : std::vector<std::uint64_t>{index::multiindex_nlevels(*mi) - 1};
    std::optional<types::Scalar> fill;
    if (a.present(1)) fill = py_to_engine_scalar(a[1]);
    std::vector<std::size_t> levels(positions.begin(), positions.end());
    return new_dataframe_object(with_engine_errors([&] { return frame::unstack_levels(frame, levels, fill); }));
  }
  reject_unsupported_kwargs("DataFrame.unstack",
                            {{"level", !a.present(0)}, {"fill_value", !a.present(1)}, {"sort", sort}});
  return new_dataframe_object(with_engine_errors([&] { return frame::frame_unstack_flat(frame); }));
}

}  // namespace qv::py
