#include "python/indexing/series_indexer_set.h"

#include <fmt/format.h>

#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace series_indexer_set_local {
[[noreturn]] void refuse(nb::handle self) {
  raise_type_error(fmt::format("'{}' object does not support item assignment", Py_TYPE(self.ptr())->tp_name));
}
}  // namespace series_indexer_set_local
}  // namespace

void series_loc_setitem(nb::handle self, nb::handle, nb::handle) { series_indexer_set_local::refuse(self); }
void series_iloc_setitem(nb::handle self, nb::handle, nb::handle) { series_indexer_set_local::refuse(self); }
void series_at_setitem(nb::handle self, nb::handle, nb::handle) { series_indexer_set_local::refuse(self); }
void series_iat_setitem(nb::handle self, nb::handle, nb::handle) { series_indexer_set_local::refuse(self); }

}  // namespace qv::py
