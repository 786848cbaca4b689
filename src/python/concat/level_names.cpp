// Reading a `names` argument into level names.
#include "python/args/arg_checks.h"
#include "python/concat/concat_api.h"

namespace qv::py {

std::optional<std::vector<std::optional<index::LabelName>>> py_to_level_names(nb::handle) {
  throw not_supported_error("names");
}

}  // namespace qv::py
