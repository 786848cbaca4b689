#include "python/indexing/time_args.h"

#include <fmt/format.h>

#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"

namespace qv::py {

void reject_axis_one(nb::handle axis, std::string_view class_name, std::string_view method) {
  if (parse_axis(axis, class_name).value_or(0) == 1)
    raise_not_supported(fmt::format("{}.{}(axis=1)", class_name, method));
}

types::IntervalClosed parse_between_time_inclusive(std::string_view inclusive) {
  using types::IntervalClosed;
  if (inclusive == "left") return IntervalClosed::Left;
  if (inclusive == "right") return IntervalClosed::Right;
  if (inclusive == "both") return IntervalClosed::Both;
  if (inclusive == "neither") return IntervalClosed::Neither;
  raise_value_error("Inclusive has to be either 'both', 'neither', 'left' or 'right'");
}

}  // namespace qv::py
