// DataFrame.to_json and Series.to_json.
#pragma once

#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

nb::object dataframe_to_json(nb::handle self, nb::handle args, nb::handle kwargs);
nb::object series_to_json(nb::handle self, nb::handle args, nb::handle kwargs);

// A JSON array of records as JSON lines: the outer brackets dropped, every comma between
// records (outside strings, at brace depth 0) a line feed, one line feed at the end.
std::string records_to_lines(std::string_view text);
// Every character above U+007F as \uXXXX escapes of its UTF-16 code units.
std::string escape_non_ascii(std::string text);

inline constexpr const char* kToJsonSig =
    "def to_json(self, path_or_buf=None, *, orient=None, date_format=None, double_precision=10, "
    "force_ascii=True, date_unit='ms', default_handler=None, lines=False, compression=..., index=None, "
    "indent=None, storage_options=None, mode='w')";

}  // namespace qv::py
