// The inner and left join on one all-valid Int64 key per side: a table over the right
// keys (direct when their span is narrow, hashed otherwise), probed by the left rows in
// parallel ranges. Rows come in the general path's order — left rows ascending, each
// with its right partners ascending — as compact row numbers rather than optional
// positions, so ten million rows cost two flat buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "columnar/storage/column.h"
#include "join/join_workers.h"
#include "join/merge_request.h"

namespace qv::join {

// A right row number that means "no partner".
inline constexpr std::uint64_t kNoRow = ~std::uint64_t{0};

// A buffer of row numbers left uninitialised at allocation, so the workers that fill it
// also fault its pages in, in parallel.
class RowNumbers {
 public:
  RowNumbers() = default;
  explicit RowNumbers(std::uint64_t n);
  std::uint64_t size() const { return size_; }
  std::uint64_t* data() { return data_.get(); }
  std::span<const std::uint64_t> span() const { return {data_.get(), size_}; }
  std::span<std::uint64_t> span() { return {data_.get(), size_}; }

 private:
  std::unique_ptr<std::uint64_t[]> data_;
  std::uint64_t size_ = 0;
};

struct CompactPairs {
  std::uint64_t rows = 0;
  bool left_identity = false;  // output row k is left row k; `left` is empty
  RowNumbers left;
  RowNumbers right;             // kNoRow: the left row has no partner
  bool right_complete = false;  // no kNoRow in `right`
};

// None unless `how` is Inner or Left and both keys are all-valid typed Int64 columns.
std::optional<CompactPairs> int_key_join(MergeHow how, const columnar::Column& left, const columnar::Column& right);

}  // namespace qv::join
