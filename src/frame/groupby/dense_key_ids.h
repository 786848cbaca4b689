// Group ids of one dense Int64 key (slot = key - minimum) coded over row ranges straight
// into the narrowest width the span allows: no full-width id list is ever written, which
// for a few value columns costs more than reducing them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frame/groupby/dense_kernels.h"

namespace qv::frame {

struct DenseKeyIds {
  std::unique_ptr<std::uint16_t[]> u16;  // filled range by range: no zeroing pass
  std::unique_ptr<std::uint32_t[]> u32;
  std::unique_ptr<std::uint64_t[]> u64;
  dense::DenseIdsView ids;              // over the one buffer in use, one id per row
  std::vector<std::uint64_t> order;     // present slots in output order
};

// The ids of `keys` (every value within [minimum, minimum + span)) and the present slots
// in ascending order under `sort`, else by first row: the slots and order of the serial
// coding of the dense Int64 key path.
DenseKeyIds dense_int_key_ids(std::span<const std::int64_t> keys, std::int64_t minimum, std::uint64_t span,
                              bool sort);

}  // namespace qv::frame
