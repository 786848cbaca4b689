// Indexes built from another by position or by removal: take, repeat, append, drop.
//
// Range sources stay ranges when the positions form an arithmetic progression, and
// Int64 sources are handled as plain 64-bit vectors; other labels are copied. Results
// take the source's metadata (name, zone where it fits, categories, dtype hint).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "index/index.h"

namespace qv::index {

// The labels at the positions (any order, repeats allowed). Callers check the positions;
// one at or past the length is a broken invariant (qv::Panic).
Index index_take(const Index& index, std::span<const std::uint64_t> positions);
// Every label `count` times in place. Count 1 gives a copy with the same id; an output
// that cannot be held raises MemoryError.
Index index_repeat(const Index& index, std::uint64_t count);
// The labels of self, then those of other, with self's metadata.
Index index_append(const Index& self, const Index& other);
// Every label equal to none of `labels`, in order.
Index index_drop(const Index& index, std::span<const IndexLabel> labels);
Index index_from_strings(std::vector<std::string> texts);
// Ascending positions of every label equal to `label`.
std::vector<std::uint64_t> index_positions_of_label(const Index& index, const IndexLabel& label);

}  // namespace qv::index
