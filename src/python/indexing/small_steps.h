// Small stateless steps of the Python layer, each with one caller: the assignment form of
// eval, divisibility of an integer key, tuple lists, complete row pairs, texts by position
// and the KeyError of an integer key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// "name = expression" as (name, expression), both trimmed; none when the text has no
// assignment "=" (one outside "==", "<=", ">=", "!=") or what stands before it is no name.
std::optional<std::pair<std::string, std::string>> split_assignment(std::string_view text);

// n is present, d is not 0 and n is a multiple of d (INT64_MIN of -1 included).
bool is_multiple_of(std::optional<std::int64_t> n, std::int64_t d);

// True when `value` is a list whose every element is a tuple; an empty list counts.
bool all_tuples(nb::handle value);

// The first position at or after `cursor` where neither value is missing; the cursor moves
// past the position given. The two slices are equally long.
std::optional<std::size_t> next_complete_row(std::span<const types::Scalar> left,
                                             std::span<const types::Scalar> right, std::size_t& cursor);

// Copies of texts[p] for each p, in the order of the positions; the caller keeps them in range.
std::vector<std::string> texts_at_positions(const std::vector<std::string>& texts,
                                            std::span<const std::size_t> positions);

// A KeyError whose message is the integer's decimal text, to be thrown.
nb::python_error key_error_for_integer(std::uint64_t key);

}  // namespace qv::py
