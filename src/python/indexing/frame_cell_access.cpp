#include "python/indexing/frame_cell_access.h"

#include <fmt/format.h>

#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace frame_cell_access_local {
[[noreturn]] void refuse_write(nb::handle self) {
  raise_type_error(fmt::format("'{}' object does not support item assignment", Py_TYPE(self.ptr())->tp_name));
}
[[noreturn]] void refuse_read(nb::handle self) {
  raise_type_error(fmt::format("'{}' object is not subscriptable", Py_TYPE(self.ptr())->tp_name));
}
}  // namespace frame_cell_access_local
}  // namespace

nb::object frame_iat_getitem(nb::handle self, nb::handle) { frame_cell_access_local::refuse_read(self); }
nb::object frame_at_getitem(nb::handle self, nb::handle) { frame_cell_access_local::refuse_read(self); }
void frame_iat_setitem(nb::handle self, nb::handle, nb::handle) { frame_cell_access_local::refuse_write(self); }
void frame_iloc_setitem(nb::handle self, nb::handle, nb::handle) { frame_cell_access_local::refuse_write(self); }
frame::DataFrame assign_by_positions(const frame::DataFrame&, nb::handle, nb::handle) {
  raise_not_implemented("indexer assignment is not supported by quorvin yet");
}

}  // namespace qv::py
