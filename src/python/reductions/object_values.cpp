#include "python/reductions/object_values.h"

#include "python/errors/py_errors.h"

namespace qv::py {

nb::object object_fold_by_operator(const frame::Series&, std::string_view, bool, std::uint64_t) {
  raise_not_implemented("object_fold_by_operator");
}

std::optional<std::pair<std::uint64_t, nb::object>> object_extreme_by_comparison(const frame::Series&, bool, bool,
                                                                                 bool) {
  raise_not_implemented("object_extreme_by_comparison");
}

}  // namespace qv::py
