#include "python/indexing/series_indexer_read.h"

#include <fmt/format.h>

#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace series_indexer_read_local {
[[noreturn]] void refuse(nb::handle self) {
  raise_type_error(fmt::format("'{}' object is not subscriptable", Py_TYPE(self.ptr())->tp_name));
}
}  // namespace series_indexer_read_local
}  // namespace

nb::object series_iloc_getitem(nb::handle self, nb::handle) { series_indexer_read_local::refuse(self); }
nb::object series_at_getitem(nb::handle self, nb::handle) { series_indexer_read_local::refuse(self); }
nb::object series_iat_getitem(nb::handle self, nb::handle) { series_indexer_read_local::refuse(self); }

}  // namespace qv::py
