#include "python/window/expanding_window.h"

#include <string>
#include <utility>

#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"

namespace qv::py {

PyExpanding expanding_of(frame::DataFrame target, std::optional<std::uint64_t> min_periods, nb::handle axis,
                         std::string_view method) {
  if (method != "single" && method != "table") raise_value_error("method must be 'table' or 'single");
  if (method == "table") raise_not_supported("expanding(method='table') (numba's)");
  PyExpanding out;
  out.frame = std::move(target);
  out.min_periods = min_periods;
  if (axis.is_valid()) out.axis = nb::borrow(axis);
  out.method = std::string(method);
  return out;
}

nb::object new_expanding_object(PyExpanding value) { return new_object(std::move(value)); }

}  // namespace qv::py
