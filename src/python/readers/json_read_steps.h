// The parts of read_json kept in their own files, and the date module functions listed with
// the JSON readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// to_datetime(arg, errors="raise", dayfirst=False, yearfirst=False, utc=False, format=None,
// unit=None, origin="unix") and to_timedelta(arg, unit=None, errors="raise") over a Series.
nb::object to_datetime_impl(nb::handle args, nb::handle kwargs);
nb::object to_timedelta_impl(nb::handle args, nb::handle kwargs);

// The read_json keywords that drive the conversions after the read.
struct JsonConvertArgs {
  nb::handle dtype;            // None, a bool or a cast
  nb::handle convert_dates;    // None, a bool, a list of names or anything else
  bool keep_default_dates = true;
  std::optional<std::string> date_unit;
};

// The dtype cast, date conversion and numeric inference after a read: a DataFrame is changed
// in place and returned; a Series may come back as a new object.
nb::object json_post_convert(nb::handle object, const JsonConvertArgs& args);
// Whether a column name is date-like: "_at" or "_time" at the end, "timestamp" at the start,
// or exactly "date", "modified" or "datetime" (ASCII letters compared without case).
bool is_default_date_name(std::string_view name);

// The frame of a "table" orient document (schema and data).
nb::object read_json_table(std::string_view text);

}  // namespace qv::py
