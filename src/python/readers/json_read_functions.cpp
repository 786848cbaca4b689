// read_json and read_jsonl.
#include <array>

#include "python/module/module_add.h"
#include "python/readers/json_read_steps.h"
#include "python/readers/reader_functions.h"

namespace qv::py {

std::span<const PyMethodDef> json_reader_function_defs() {
  static const std::array<PyMethodDef, 2> table{{
      function_record<to_datetime_impl>(
          "to_datetime",
          "to_datetime(arg, errors=\"raise\", dayfirst=False, yearfirst=False, utc=False, format=None, unit=None, "
          "origin=\"unix\")\n--\n\n"
          "Converts a Series to datetime64 values: date-time texts, numbers counted in `unit` from the epoch."),
      function_record<to_timedelta_impl>(
          "to_timedelta",
          "to_timedelta(arg, unit=None, errors=\"raise\")\n--\n\n"
          "Converts a Series to timedelta64 values: duration texts, numbers counted in `unit`."),
  }};
  return table;
}

}  // namespace qv::py
