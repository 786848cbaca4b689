#include "join/merge_suffixes.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <string_view>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "join/int_key_join.h"

namespace qv::join {
namespace {
namespace merge_suffixes_local {

bool usable(const std::optional<std::string>& suffix) { return suffix && !suffix->empty(); }

bool contains(std::span<const std::string> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Records the checked names of one side that equal an earlier checked name of that
// side, unless the input name itself repeats.
void side_duplicates(const std::vector<std::string_view>& names, const absl::flat_hash_set<std::string_view>& overlap,
                     const std::optional<std::string>& suffix, std::vector<std::string>& found) {
  absl::flat_hash_map<std::string_view, std::uint64_t> count;
  for (auto n : names) ++count[n];
  absl::flat_hash_set<std::string> seen;
  for (auto n : names) {
    std::string checked(n);
    if (overlap.contains(n) && usable(suffix)) checked += *suffix;
    const bool fresh = seen.insert(checked).second;
    if (!fresh && count[n] < 2) found.push_back(std::move(checked));
  }
}

}  // namespace merge_suffixes_local
}  // namespace

void check_overlap_suffixes(std::span<const std::string> overlap, const SuffixPair& suffixes) {
  using merge_suffixes_local::usable;
  if (overlap.empty() || usable(suffixes.first) || usable(suffixes.second)) return;
  std::string text = "columns overlap but no suffix specified: ";
  for (std::size_t i = 0; i < overlap.size(); ++i) {
    if (i) text += ", ";
    text += overlap[i];
  }
  throw frame::FrameError::compatibility_rejected(std::move(text));
}

std::vector<std::string> overlap_names(std::span<const std::string> left_names,
                                       std::span<const std::string> right_names,
                                       std::span<const std::string> shared_keys) {
  const absl::flat_hash_set<std::string_view> right(right_names.begin(), right_names.end());
  absl::flat_hash_set<std::string_view> taken;
  std::vector<std::string> out;
  for (const auto& n : left_names) {
    if (right.contains(n) && !merge_suffixes_local::contains(shared_keys, n) && taken.insert(n).second) {
      out.push_back(n);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

void check_suffix_duplicates(std::span<const std::string> left_names, std::span<const std::string> right_names,
                             std::span<const std::string> shared_keys, const SuffixPair& suffixes) {
  const auto overlap = overlap_names(left_names, right_names, shared_keys);
  check_overlap_suffixes(overlap, suffixes);
  const absl::flat_hash_set<std::string_view> overlap_set(overlap.begin(), overlap.end());
  std::vector<std::string> found;
  const std::vector<std::string_view> left(left_names.begin(), left_names.end());
  merge_suffixes_local::side_duplicates(left, overlap_set, suffixes.first, found);
  std::vector<std::string_view> right;
  for (const auto& n : right_names) {
    if (!merge_suffixes_local::contains(shared_keys, n)) right.emplace_back(n);
  }
  merge_suffixes_local::side_duplicates(right, overlap_set, suffixes.second, found);
  if (found.empty()) return;
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::string text = "Passing 'suffixes' which cause duplicate columns {";
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i) text += ", ";
    text += "'" + found[i] + "'";
  }
  text += "} is not allowed.";
  throw frame::FrameError::compatibility_rejected(std::move(text));
}

namespace {
namespace merge_suffixes_local {

Column indicator_of_codes(std::vector<std::int32_t> codes) {
  columnar::CategoricalMeta meta;
  meta.categories = {types::Scalar::utf8("left_only"), types::Scalar::utf8("right_only"), types::Scalar::utf8("both")};
  meta.ordered = false;
  return columnar::column_from_codes_and_categories(std::move(codes), std::move(meta));
}

}  // namespace merge_suffixes_local
}  // namespace

Column build_indicator_column(std::span<const OptPosition> left, std::span<const OptPosition> right) {
  const std::size_t rows = std::min(left.size(), right.size());
  std::vector<std::int32_t> codes(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    const bool l = left[i].has_value();
    const bool r = right[i].has_value();
    codes[i] = l ? (r ? 2 : 0) : (r ? 1 : -1);
  }
  return merge_suffixes_local::indicator_of_codes(std::move(codes));
}

Column build_indicator_column_of_left_rows(std::span<const std::uint64_t> right_rows) {
  std::vector<std::int32_t> codes(right_rows.size());
  for_join_ranges(right_rows.size(), [&](std::uint64_t start, std::uint64_t end) {
    for (std::uint64_t i = start; i < end; ++i) codes[i] = right_rows[i] == kNoRow ? 0 : 2;
  });
  return merge_suffixes_local::indicator_of_codes(std::move(codes));
}

}  // namespace qv::join
