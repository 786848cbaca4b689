#include "join/int_key_join.h"

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

#include "columnar/parallel/fan_out.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"

namespace qv::join {
namespace {
namespace int_key_join_local {

frame::FrameError capacity_error() {
  return frame::FrameError::compatibility_rejected("merge output row count overflowed", ErrorCategory::MemoryError);
}

// The right rows of every key: the first row of a key from its slot, the next ones
// through `next` (empty while every key is unique), all ascending.
class RightTable {
 public:
  explicit RightTable(std::span<const std::int64_t> keys) {
    if (keys.empty()) return;
    const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
    min_ = *lo;
    const std::uint64_t span = static_cast<std::uint64_t>(*hi) - static_cast<std::uint64_t>(*lo);
    // A direct table while it stays within a few words per right row.
    direct_ = span < 4 * keys.size() + 1024;
    if (direct_) {
      heads_.assign(span + 1, kNoRow);
    } else {
      const int bits = std::max(4, static_cast<int>(std::bit_width(2 * keys.size() - 1)));
      shift_ = 64 - bits;
      slot_keys_.resize(std::size_t{1} << bits);
      heads_.assign(std::size_t{1} << bits, kNoRow);
    }
    // Backwards, so each key's rows chain in ascending order.
    for (std::uint64_t r = keys.size(); r-- > 0;) {
      std::uint64_t& head = direct_ ? heads_[static_cast<std::uint64_t>(keys[r]) - static_cast<std::uint64_t>(min_)]
                                    : heads_[claim_slot(keys[r])];
      if (head != kNoRow) {
        if (next_.empty()) next_.assign(keys.size(), kNoRow);
        next_[r] = head;
      }
      head = r;
    }
  }

  bool unique() const { return next_.empty(); }
  std::uint64_t next(std::uint64_t r) const { return next_[r]; }

  std::uint64_t find(std::int64_t key) const {
    if (heads_.empty()) return kNoRow;
    if (direct_) {
      const std::uint64_t at = static_cast<std::uint64_t>(key) - static_cast<std::uint64_t>(min_);
      return at < heads_.size() ? heads_[at] : kNoRow;
    }
    const std::uint64_t mask = heads_.size() - 1;
    for (std::uint64_t s = slot_of(key);; s = (s + 1) & mask) {
      if (heads_[s] == kNoRow) return kNoRow;
      if (slot_keys_[s] == key) return heads_[s];
    }
  }

 private:
  std::uint64_t slot_of(std::int64_t key) const {
    return (static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_;
  }

  std::uint64_t claim_slot(std::int64_t key) {
    const std::uint64_t mask = heads_.size() - 1;
    for (std::uint64_t s = slot_of(key);; s = (s + 1) & mask) {
      if (heads_[s] == kNoRow) {
        slot_keys_[s] = key;
        return s;
      }
      if (slot_keys_[s] == key) return s;
    }
  }

  bool direct_ = false;
  std::int64_t min_ = 0;
  int shift_ = 0;
  std::vector<std::int64_t> slot_keys_;
  std::vector<std::uint64_t> heads_;
  std::vector<std::uint64_t> next_;
};

struct RangeCount {
  std::uint64_t out = 0;     // output rows of the range
  std::uint64_t missed = 0;  // left rows without a partner
};

// fn(start, end) over the ranges of join_range_step(n); results in range order.
template <class Fn>
auto map_ranges(std::uint64_t n, const Fn& fn) {
  const std::uint64_t step = join_range_step(n);
  if (step >= n) return std::vector{fn(std::uint64_t{0}, n)};
  return columnar::par_row_ranges_scope(n, step, fn, "join range worker panicked");
}

}  // namespace int_key_join_local
}  // namespace

RowNumbers::RowNumbers(std::uint64_t n) : size_(n) {
  try {
    data_.reset(new std::uint64_t[n]);
  } catch (const std::bad_alloc&) {
    throw int_key_join_local::capacity_error();
  } catch (const std::length_error&) {
    throw int_key_join_local::capacity_error();
  }
}

std::optional<CompactPairs> int_key_join(MergeHow how, const columnar::Column& left, const columnar::Column& right) {
  using namespace int_key_join_local;
  if (how != MergeHow::Inner && how != MergeHow::Left) return std::nullopt;
  const auto lk = columnar::column_i64_slice(left);
  const auto rk = columnar::column_i64_slice(right);
  if (!lk || !rk) return std::nullopt;
  const bool keep_missed = how == MergeHow::Left;
  const RightTable table(*rk);
  const std::uint64_t n = lk->size();

  // First pass: each left row's first partner, and the output rows per range.
  RowNumbers first(n);
  const std::vector<RangeCount> counts = map_ranges(n, [&](std::uint64_t start, std::uint64_t end) {
    RangeCount c;
    std::uint64_t* out = first.data();
    for (std::uint64_t i = start; i < end; ++i) {
      const std::uint64_t r = table.find((*lk)[i]);
      out[i] = r;
      if (r == kNoRow) {
        ++c.missed;
        continue;
      }
      ++c.out;
      if (!table.unique())
        for (std::uint64_t m = table.next(r); m != kNoRow; m = table.next(m)) ++c.out;
    }
    return c;
  });

  CompactPairs pairs;
  std::uint64_t total = 0;
  std::uint64_t missed = 0;
  std::vector<std::uint64_t> offsets;
  offsets.reserve(counts.size());
  for (const RangeCount& c : counts) {
    offsets.push_back(total);
    std::uint64_t add = c.out;
    if (keep_missed) add += c.missed;
    if (__builtin_add_overflow(total, add, &total)) throw capacity_error();
    missed += c.missed;
  }
  pairs.rows = total;
  pairs.right_complete = !keep_missed || missed == 0;
  // One partner per left row at most, every left row kept: the first partners are the rows.
  if (table.unique() && (keep_missed || missed == 0)) {
    pairs.left_identity = true;
    pairs.right = std::move(first);
    return pairs;
  }

  pairs.left = RowNumbers(total);
  pairs.right = RowNumbers(total);
  const std::uint64_t step = join_range_step(n);
  map_ranges(n, [&](std::uint64_t start, std::uint64_t end) {
    std::uint64_t k = offsets[start / step];
    std::uint64_t* lo = pairs.left.data();
    std::uint64_t* ro = pairs.right.data();
    for (std::uint64_t i = start; i < end; ++i) {
      const std::uint64_t r = first.span()[i];
      if (r == kNoRow) {
        if (keep_missed) {
          lo[k] = i;
          ro[k++] = kNoRow;
        }
        continue;
      }
      if (table.unique()) {
        lo[k] = i;
        ro[k++] = r;
        continue;
      }
      for (std::uint64_t m = r; m != kNoRow; m = table.next(m)) {
        lo[k] = i;
        ro[k++] = m;
      }
    }
    return columnar::Done{};
  });
  return pairs;
}

}  // namespace qv::join
