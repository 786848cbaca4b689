// Codes and uniques of an index's labels: label i equals uniques[codes[i]]; missing
// labels get -1 and never enter the uniques.
#pragma once

#include <cstdint>
#include <vector>

#include "index/index.h"

namespace qv::index {

struct IndexFactorization {
  std::vector<std::int64_t> codes;  // one per label, in first-appearance order; -1 missing
  Index uniques;                    // the distinct present labels, with the source's metadata
};
IndexFactorization index_factorize_codes(const Index& index);

// The label inserted before position `position` (at the end for the length), with the
// source's metadata. Throws IndexEngineError OutOfBounds past the length.
Index index_insert_at(const Index& index, std::uint64_t position, IndexLabel label);

}  // namespace qv::index
