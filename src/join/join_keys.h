// Key columns of a merge: the check of what they hold, and the single-key builders that
// turn one key column per side straight into output rows.
//
// A builder never fails: it gives its rows or declines (nullopt), and the caller then
// tries the next builder or the general key tuples. The order of the entries a builder
// gives is the order of the merge's output rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/storage/column.h"

namespace qv::join {

using columnar::Column;
using columnar::OptPosition;

// One optional partner per row of the driving side (left rows for a left join, right
// rows for a right join); only used when every key is unique on both sides.
using MatchVector = std::vector<OptPosition>;

// Entry k of both sequences describes output row k; at least one side is present.
struct JoinPairs {
  std::vector<OptPosition> left;
  std::vector<OptPosition> right;

  std::uint64_t size() const { return left.size(); }
  void reserve(std::uint64_t n) {
    left.reserve(n);
    right.reserve(n);
  }
  void push(OptPosition l, OptPosition r) {
    left.push_back(l);
    right.push_back(r);
  }
};

// The rows holding one key value, ascending. The first position lives inline; only keys
// seen twice or more allocate.
class KeyPositionList {
 public:
  explicit KeyPositionList(std::uint64_t first) : first_(first) {}
  void push(std::uint64_t row) { more_.push_back(row); }
  std::uint64_t size() const { return 1 + more_.size(); }
  template <class F>
  void for_each(F&& f) const {
    f(first_);
    for (std::uint64_t r : more_) f(r);
  }

 private:
  std::uint64_t first_;
  std::vector<std::uint64_t> more_;
};

// Refuses a key column holding host objects or lists with "list and host object join
// keys are unsupported; bytes keys are supported". Text, categorical and object-dtype
// columns are scanned; byte strings, texts, numbers and missing values pass.
void check_key_column_kind(const Column& column);

// The materialised Int64 values when the column is Int64, all valid, every value an
// Int64 scalar and strictly increasing.
std::optional<std::vector<std::int64_t>> strictly_increasing_i64_values(const Column& column);
bool has_non_increasing_pair(std::span<const std::int64_t> values);
bool contains_nat(std::span<const std::int64_t> values);

// Left join, unique increasing Int64 keys: the right partner of each left row.
std::optional<MatchVector> sorted_unique_i64_right_matches(const Column& left, const Column& right);
// Right join, unique increasing Int64 keys: the left partner of each right row.
std::optional<MatchVector> sorted_unique_i64_left_matches(const Column& left, const Column& right);
// Right join, unique increasing Datetime64 (same zone) or Timedelta64 keys.
std::optional<MatchVector> sorted_unique_stamp_left_matches(const Column& left, const Column& right);
// Left join on Datetime64 (same zone) or Timedelta64 keys in any order.
std::optional<JoinPairs> stamp_left_join_pairs(const Column& left, const Column& right);
// Left join on typed Int64 keys in any order.
std::optional<JoinPairs> hashed_i64_left_join_pairs(const Column& left, const Column& right);
// Left join on all-valid text keys in any order.
std::optional<JoinPairs> hashed_text_left_join_pairs(const Column& left, const Column& right);
// Outer join, unique increasing Int64 keys, in ascending key order.
std::optional<JoinPairs> sorted_unique_i64_outer_pairs(const Column& left, const Column& right);
// Outer join, unique increasing Datetime64 (same zone) or Timedelta64 keys.
std::optional<JoinPairs> sorted_unique_stamp_outer_pairs(const Column& left, const Column& right);
// Outer join on all-valid text keys, in ascending byte order of the keys.
std::optional<JoinPairs> sorted_text_outer_pairs(const Column& left, const Column& right);

}  // namespace qv::join
