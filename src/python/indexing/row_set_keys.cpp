#include "python/indexing/row_set_keys.h"

#include "python/errors/py_errors.h"

namespace qv::py {

std::vector<std::uint64_t> row_positions_for_set(std::span<const types::IndexLabel>, const frame::DataFrame&,
                                                 nb::handle) {
  raise_not_implemented("indexer assignment is not supported by quorvin yet");
}
std::vector<std::uint64_t> label_positions(std::span<const types::IndexLabel>, const types::IndexLabel&) {
  raise_not_implemented("indexer assignment is not supported by quorvin yet");
}
nb::python_error label_key_error(const types::IndexLabel&) {
  raise_not_implemented("indexer assignment is not supported by quorvin yet");
}
std::optional<types::IndexLabel> new_row_label(std::span<const types::IndexLabel>, nb::handle) {
  raise_not_implemented("indexer assignment is not supported by quorvin yet");
}

}  // namespace qv::py
