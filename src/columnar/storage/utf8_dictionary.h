// Facts derived from a contiguous text buffer: dictionary codes and counter patterns.
//
// Input: the byte buffer and n + 1 offsets, row i being bytes[offsets[i], offsets[i+1]).
// The text backing computes each fact once, in a OnceCell, and shares it afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// A dense code per row (the index of its string among the distinct strings) and the
// distinct strings in order of first appearance. Codes depend only on that order.
// Offsets outside the buffer or decreasing offsets are a broken invariant (panic).
Utf8Dictionary utf8_dictionary_codes(std::span<const char> bytes, std::span<const std::uint64_t> offsets);

// Whether the rows are one common prefix followed by lowercase hexadecimal numbers that
// count up by one from row to row. `width` is the common byte length of the rows, which
// the caller has established; outside 1 to 64 the answer is none.
std::optional<CounterPattern> utf8_counter_pattern(std::span<const char> bytes,
                                                   std::span<const std::uint64_t> offsets, std::uint64_t width);

}  // namespace qv::columnar
