#include "join/asof_output.h"

#include <algorithm>
#include <utility>

#include "columnar/parallel/fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "join/join_workers.h"
#include "join/merge_output.h"
#include "join/merge_suffixes.h"
#include "types/error.h"

namespace qv::join {

namespace {
namespace asof_output_local {

using columnar::Column;
using frame::DataFrame;

bool contains(std::span<const std::string> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Float64 values without missing rows go straight from their buffer into a new one.
Column gather_plain_floats(std::span<const double> values, const MatchVector& matches, std::uint64_t right_rows) {
  const std::uint64_t limit = std::min<std::uint64_t>(right_rows, values.size());
  return floats_at_positions(values, matches.size(), [&matches, limit](std::uint64_t k) {
    const auto& m = matches[k];
    return m && *m < limit ? *m : kNoRow;
  });
}

// Entries by position, so every column of a repeated label keeps its own values.
std::vector<AsofPlanEntry> plan_columns(const DataFrame& left, const DataFrame& right,
                                        std::span<const std::string> excluded,
                                        std::span<const std::string> overlap) {
  const auto& left_entries = *frame::frame_column_store(left).entries;
  const auto& right_entries = *frame::frame_column_store(right).entries;
  std::vector<AsofPlanEntry> plan;
  plan.reserve(left_entries.size() + right_entries.size());
  for (const auto& e : left_entries) {
    plan.push_back({contains(overlap, e.name) ? e.name + "_x" : e.name, AsofSide::Left, &e.column});
  }
  for (const auto& e : right_entries) {
    if (contains(excluded, e.name)) continue;
    plan.push_back({contains(overlap, e.name) ? e.name + "_y" : e.name, AsofSide::Right, &e.column});
  }
  return plan;
}

}  // namespace asof_output_local
}  // namespace

Column build_asof_column(const AsofPlanEntry& entry, const MatchVector& matches, std::uint64_t right_rows) {
  // Every left row in order: the left column itself, its buffers shared.
  if (entry.side == AsofSide::Left) return *entry.source;
  if (const auto values = columnar::column_f64_slice(*entry.source)) {
    return asof_output_local::gather_plain_floats(*values, matches, right_rows);
  }
  return gather_output_column(*entry.source, matches);
}

void build_asof_columns_parallel(std::span<const AsofPlanEntry> plan, std::span<AsofSlot> slots,
                                 std::uint64_t chunk, const MatchVector& matches, std::uint64_t right_rows) {
  QV_CHECK(plan.size() == slots.size(), "one result slot per planned asof column");
  if (slots.empty()) return;
  columnar::par_chunks_indexed(slots, std::max<std::uint64_t>(chunk, 1),
                               [&](std::span<AsofSlot> part, std::uint64_t chunk_index, std::uint64_t chunk_len) {
                                 const std::uint64_t first = chunk_index * chunk_len;
                                 for (std::uint64_t k = 0; k < part.size(); ++k) {
                                   const auto& entry = plan[first + k];
                                   part[k].emplace(columnar::catch_engine_error(
                                       [&] { return build_asof_column(entry, matches, right_rows); }));
                                 }
                               });
}

std::vector<Column> collect_asof_columns(std::vector<AsofSlot> slots) {
  std::vector<Column> out;
  out.reserve(slots.size());
  for (auto& slot : slots) {
    if (!slot) qv::panic("every asof output column must be built");
    if (slot->error) std::rethrow_exception(slot->error);
    out.push_back(std::move(*slot->value));
  }
  return out;
}

frame::DataFrame assemble_asof_output(const frame::DataFrame& left, const frame::DataFrame& right,
                                      std::string_view key, std::span<const std::string> by,
                                      const MatchVector& matches) {
  namespace L = asof_output_local;
  const auto left_names = frame::frame_column_names_owned(left);
  const auto right_names = frame::frame_column_names_owned(right);
  std::vector<std::string> excluded{std::string(key)};
  excluded.insert(excluded.end(), by.begin(), by.end());
  const auto overlap = overlap_names(left_names, right_names, excluded);
  check_overlap_suffixes(overlap, default_suffixes());

  const auto plan = L::plan_columns(left, right, excluded, overlap);
  const std::uint64_t left_rows = frame::frame_row_count(left);
  const std::uint64_t right_rows = frame::frame_row_count(right);
  QV_CHECK(matches.size() == left_rows, "one asof match per left row");

  std::vector<Column> built;
  if (plan.size() >= 2 && left_rows >= kAsofParallelRows && join_worker_count() >= 2) {
    const std::uint64_t workers = join_worker_count();
    std::vector<AsofSlot> slots(plan.size());
    build_asof_columns_parallel(plan, slots, columnar::ceil_div(plan.size(), workers), matches, right_rows);
    built = collect_asof_columns(std::move(slots));
  } else {
    built.reserve(plan.size());
    for (const auto& entry : plan) built.push_back(build_asof_column(entry, matches, right_rows));
  }

  OutputColumns out;
  for (std::uint64_t i = 0; i < plan.size(); ++i) insert_output_column(out, plan[i].name, std::move(built[i]));
  return frame::frame_from_store(index::index_clone(left.index), std::nullopt, std::move(out.store),
                                 std::move(out.names), std::nullopt);
}

}  // namespace qv::join
