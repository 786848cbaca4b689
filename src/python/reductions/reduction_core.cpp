#include "python/reductions/reduction_core.h"

#include "python/errors/py_errors.h"

namespace qv::py {

std::optional<std::vector<types::DType>> selected_numeric_dtypes(const frame::DataFrame&, bool, bool) {
  raise_not_implemented("selected_numeric_dtypes");
}
bool rows_bool_mix_eligible(const frame::DataFrame&, int, bool) { raise_not_implemented("rows_bool_mix_eligible"); }
std::optional<types::DType> common_numeric_dtype(std::span<const types::DType>) {
  raise_not_implemented("common_numeric_dtype");
}
std::optional<types::DType> reduction_result_dtype_rule(const types::DType&, std::string_view) {
  raise_not_implemented("reduction_result_dtype_rule");
}
frame::Series restore_reduction_dtype(frame::Series, const frame::DataFrame&, std::string_view, int, bool) {
  raise_not_implemented("restore_reduction_dtype");
}
frame::Series series_as_object(frame::Series) { raise_not_implemented("series_as_object"); }
bool frame_has_non_numeric_column(const frame::DataFrame&) { raise_not_implemented("frame_has_non_numeric_column"); }
index::Index frame_columns_as_index(const frame::DataFrame&) { raise_not_implemented("frame_columns_as_index"); }
void check_temporal_reduction(const types::DType&, std::string_view) {
  raise_not_implemented("check_temporal_reduction");
}
void check_temporal_reductions(const frame::DataFrame&, std::string_view, int, bool) {
  raise_not_implemented("check_temporal_reductions");
}
void check_masked_row_reduction(const frame::DataFrame&, std::string_view, int, bool) {
  raise_not_implemented("check_masked_row_reduction");
}
nb::dict reduction_kwargs_dict(bool, std::optional<std::pair<std::string_view, std::uint64_t>>) {
  raise_not_implemented("reduction_kwargs_dict");
}
nb::object call_method_kwargs(nb::handle, std::string_view, nb::handle) { raise_not_implemented("call_method_kwargs"); }
std::optional<nb::object> reduce_all_values(const frame::DataFrame&, std::string_view, nb::handle, bool,
                                            const std::vector<std::string>*) {
  raise_not_implemented("reduce_all_values");
}
void warn_axis_none_deprecated(std::string_view, nb::handle) { raise_not_implemented("warn_axis_none_deprecated"); }

}  // namespace qv::py
