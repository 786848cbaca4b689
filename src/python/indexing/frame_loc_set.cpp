#include "python/indexing/frame_loc_set.h"

#include <fmt/format.h>

#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace frame_loc_set_local {
[[noreturn]] void refuse(nb::handle self) {
  raise_type_error(fmt::format("'{}' object does not support item assignment", Py_TYPE(self.ptr())->tp_name));
}
}  // namespace frame_loc_set_local
}  // namespace

void frame_loc_setitem(nb::handle self, nb::handle, nb::handle) { frame_loc_set_local::refuse(self); }
void frame_at_setitem(nb::handle self, nb::handle, nb::handle) { frame_loc_set_local::refuse(self); }
frame::DataFrame loc_set(const frame::DataFrame&, nb::handle, nb::handle) {
  raise_not_implemented("indexer assignment is not supported by quorvin yet");
}

}  // namespace qv::py
