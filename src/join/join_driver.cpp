#include "join/join_driver.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "join/merge_assembly.h"
#include "join/merge_suffixes.h"
#include "join/merge_validate.h"

namespace qv::join {
namespace {
namespace join_driver_local {

using frame::FrameError;

FrameError rejected(std::string text) { return FrameError::compatibility_rejected(std::move(text)); }

FrameError capacity_error() {
  return FrameError::compatibility_rejected("merge output row count overflowed", ErrorCategory::MemoryError);
}

using RowMap = std::unordered_map<KeyTupleView, KeyPositionList, KeyTupleViewHash, KeyTupleViewEq>;

// One pass in row order, so every list is ascending.
RowMap build_row_map(const KeyTuples& tuples) {
  RowMap map;
  map.reserve(tuples.rows());
  for (std::uint64_t i = 0; i < tuples.rows(); ++i) {
    auto [it, inserted] = map.try_emplace(KeyTupleView{tuples.row(i)}, i);
    if (!inserted) it->second.push(i);
  }
  return map;
}

const KeyPositionList* lookup_key_tuple(const RowMap& map, std::span<const KeyPart> tuple) {
  const auto it = map.find(KeyTupleView{tuple});
  return it == map.end() ? nullptr : &it->second;
}

std::vector<std::string> names_of(const DataFrame& frame) { return frame::frame_column_names_owned(frame); }

void check_key_lists(const MergeRequest& request) {
  if (request.left_on.empty() || request.right_on.empty()) throw rejected("merge requires at least one key column");
  if (request.left_on.size() != request.right_on.size())
    throw rejected("merge requires left_on and right_on key lists with equal length");
  auto first_repeat = [](const std::vector<std::string>& names) -> const std::string* {
    std::unordered_set<std::string> seen;
    for (const auto& n : names)
      if (!seen.insert(n).second) return &n;
    return nullptr;
  };
  if (const auto* n = first_repeat(request.left_on)) throw rejected("merge left key column '" + *n + "' is duplicated");
  if (const auto* n = first_repeat(request.right_on))
    throw rejected("merge right key column '" + *n + "' is duplicated");
}

DataFrame cross_merge(const DataFrame& left, const DataFrame& right, const MergeRequest& request,
                      const SuffixPair& suffixes, const std::optional<std::string>& indicator) {
  if (request.validate && *request.validate != MergeValidate::ManyToMany)
    throw rejected(std::string("merge validate='") + merge_validate_name(*request.validate) +
                   "' is not supported for cross join");
  check_suffix_duplicates(names_of(left), names_of(right), {}, suffixes);
  const JoinPairs pairs = cross_join_pairs(frame::frame_row_count(left), frame::frame_row_count(right));
  return assemble_cross_output(left, right, suffixes, indicator, all_present_positions(pairs));
}

// The single-key stages a fast merge tries before the general path; nullopt when every
// stage declines.
std::optional<DataFrame> single_key_cascade(MergeHow how, const DataFrame& left, const DataFrame& right,
                                            const MergeRequest& request, const SuffixPair& s, const Column& lk,
                                            const Column& rk) {
  const auto& lo = request.left_on;
  const auto& ro = request.right_on;
  switch (how) {
    case MergeHow::Left:
      if (auto m = sorted_unique_i64_right_matches(lk, rk)) return assemble_left_from_matches(left, right, lo, ro, s, *m);
      if (auto p = stamp_left_join_pairs(lk, rk)) return assemble_left_from_pairs(left, right, lo, ro, s, *p);
      if (auto p = hashed_i64_left_join_pairs(lk, rk)) return assemble_left_from_pairs(left, right, lo, ro, s, *p);
      if (auto p = hashed_text_left_join_pairs(lk, rk)) return assemble_left_from_pairs(left, right, lo, ro, s, *p);
      return std::nullopt;
    case MergeHow::Right:
      if (auto m = sorted_unique_i64_left_matches(lk, rk)) return assemble_right_from_matches(left, right, lo, ro, s, *m);
      if (auto m = sorted_unique_stamp_left_matches(lk, rk))
        return assemble_right_from_matches(left, right, lo, ro, s, *m);
      return std::nullopt;
    case MergeHow::Outer:
      if (auto p = sorted_unique_stamp_outer_pairs(lk, rk)) return assemble_outer_from_pairs(left, right, lo, ro, s, *p);
      if (auto p = sorted_unique_i64_outer_pairs(lk, rk)) return assemble_outer_from_pairs(left, right, lo, ro, s, *p);
      if (auto p = sorted_text_outer_pairs(lk, rk)) return assemble_outer_from_pairs(left, right, lo, ro, s, *p);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace join_driver_local
}  // namespace

std::vector<Column> resolve_key_columns(const DataFrame& frame, std::span<const std::string> names,
                                        const char* side) {
  std::vector<Column> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    const Column* c = frame::frame_column(frame, name);
    if (c == nullptr)
      throw join_driver_local::rejected(std::string(side) + " DataFrame missing key column '" + name + "'");
    check_key_column_kind(*c);
    out.push_back(*c);
  }
  return out;
}

JoinPairs cross_join_pairs(std::uint64_t left_rows, std::uint64_t right_rows) {
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(left_rows, right_rows, &total)) throw join_driver_local::capacity_error();
  JoinPairs pairs;
  try {
    pairs.reserve(total);
  } catch (const std::bad_alloc&) {
    throw join_driver_local::capacity_error();
  } catch (const std::length_error&) {
    throw join_driver_local::capacity_error();
  }
  for (std::uint64_t i = 0; i < left_rows; ++i)
    for (std::uint64_t j = 0; j < right_rows; ++j) pairs.push(i, j);
  return pairs;
}

JoinPairs hash_join_pairs(MergeHow how, const KeyTuples& left, const KeyTuples& right, bool sort) {
  using namespace join_driver_local;
  const std::uint64_t l_rows = left.rows();
  const std::uint64_t r_rows = right.rows();
  const RowMap right_map = build_row_map(right);
  JoinPairs pairs;
  try {
    switch (how) {
      case MergeHow::Inner: pairs.reserve(std::min(l_rows, r_rows)); break;
      case MergeHow::Left: pairs.reserve(l_rows); break;
      case MergeHow::Right: pairs.reserve(r_rows); break;
      default: pairs.reserve(l_rows + r_rows); break;
    }
    if (how == MergeHow::Right) {
      // Each right row's bucket collects its left partners in ascending order; the
      // buckets share one flat buffer, counted first, so no row allocates its own.
      std::vector<const KeyPositionList*> found(l_rows, nullptr);
      std::vector<std::uint64_t> start(r_rows + 1, 0);
      for (std::uint64_t i = 0; i < l_rows; ++i)
        if ((found[i] = lookup_key_tuple(right_map, left.row(i))))
          found[i]->for_each([&](std::uint64_t r) { ++start[r + 1]; });
      for (std::uint64_t r = 0; r < r_rows; ++r) start[r + 1] += start[r];
      std::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
      std::vector<std::uint64_t> partners(start[r_rows]);
      for (std::uint64_t i = 0; i < l_rows; ++i)
        if (found[i]) found[i]->for_each([&](std::uint64_t r) { partners[fill[r]++] = i; });
      for (std::uint64_t r = 0; r < r_rows; ++r) {
        if (start[r] == start[r + 1]) pairs.push(std::nullopt, r);
        for (std::uint64_t k = start[r]; k < start[r + 1]; ++k) pairs.push(partners[k], r);
      }
    } else {
      for (std::uint64_t i = 0; i < l_rows; ++i) {
        if (const auto* rows = lookup_key_tuple(right_map, left.row(i)))
          rows->for_each([&](std::uint64_t r) { pairs.push(i, r); });
        else if (how != MergeHow::Inner)
          pairs.push(i, std::nullopt);
      }
      if (how == MergeHow::Outer) {
        const RowMap left_map = build_row_map(left);
        for (std::uint64_t r = 0; r < r_rows; ++r)
          if (lookup_key_tuple(left_map, right.row(r)) == nullptr) pairs.push(std::nullopt, r);
      }
    }
  } catch (const std::bad_alloc&) {
    throw capacity_error();
  } catch (const std::length_error&) {
    throw capacity_error();
  }
  if (sort || how == MergeHow::Outer) sort_pairs_by_key(left, right, pairs);
  return pairs;
}

DataFrame hash_merge(const DataFrame& left, const DataFrame& right, const MergeRequest& request) {
  using namespace join_driver_local;
  const auto indicator = check_indicator_name(request.indicator);
  const SuffixPair suffixes = effective_suffixes(request);
  if (request.how == MergeHow::Cross) return cross_merge(left, right, request, suffixes, indicator);

  check_key_lists(request);
  const std::vector<Column> left_keys = resolve_key_columns(left, request.left_on, "left");
  const std::vector<Column> right_keys = resolve_key_columns(right, request.right_on, "right");
  const std::vector<std::string> shared =
      request.left_on == request.right_on ? request.left_on : std::vector<std::string>{};
  check_suffix_duplicates(names_of(left), names_of(right), shared, suffixes);

  bool settled = true;
  if (request.validate)
    settled = validate_single_i64_keys(*request.validate, left_keys, right_keys) == ValidateOutcome::Settled;
  // One Int64 key per side: the parallel table join, indicator or not.
  if (settled && !request.sort && left_keys.size() == 1)
    if (auto compact = int_key_join(request.how, left_keys[0], right_keys[0]))
      return assemble_compact_output(left, right, request.left_on, request.right_on, suffixes, indicator, *compact);

  const bool fast = !indicator && settled;
  if (fast && !request.sort && left_keys.size() == 1)
    if (auto out = single_key_cascade(request.how, left, right, request, suffixes, left_keys[0], right_keys[0]))
      return std::move(*out);

  // The merge kernels' general producers decline for now, so every remaining merge
  // pairs its rows on key tuples.
  const KeyTuples left_tuples = build_key_tuples(left_keys);
  const KeyTuples right_tuples = build_key_tuples(right_keys);
  if (request.validate && !settled) validate_key_tuples(*request.validate, left_tuples, right_tuples);
  const JoinPairs pairs = hash_join_pairs(request.how, left_tuples, right_tuples, request.sort);
  return assemble_merge_output(left, right, request.left_on, request.right_on, suffixes, indicator, pairs,
                               request.how == MergeHow::Inner);
}

}  // namespace qv::join
