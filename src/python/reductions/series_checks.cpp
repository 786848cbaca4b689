#include "python/reductions/series_checks.h"

#include "python/errors/py_errors.h"

namespace qv::py {

void parse_series_axis(nb::handle) { raise_not_implemented("parse_series_axis"); }
void check_series_numeric_only(const frame::Series&, std::string_view) {
  raise_not_implemented("check_series_numeric_only");
}
void check_string_dtype_reduction(const columnar::Column&, std::string_view) {
  raise_not_implemented("check_string_dtype_reduction");
}
void check_series_numeric_reduction(const frame::Series&, std::string_view) {
  raise_not_implemented("check_series_numeric_reduction");
}
std::optional<frame::Series> object_series_as_numeric(const frame::Series&) {
  raise_not_implemented("object_series_as_numeric");
}

}  // namespace qv::py
