#include "python/operators/object_arith.h"

namespace qv::py {

std::optional<frame::Series> series_object_arith(const frame::Series&, nb::handle, std::string_view, bool) {
  return std::nullopt;
}

bool column_is_object_like(const columnar::Column&) { return false; }

}  // namespace qv::py
