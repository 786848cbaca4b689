// Bounded display text of Python objects, and the padded lines of text tables.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// Renders `obj` as short text: at most 100 elements per container, containers below depth 3
// walked element by element, strings quoted when `quote_strings`, tab/newline/CR escaped when
// `escape_chars`. Throws nb::python_error with the error met while rendering.
std::string pprint_object(nb::handle obj, int depth, bool quote_strings, bool escape_chars);

// Non-throwing form for per-element callers: false with the Python error left set.
bool try_pprint_object(nb::handle obj, int depth, bool quote_strings, bool escape_chars,
                       std::string& out);

// The display text of a Python value held in a cell or label. `nested` quotes strings (as
// inside a container), `top_level` escapes control characters; host_display passes
// (0, false, true). Throws nb::python_error.
std::string py_value_text(nb::handle obj, int depth, bool nested, bool top_level);

// UTF-8 of a str object (lone surrogates kept as backslash escapes); false with the Python
// error set when `text` is not a str.
bool utf8_of_str(nb::handle text, std::string& out);

// Tab, line feed and carriage return as backslash escapes when `escape`.
std::string escape_control_chars(std::string_view text, bool escape);

// One row of a text table: each column's cell at `row` (empty past its end) padded on the
// right to its width in characters, never cut, joined without separator.
std::string row_line(const std::vector<std::vector<std::string>>& columns,
                     std::span<const std::size_t> widths, std::size_t row);

}  // namespace qv::py
