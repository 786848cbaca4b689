#include "python/reductions/empty_frames.h"

#include "python/errors/py_errors.h"

namespace qv::py {

std::optional<frame::Series> reduce_empty_frame(const frame::DataFrame&, std::string_view, int, bool,
                                                std::uint64_t) {
  raise_not_implemented("reduce_empty_frame");
}
std::optional<frame::Series> empty_object_row_result(const frame::DataFrame&, int, bool) {
  raise_not_implemented("empty_object_row_result");
}
frame::Series patch_empty_object_totals(const frame::DataFrame&, std::string_view, bool, std::uint64_t,
                                        frame::Series) {
  raise_not_implemented("patch_empty_object_totals");
}

}  // namespace qv::py
