// Elementwise operations over the labels of one index: conditional replacement,
// rounding, differences, the missing mask and the label texts. Int64-backed indexes
// are handled on their 64-bit values without building labels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "index/index.h"

namespace qv::index {

// Label i is kept where i < cond.size() and cond[i] is set, else it becomes `other`.
// Kept Int64 labels turn Float64 when a NaN (Float64 or NaN null) replaces some label
// of an all-Int64 index. The result takes the source's metadata.
Index index_where_cond(const Index& index, std::span<const std::uint8_t> cond, const IndexLabel& other);
inline Index index_where_cond_forward(const Index& index, std::span<const std::uint8_t> cond,
                                      const IndexLabel& other) {
  return index_where_cond(index, cond, other);
}
// Label i becomes `value` where i < mask.size() and mask[i] is set.
Index index_putmask_cond(const Index& index, std::span<const std::uint8_t> mask, const IndexLabel& value);

// Float64 labels rounded half to even at `decimals` places (a negative count rounds to
// tens, hundreds, ...); Int64 labels round in integer arithmetic. Other labels are
// copied. The result keeps only the source's name.
Index index_round(const Index& index, std::int32_t decimals);

// Label i minus label i - periods (Int64 or duration differences); none where there is
// no earlier label, the kinds do not subtract, a side is NaT or the difference overflows.
std::vector<std::optional<IndexLabel>> index_diff(const Index& index, std::uint64_t periods);

// One byte per label: 1 for a missing label.
std::vector<std::uint8_t> index_isna(const Index& index);
inline std::vector<std::uint8_t> index_isna_forward(const Index& index) { return index_isna(index); }

// The display text of every label.
std::vector<std::string> index_label_texts(const Index& index);

}  // namespace qv::index
