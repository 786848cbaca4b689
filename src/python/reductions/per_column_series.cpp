#include "python/reductions/per_column_series.h"

namespace qv::py {

std::optional<frame::Series> reduce_columns_via_series(const frame::DataFrame&, std::string_view, int, bool,
                                                       nb::handle) {
  return std::nullopt;
}

}  // namespace qv::py
