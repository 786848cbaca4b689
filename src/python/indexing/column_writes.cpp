#include "python/indexing/column_writes.h"

#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace column_writes_local {
[[noreturn]] void not_built() { raise_not_implemented("indexer assignment is not supported by quorvin yet"); }
}  // namespace column_writes_local
}  // namespace

frame::DataFrame assign_frame_cells(const frame::DataFrame&, std::span<const std::uint64_t>,
                                    std::span<const std::string>, nb::handle) {
  column_writes_local::not_built();
}
frame::DataFrame assign_frame_cells_at(const frame::DataFrame&, std::span<const std::uint64_t>,
                                       std::span<const std::uint64_t>, nb::handle) {
  column_writes_local::not_built();
}
std::vector<types::Scalar> values_for_rows(std::span<const types::IndexLabel>, std::span<const std::uint64_t>,
                                           nb::handle) {
  column_writes_local::not_built();
}
std::optional<types::Scalar> value_as_scalar(nb::handle) { column_writes_local::not_built(); }
columnar::Column write_column_values(const columnar::Column&, std::span<const std::uint64_t>,
                                     std::vector<types::Scalar>) {
  column_writes_local::not_built();
}
columnar::Column coerce_column_for_scalar(const columnar::Column&, const types::Scalar&) {
  column_writes_local::not_built();
}
std::optional<columnar::Column> widen_int_column_for_floats(const columnar::Column&, nb::handle,
                                                            std::span<const types::Scalar>) {
  column_writes_local::not_built();
}
bool dtype_accepts_scalar(const types::DType&, const types::Scalar&) { column_writes_local::not_built(); }
std::optional<types::DType> nullable_dtype_for_scalar(const types::DType&, const types::Scalar&) {
  column_writes_local::not_built();
}

}  // namespace qv::py
