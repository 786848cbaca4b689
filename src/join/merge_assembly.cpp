#include "join/merge_assembly.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/worker_pool.h"

#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "join/merge_suffixes.h"
#include "types/error.h"

namespace qv::join {

namespace {
namespace merge_assembly_local {

using NameSet = absl::flat_hash_set<std::string_view>;

bool has_absent(std::span<const OptPosition> p) {
  return std::any_of(p.begin(), p.end(), [](const OptPosition& x) { return !x.has_value(); });
}

// Gathers by compact row numbers, by plain positions when there are some, else by the
// optional ones.
struct Rows {
  const CompactPairs* compact = nullptr;
  std::optional<PlainPositions> plain;
  std::span<const OptPosition> left;
  std::span<const OptPosition> right;
  std::uint64_t count = 0;

  Column take_left(const Column& c) const {
    if (compact) return compact->left_identity ? c : gather_compact_column(c, compact->left.span(), true);
    return plain ? take_rows_by_positions(c, plain->left) : gather_output_column(c, left);
  }
  Column take_right(const Column& c) const {
    if (compact) return gather_compact_column(c, compact->right.span(), compact->right_complete);
    return plain ? take_rows_by_positions(c, plain->right) : gather_output_column(c, right);
  }
  // A shared key: the left row's key wherever the left row is present on every row.
  Column shared_key(const Column& c, const Column& other) const {
    if (compact || plain) return take_left(c);
    return coalesce_key_column(c, other, left, right);
  }
  Column indicator() const {
    if (compact) return build_indicator_column_of_left_rows(compact->right.span());
    return build_indicator_column(left, right);
  }
};

// Columns by position, so the i-th column of a repeated label feeds the i-th output.
std::vector<std::pair<std::string, const Column*>> columns_of(const DataFrame& frame) {
  const auto& entries = *frame::frame_column_store(frame).entries;
  std::vector<std::pair<std::string, const Column*>> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.emplace_back(e.name, &e.column);
  return out;
}

std::vector<std::string> names_of(const std::vector<std::pair<std::string, const Column*>>& cols) {
  std::vector<std::string> out;
  out.reserve(cols.size());
  for (const auto& c : cols) out.push_back(c.first);
  return out;
}

// One output column: its name and how to build it, so the gathers can run on workers.
struct PlannedColumn {
  std::string name;
  std::function<Column()> build;
};

constexpr std::string_view kAssemblyPanicked = "join assembly worker panicked";
constexpr std::uint64_t kMaxAssemblyWorkers = 64;

std::vector<Column> build_columns(const std::vector<PlannedColumn>& plan, bool fan_out) {
  const std::uint64_t n = plan.size();
  const std::uint64_t workers =
      fan_out ? std::min({columnar::worker_pool_size(), n, kMaxAssemblyWorkers}) : std::uint64_t{0};
  if (n >= 2 && workers >= 2) {
    // Engine errors travel back as results, so the first failing column's error is the
    // one the caller sees, as in the serial loop.
    auto work = [&plan](std::uint64_t i) { return columnar::catch_engine_error([&] { return plan[i].build(); }); };
    return columnar::take_gathered_slots(
        columnar::place_claimed(columnar::par_claim_scope(workers, n, work, kAssemblyPanicked), n),
        kAssemblyPanicked);
  }
  std::vector<Column> out;
  out.reserve(n);
  for (const auto& c : plan) out.push_back(c.build());
  return out;
}

DataFrame finish(std::uint64_t rows, OutputColumns out) {
  return frame::frame_from_store(index::index_from_unit_range(0, static_cast<std::int64_t>(rows)), std::nullopt,
                                 std::move(out.store), std::move(out.names), std::nullopt);
}

}  // namespace merge_assembly_local
}  // namespace

std::string suffixed_name(const std::string& name, const std::optional<std::string>& suffix) {
  return suffix ? name + *suffix : name;
}

void check_indicator_conflict(const std::string& name, std::span<const std::string> left_names,
                              std::span<const std::string> right_names, const OutputColumns& out) {
  auto in = [&](std::span<const std::string> names) { return std::find(names.begin(), names.end(), name) != names.end(); };
  if (in(left_names) || in(right_names) || in(out.names)) {
    throw frame::FrameError::compatibility_rejected("merge indicator column '" + name +
                                                    "' conflicts with an existing column");
  }
}

PlainPositions all_present_positions(const JoinPairs& pairs) {
  PlainPositions p;
  p.left.reserve(pairs.size());
  p.right.reserve(pairs.size());
  for (const auto& l : pairs.left) {
    if (!l) qv::panic("all-present join emits left positions for every row");
    p.left.push_back(*l);
  }
  for (const auto& r : pairs.right) {
    if (!r) qv::panic("all-present join emits right positions for every row");
    p.right.push_back(*r);
  }
  return p;
}

namespace {
namespace merge_assembly_local {

Rows rows_of_pairs(const JoinPairs& pairs, bool all_present) {
  Rows rows;
  if (all_present || (!has_absent(pairs.left) && !has_absent(pairs.right))) {
    rows.plain = all_present_positions(pairs);
  }
  rows.left = pairs.left;
  rows.right = pairs.right;
  rows.count = pairs.size();
  return rows;
}

DataFrame assemble_rows(const DataFrame& left, const DataFrame& right, std::span<const std::string> left_on,
                        std::span<const std::string> right_on, const SuffixPair& suffixes,
                        const std::optional<std::string>& indicator, const Rows& rows, bool fan_out) {

  const auto left_cols = columns_of(left);
  const auto right_cols = columns_of(right);
  const auto left_names = names_of(left_cols);
  const auto right_names = names_of(right_cols);
  const NameSet left_set(left_names.begin(), left_names.end());
  const NameSet right_set(right_names.begin(), right_names.end());
  const NameSet left_keys(left_on.begin(), left_on.end());
  const NameSet right_keys(right_on.begin(), right_on.end());
  absl::flat_hash_map<std::string_view, std::size_t> shared;
  std::vector<std::string> shared_names;
  for (std::size_t j = 0; j < std::min(left_on.size(), right_on.size()); ++j) {
    if (left_on[j] == right_on[j] && shared.emplace(left_on[j], j).second) shared_names.push_back(left_on[j]);
  }
  const auto overlap = overlap_names(left_names, right_names, shared_names);
  check_overlap_suffixes(overlap, suffixes);

  const Rows* r = &rows;
  std::vector<PlannedColumn> plan;
  plan.reserve(left_cols.size() + right_cols.size());
  for (const auto& [name, column] : left_cols) {
    const Column* c = column;
    const bool is_key = left_keys.contains(name);
    auto hit = shared.find(name);
    if (is_key && hit != shared.end()) {
      const Column* other = frame::frame_column(right, right_on[hit->second]);
      if (other == nullptr) qv::panic("right column listed in column_names must exist");
      plan.push_back({name, [r, c, other] { return r->shared_key(*c, *other); }});
    } else {
      // A left key that is not shared is never suffixed.
      std::string out_name = !is_key && right_set.contains(name) ? suffixed_name(name, suffixes.first) : name;
      plan.push_back({std::move(out_name), [r, c] { return r->take_left(*c); }});
    }
  }
  for (const auto& [name, column] : right_cols) {
    if (right_keys.contains(name) && shared.contains(name)) continue;
    const Column* c = column;
    plan.push_back({left_set.contains(name) ? suffixed_name(name, suffixes.second) : name,
                    [r, c] { return r->take_right(*c); }});
  }
  std::vector<Column> built = build_columns(plan, fan_out);
  OutputColumns out;
  for (std::size_t i = 0; i < plan.size(); ++i) insert_output_column(out, std::move(plan[i].name), std::move(built[i]));
  if (indicator) {
    check_indicator_conflict(*indicator, left_names, right_names, out);
    insert_output_column(out, *indicator, rows.indicator());
  }
  return finish(rows.count, std::move(out));
}

}  // namespace merge_assembly_local
}  // namespace

DataFrame assemble_merge_output(const DataFrame& left, const DataFrame& right, std::span<const std::string> left_on,
                                std::span<const std::string> right_on, const SuffixPair& suffixes,
                                const std::optional<std::string>& indicator, const JoinPairs& pairs,
                                bool all_present) {
  using namespace merge_assembly_local;
  return assemble_rows(left, right, left_on, right_on, suffixes, indicator, rows_of_pairs(pairs, all_present), false);
}

DataFrame assemble_compact_output(const DataFrame& left, const DataFrame& right, std::span<const std::string> left_on,
                                  std::span<const std::string> right_on, const SuffixPair& suffixes,
                                  const std::optional<std::string>& indicator, const CompactPairs& pairs) {
  merge_assembly_local::Rows rows;
  rows.compact = &pairs;
  rows.count = pairs.rows;
  return merge_assembly_local::assemble_rows(left, right, left_on, right_on, suffixes, indicator, rows, false);
}

DataFrame assemble_cross_output(const DataFrame& left, const DataFrame& right, const SuffixPair& suffixes,
                                const std::optional<std::string>& indicator, const PlainPositions& positions) {
  using namespace merge_assembly_local;
  const auto left_cols = columns_of(left);
  const auto right_cols = columns_of(right);
  const auto left_names = names_of(left_cols);
  const auto right_names = names_of(right_cols);
  const auto overlap = overlap_names(left_names, right_names, {});
  check_overlap_suffixes(overlap, suffixes);
  const NameSet overlap_set(overlap.begin(), overlap.end());
  auto name_of = [&](const std::string& n, const std::optional<std::string>& suffix) {
    return overlap_set.contains(n) && suffix && !suffix->empty() ? n + *suffix : n;
  };
  OutputColumns out;
  for (const auto& [name, column] : left_cols)
    insert_output_column(out, name_of(name, suffixes.first), take_rows_by_positions(*column, positions.left));
  for (const auto& [name, column] : right_cols)
    insert_output_column(out, name_of(name, suffixes.second), take_rows_by_positions(*column, positions.right));
  if (indicator) {
    check_indicator_conflict(*indicator, left_names, right_names, out);
    std::vector<OptPosition> l(positions.left.begin(), positions.left.end());
    std::vector<OptPosition> r(positions.right.begin(), positions.right.end());
    insert_output_column(out, *indicator, build_indicator_column(l, r));
  }
  return finish(positions.left.size(), std::move(out));
}

DataFrame assemble_left_from_matches(const DataFrame& left, const DataFrame& right,
                                     std::span<const std::string> left_on, std::span<const std::string> right_on,
                                     const SuffixPair& suffixes, const MatchVector& matches) {
  JoinPairs pairs;
  pairs.reserve(matches.size());
  for (std::uint64_t k = 0; k < matches.size(); ++k) pairs.push(k, matches[k]);
  return assemble_merge_output(left, right, left_on, right_on, suffixes, std::nullopt, pairs);
}

DataFrame assemble_right_from_matches(const DataFrame& left, const DataFrame& right,
                                      std::span<const std::string> left_on, std::span<const std::string> right_on,
                                      const SuffixPair& suffixes, const MatchVector& matches) {
  JoinPairs pairs;
  pairs.reserve(matches.size());
  for (std::uint64_t k = 0; k < matches.size(); ++k) pairs.push(matches[k], k);
  return assemble_merge_output(left, right, left_on, right_on, suffixes, std::nullopt, pairs);
}

DataFrame assemble_left_from_pairs(const DataFrame& left, const DataFrame& right,
                                   std::span<const std::string> left_on, std::span<const std::string> right_on,
                                   const SuffixPair& suffixes, const JoinPairs& pairs) {
  return assemble_merge_output(left, right, left_on, right_on, suffixes, std::nullopt, pairs);
}

DataFrame assemble_right_from_pairs(const DataFrame& left, const DataFrame& right,
                                    std::span<const std::string> left_on, std::span<const std::string> right_on,
                                    const SuffixPair& suffixes, const JoinPairs& pairs) {
  return assemble_merge_output(left, right, left_on, right_on, suffixes, std::nullopt, pairs);
}

DataFrame assemble_outer_from_pairs(const DataFrame& left, const DataFrame& right,
                                    std::span<const std::string> left_on, std::span<const std::string> right_on,
                                    const SuffixPair& suffixes, const JoinPairs& pairs) {
  using namespace merge_assembly_local;
  return assemble_rows(left, right, left_on, right_on, suffixes, std::nullopt, rows_of_pairs(pairs, false), true);
}

}  // namespace qv::join
