// Alignment of two indexes: one joined index and, per joined label, the row of each
// side it stands for (-1 when that side has none). Alignment keeps an order taken from
// the inputs and never sorts; labels match by label_eq, so Int64 1 meets Float64 1.0
// and NaN meets NaN.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/index.h"
#include "index/position_cache.h"

namespace qv::index {

enum class JoinHow : std::uint8_t {
  Inner = 0,  // labels on both sides, in left order
  Left = 1,   // the left index
  Right = 2,  // the right index
  Outer = 3,  // the left index, then the right labels missing from it
};

struct IndexAlignment {
  Index joined;
  PositionVec left;
  PositionVec right;
};

// Indexes without repeats take the unique paths (left and right joins return a copy of
// that side, keeping its id); otherwise a label present k times on the left and m times
// on the right gives k x m rows. Throws MemoryError when the result cannot be held.
IndexAlignment index_align(const Index& left, const Index& right, JoinHow how);
// Throws IndexEngineError InvalidAlignmentVectors unless both vectors match the joined
// length.
void validate_alignment(const IndexAlignment& alignment);

// The paths of index_align; each hands over to the duplicate-aware one when a side
// repeats a label.
IndexAlignment index_align_left_unique(const Index& left, const Index& right);
IndexAlignment index_align_inner_unique(const Index& left, const Index& right);
IndexAlignment index_align_outer_unique(const Index& left, const Index& right);
IndexAlignment index_align_nonunique(const Index& left, const Index& right, JoinHow how);

// index_new of labels the caller knows to be distinct, with that fact already set.
Index index_from_unique_labels(LabelVec labels);
// Int64 values[offset + i * stride]; none for stride 0 with more than one label or a
// view past the values.
std::optional<Index> index_from_strided_view(SharedI64 values, std::uint64_t offset, std::uint64_t stride,
                                             std::uint64_t count);
// Known to hold only Int64 labels without building anything.
bool index_has_int64_backing(const Index& index);
// Every label of one kind among Int64, Utf8, Timedelta64, Datetime64, strictly increasing.
bool index_is_strictly_increasing(const Index& index);
// Same number of level arrays, each pair of the same length and equal by label_eq.
bool level_arrays_equal(std::span<const LabelVec> a, std::span<const LabelVec> b);

// Every position of each distinct label (label_eq), ascending. Borrows the labels:
// they must outlive the map.
class LabelPositionsMultimap {
 public:
  explicit LabelPositionsMultimap(std::span<const IndexLabel> labels);
  // The positions of the label; empty when it is absent.
  std::span<const std::int64_t> find(const IndexLabel& label) const;

 private:
  absl::flat_hash_map<const IndexLabel*, std::uint64_t, IndexLabelRefHash, IndexLabelRefEq> groups_;
  std::vector<std::uint64_t> starts_;  // group g: positions_[starts_[g] .. starts_[g + 1]]
  std::vector<std::int64_t> positions_;
};
inline LabelPositionsMultimap label_positions_multimap(std::span<const IndexLabel> labels) {
  return LabelPositionsMultimap(labels);
}

}  // namespace qv::index
