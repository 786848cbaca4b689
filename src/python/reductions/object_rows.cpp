#include "python/reductions/object_rows.h"

#include "python/errors/py_errors.h"

namespace qv::py {

std::optional<std::vector<columnar::Column>> row_object_columns(const frame::DataFrame&, int, bool) {
  return std::nullopt;
}
std::optional<frame::Series> rows_mean_by_operator(const frame::DataFrame&, int, bool, bool) { return std::nullopt; }
std::optional<frame::Series> rows_fold_by_operator(const frame::DataFrame&, int, bool, bool, std::uint64_t,
                                                   std::string_view) {
  return std::nullopt;
}
std::optional<frame::Series> rows_extreme_by_operator(const frame::DataFrame&, int, bool, bool, std::string_view) {
  return std::nullopt;
}
std::vector<double> totals_to_means(std::span<const std::pair<std::optional<nb::object>, std::uint64_t>>) {
  raise_not_implemented("totals_to_means");
}
std::optional<frame::DataFrame> rows_object_float_frame(const frame::DataFrame&, int, bool, bool, std::string_view) {
  return std::nullopt;
}
std::optional<frame::DataFrame> object_columns_to_float_frame(std::span<const columnar::Column>,
                                                              const frame::DataFrame&, bool, std::string_view) {
  return std::nullopt;
}
std::optional<frame::Series> columns_object_reduce(const frame::DataFrame&, int, bool, bool, std::uint64_t,
                                                   std::string_view) {
  return std::nullopt;
}

}  // namespace qv::py
