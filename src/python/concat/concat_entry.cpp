// The concat entry point and the dtype repairs after the core.
#include "python/args/arg_checks.h"
#include "python/concat/concat_api.h"

namespace qv::py {

nb::object concat_kept_dtypes(nb::handle, nb::handle, std::string_view, bool, nb::handle, bool, nb::handle) {
  throw not_supported_error("concat");
}

}  // namespace qv::py
