// The dense aggregation paths of the aggregation by name: code the groups densely, then
// reduce every value column over the codes, fanning the columns out when the work is
// large. Results are placed by value-column position, so namesakes all survive.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <charconv>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/sort/position_sort.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/category_groups.h"
#include "frame/groupby/dense_kernels.h"
#include "frame/groupby/dense_key_ids.h"
#include "frame/groupby/dense_paths_internal.h"
#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_value_reducers.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace dense_paths_local {

using dense::DenseOp;
using dense::WelfordState;

constexpr const char* kKeyOutsideSpan = "dense Int64 key outside its span";

// The fan-out's worker failure arrives as the area's rejection; it is a FrameError here.
[[noreturn]] void rethrow_as_frame_error(const qv::CompatibilityRejected& e) {
  if (e.message() == columnar::fan_out_text::kDenseAggregate) {
    throw FrameError::compatibility_rejected(std::string(columnar::fan_out_text::kDenseAggregate));
  }
  throw;
}

std::optional<index::LabelName> first_key_name(const FrameGrouping& gb) {
  if (gb.key_names.empty()) return std::nullopt;
  return gb.key_names.front();
}

Index named_index(Index index, const FrameGrouping& gb) { return index_with_name(index, first_key_name(gb)); }

// The present slots ordered by first row; with sort, by slot (the key order).
std::vector<std::uint64_t> slots_in_output_order(const std::vector<std::uint64_t>& first_row, bool sort) {
  constexpr std::uint64_t kAbsent = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> order;
  for (std::uint64_t s = 0; s < first_row.size(); ++s) {
    if (first_row[s] != kAbsent) order.push_back(s);
  }
  if (!sort) {
    columnar::stable_sort_positions(order, [&](std::uint64_t a, std::uint64_t b) { return first_row[a] < first_row[b]; });
  }
  return order;
}

Index int_key_index(const FrameGrouping& gb, std::int64_t minimum, std::span<const std::uint64_t> order) {
  std::vector<std::int64_t> labels(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) labels[k] = minimum + static_cast<std::int64_t>(order[k]);
  return named_index(index::index_from_int64_vec(std::move(labels)), gb);
}

DataFrame f64_frame(Index index, const std::vector<std::string>& names, std::vector<std::vector<double>> values) {
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(names.size());
  for (std::size_t j = 0; j < names.size(); ++j) {
    pairs.emplace_back(names[j], columnar::column_from_f64_vec(std::move(values[j])));
  }
  return frame_from_columns(std::move(index), std::move(pairs));
}

// Row-parallel var/std of one dense Int64 key: none when the branch does not apply.
// Each chunk regroups its rows by slot (a counting sort), carrying the values along so
// the second pass reads every group's values contiguously, still in row order.
struct ChunkPass {
  std::vector<std::uint64_t> first_row;      // per slot; max when absent
  std::vector<std::uint32_t> offsets;        // per slot + 1, into the buckets
  std::vector<std::vector<double>> buckets;  // per value column: the chunk's values by slot
};

std::optional<DataFrame> row_parallel_variance(const FrameGrouping& gb, const std::vector<const Column*>& columns,
                                               const std::vector<std::string>& names,
                                               std::span<const std::int64_t> keys, std::int64_t minimum,
                                               std::uint64_t span, bool std_dev) {
  const std::uint64_t rows = keys.size();
  if (columns.empty() || span < 1 || span > 16384) return std::nullopt;
  std::vector<std::span<const double>> values;
  for (const Column* c : columns) {
    auto f = columnar::column_f64_slice(*c);
    if (!f || f->size() != rows) return std::nullopt;
    values.push_back(*f);
  }
  const std::uint64_t workers = columnar::dense_variance_workers(rows, columns.size(), span);
  if (workers < 2) return std::nullopt;
  constexpr std::uint64_t kAbsent = std::numeric_limits<std::uint64_t>::max();
  const std::size_t ncols = columns.size();

  const std::vector<ChunkPass> chunks =
      columnar::par_variance_partitions_scope(workers, rows, [&](std::uint64_t start, std::uint64_t end) {
        ChunkPass pass;
        pass.first_row.assign(span, kAbsent);
        pass.offsets.assign(span + 1, 0);
        for (std::uint64_t r = start; r < end; ++r) {
          const auto s = static_cast<std::uint64_t>(keys[r]) - static_cast<std::uint64_t>(minimum);
          QV_CHECK(s < span, kKeyOutsideSpan);
          if (pass.offsets[s + 1]++ == 0) pass.first_row[s] = r;
        }
        for (std::uint64_t s = 0; s < span; ++s) pass.offsets[s + 1] += pass.offsets[s];
        std::vector<std::uint32_t> slot_of(end - start);
        for (std::uint64_t r = start; r < end; ++r) slot_of[r - start] = static_cast<std::uint32_t>(keys[r] - minimum);
        std::vector<std::uint32_t> cursor(span);
        pass.buckets.resize(ncols);
        for (std::size_t j = 0; j < ncols; ++j) {
          std::copy(pass.offsets.begin(), pass.offsets.end() - 1, cursor.begin());
          std::vector<double>& out = pass.buckets[j];
          out.resize(end - start);
          const double* x = values[j].data() + start;
          for (std::uint64_t i = 0; i < end - start; ++i) out[cursor[slot_of[i]]++] = x[i];
        }
        return pass;
      });

  std::vector<std::uint64_t> first_row(span, kAbsent);
  for (const ChunkPass& c : chunks) {
    for (std::uint64_t s = 0; s < span; ++s) first_row[s] = std::min(first_row[s], c.first_row[s]);
  }
  const std::vector<std::uint64_t> order = slots_in_output_order(first_row, gb.sort);
  const std::uint64_t groups = order.size();
  const std::uint64_t group_workers = std::max<std::uint64_t>(1, std::min(groups, workers));

  // Rows of a group chunk by chunk, in row order within each chunk: the serial order.
  auto group_states = [&](std::uint64_t k) {
    const std::uint64_t s = order[k];
    std::vector<WelfordState> states(ncols);
    for (const ChunkPass& c : chunks) {
      for (std::size_t j = 0; j < ncols; ++j) {
        const double* x = c.buckets[j].data();
        for (std::uint32_t p = c.offsets[s]; p < c.offsets[s + 1]; ++p) {
          if (x[p] == x[p]) dense::welford_push(states[j], x[p]);
        }
      }
    }
    return states;
  };
  std::vector<std::vector<double>> out(ncols, std::vector<double>(groups, 0.0));
  auto place = [&](std::uint64_t k, const std::vector<WelfordState>& states) {
    for (std::size_t j = 0; j < ncols; ++j) out[j][k] = dense::variance_from_welford(states[j], std_dev);
  };
  if (group_workers < 2) {
    for (std::uint64_t k = 0; k < groups; ++k) place(k, group_states(k));
  } else {
    auto lists = columnar::par_variance_groups_scope(group_workers, groups, group_states);
    for (auto& list : lists) {
      for (auto& [k, states] : list) place(k, states);
    }
  }
  return f64_frame(int_key_index(gb, minimum, order), names, std::move(out));
}

// Sum or mean of one complete Float64 column over a dense Int64 key, in one pass.
std::optional<DataFrame> single_column_sum_mean(const FrameGrouping& gb, const std::vector<const Column*>& columns,
                                                const std::vector<std::string>& names,
                                                std::span<const std::int64_t> keys, std::int64_t minimum,
                                                std::uint64_t span, bool mean) {
  if (columns.size() != 1) return std::nullopt;
  const std::uint64_t rows = keys.size();
  auto f = columnar::column_f64_slice(*columns[0]);
  if (!f || f->size() != rows) return std::nullopt;
  constexpr std::uint64_t kAbsent = std::numeric_limits<std::uint64_t>::max();
  // Sum and compensation side by side, the rest apart: the hot slots stay in L1. The sum
  // needs only which slots hold rows; the mean counts them; the first row of a slot
  // matters only for first-appearance order.
  std::vector<double> sc(2 * span, 0.0);
  std::vector<std::uint64_t> counts(mean ? span : 0, 0);  // rows of the slot
  std::vector<std::uint8_t> present(mean ? 0 : span, 0);
  std::vector<std::uint64_t> nans(span, 0);  // rows skipped as NaN
  std::vector<std::uint64_t> first_row(gb.sort ? 0 : span, kAbsent);
  const double* x = f->data();
  const std::int64_t* k = keys.data();
  const auto base = static_cast<std::uint64_t>(minimum);
  auto pass = [&](auto track_first, auto count_rows) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::uint64_t s = static_cast<std::uint64_t>(k[r]) - base;
      QV_CHECK(s < span, kKeyOutsideSpan);
      if constexpr (decltype(track_first)::value) {
        if (first_row[s] == kAbsent) first_row[s] = r;
      }
      if constexpr (decltype(count_rows)::value) {
        ++counts[s];
      } else {
        present[s] = 1;
      }
      const double v = x[r];
      if (v != v) {
        ++nans[s];
        continue;
      }
      dense::kahan_push(sc[2 * s], sc[2 * s + 1], v);
    }
  };
  if (gb.sort) {
    mean ? pass(std::false_type{}, std::true_type{}) : pass(std::false_type{}, std::false_type{});
  } else {
    mean ? pass(std::true_type{}, std::true_type{}) : pass(std::true_type{}, std::false_type{});
  }
  std::vector<std::uint64_t> order;
  if (gb.sort) {
    for (std::uint64_t s = 0; s < span; ++s) {
      if (mean ? counts[s] != 0 : present[s] != 0) order.push_back(s);
    }
  } else {
    order = slots_in_output_order(first_row, false);
  }
  std::vector<std::vector<double>> out(1, std::vector<double>(order.size()));
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint64_t g = order[i];
    if (!mean) {
      out[0][i] = sc[2 * g];
      continue;
    }
    const std::uint64_t valid = counts[g] - nans[g];
    out[0][i] = valid == 0 ? std::numeric_limits<double>::quiet_NaN() : sc[2 * g] / static_cast<double>(valid);
  }
  return f64_frame(int_key_index(gb, minimum, order), names, std::move(out));
}

// Keys as a leading column over a range index (as_index not set).
DataFrame reset_key_index(const FrameGrouping& gb, DataFrame frame) {
  const std::uint64_t n = index::index_len(frame.index);
  std::vector<std::int64_t> keys(n);
  for (std::uint64_t i = 0; i < n; ++i) keys[i] = frame.index.labels().label_at(i).as_int64();
  std::string key_name = frame.index.name() ? frame.index.name()->text : std::string("index");
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.emplace_back(std::move(key_name), columnar::column_from_i64_vec(std::move(keys)));
  const auto& entries = *column_store_eager_view(frame.store).entries;
  for (const StoreEntry& e : entries) pairs.emplace_back(e.name, e.column);
  return frame_from_columns(index::default_range_index(static_cast<std::int64_t>(n)), std::move(pairs));
}

// Ids numbered by first appearance of each key value, and the distinct values.
struct HashedKeys {
  std::vector<std::uint64_t> ids;
  std::vector<std::int64_t> distinct;
};
HashedKeys hash_int_keys(std::span<const std::int64_t> keys) {
  HashedKeys out;
  out.ids.resize(keys.size());
  absl::flat_hash_map<std::int64_t, std::uint64_t> id_of;
  for (std::size_t r = 0; r < keys.size(); ++r) {
    auto [it, inserted] = id_of.try_emplace(keys[r], out.distinct.size());
    if (inserted) out.distinct.push_back(keys[r]);
    out.ids[r] = it->second;
  }
  return out;
}

std::vector<std::uint64_t> distinct_order(const std::vector<std::int64_t>& distinct, bool sort) {
  std::vector<std::uint64_t> order(distinct.size());
  for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  if (sort) {
    columnar::stable_sort_positions(order, [&](std::uint64_t a, std::uint64_t b) { return distinct[a] < distinct[b]; });
  }
  return order;
}

}  // namespace dense_paths_local
}  // namespace

using namespace dense_paths_local;

DataFrame frame_from_columns(Index index, std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  names.reserve(pairs.size());
  for (const auto& p : pairs) names.push_back(p.first);
  return frame_from_store(std::move(index), std::nullopt, column_store_from_pairs(std::move(pairs)), std::move(names),
                          std::nullopt);
}

std::vector<const Column*> resolve_value_columns(const DataFrame& frame, const std::vector<std::string>& names) {
  const EagerParts& parts = column_store_eager_view(frame.store);
  const auto& entries = *parts.entries;
  const auto& name_index = *parts.name_index;
  absl::flat_hash_map<std::string_view, std::uint64_t> seen;
  std::vector<const Column*> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    auto it = name_index.find(name);
    if (it == name_index.end() || it->second.empty()) QV_PANIC("no entry found for key");
    const std::uint64_t k = seen[name]++;
    const auto& positions = it->second;
    out.push_back(&entries.at(positions[std::min<std::uint64_t>(k, positions.size() - 1)]).column);
  }
  return out;
}

void reject_text_value_columns(const FrameGrouping& gb, std::string_view name) {
  const EagerParts& parts = column_store_eager_view(gb.df().store);
  for (const StoreEntry& e : *parts.entries) {
    if (std::find(gb.keys.begin(), gb.keys.end(), e.name) != gb.keys.end()) continue;
    reject_numeric_agg_on_strings(name, e.column);
  }
}

Column dense_column_kernel(const DataFrame& frame, std::string_view name, const DenseGroupIds& groups,
                           std::string_view column) {
  const auto op = dense::dense_op_of(name);
  QV_CHECK(op.has_value(), "dense kernels take the fast-path names only");
  const Column& c = column_store_column(frame.store, column);
  return dense::dense_kernel_of_column(c, *op, dense::wide_group_ids(groups.ids), groups.slots, groups.order);
}

std::optional<DataFrame> dense_key_row_parallel_variance(const FrameGrouping& gb,
                                                         const std::vector<std::string>& value_columns,
                                                         std::span<const std::int64_t> keys, std::int64_t minimum,
                                                         std::uint64_t span, bool std_dev) {
  return row_parallel_variance(gb, resolve_value_columns(gb.df(), value_columns), value_columns, keys, minimum, span,
                               std_dev);
}

std::optional<IntTupleCoding> int_tuple_coding(const FrameGrouping& gb) {
  const std::uint64_t rows = index::index_len(gb.df().index);
  if (gb.keys.size() < 2 || rows == 0) return std::nullopt;
  const std::uint64_t limit = dense_span_limit(rows);
  std::vector<std::span<const std::int64_t>> keys;
  for (const std::string& name : gb.keys) {
    auto values = columnar::column_i64_slice(column_store_column(gb.df().store, name));
    if (!values || values->size() != rows) return std::nullopt;
    keys.push_back(*values);
  }
  IntTupleCoding out;
  __int128 product = 1;
  for (const auto& key : keys) {
    const auto min_span = i64_key_min_span(key, limit);
    if (!min_span) return std::nullopt;
    product *= min_span->second;
    if (product > static_cast<__int128>(limit)) return std::nullopt;
    out.minimum.push_back(min_span->first);
    out.span.push_back(min_span->second);
  }
  // Row ranges on workers when the rows are many; every range is one call of `fn`.
  constexpr std::uint64_t kParallelRows = std::uint64_t{1} << 18;
  const columnar::RowRangePlan plan = columnar::row_range_plan(rows);
  const auto over_ranges = [&](const auto& fn) {
    using R = std::remove_cvref_t<decltype(fn(std::uint64_t{0}, rows))>;
    if (rows < kParallelRows || plan.workers < 2) {
      std::vector<R> one;
      one.push_back(fn(std::uint64_t{0}, rows));
      return one;
    }
    return columnar::par_row_ranges_scope(rows, plan.step, fn, columnar::fan_out_text::kDenseAggregate);
  };
  const auto table = static_cast<std::uint64_t>(product);
  out.stride.assign(keys.size(), 1);
  for (std::size_t k = keys.size() - 1; k-- > 0;) out.stride[k] = out.stride[k + 1] * out.span[k + 1];
  constexpr std::uint64_t kAbsent = std::numeric_limits<std::uint64_t>::max();
  out.id_buffer.reset(new std::uint32_t[rows]);
  std::uint32_t* c = out.id_buffer.get();
  std::vector<std::uint8_t> present(gb.sort ? table : 0, 0);
  std::vector<std::uint64_t> first_row(gb.sort ? 0 : table, kAbsent);
  // Block by block, key by key within a block: each key pass is a multiply-add the
  // compiler vectorises, and the block's codes stay in L1 between the keys and while the
  // presence (or first row) of each code is marked. Ranges share the marks: a mark is
  // written only when it changes, so the shared lines are read, not bounced.
  constexpr std::uint64_t kBlock = 2048;
  over_ranges([&](std::uint64_t start, std::uint64_t end) {
    for (std::uint64_t lo = start; lo < end; lo += kBlock) {
      const std::uint64_t hi = std::min(end, lo + kBlock);
      for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::int64_t m = out.minimum[k];
        const auto st = static_cast<std::uint32_t>(out.stride[k]);
        const std::int64_t* v = keys[k].data();
        if (k == 0) {
          for (std::uint64_t r = lo; r < hi; ++r) c[r] = static_cast<std::uint32_t>(v[r] - m) * st;
        } else {
          for (std::uint64_t r = lo; r < hi; ++r) c[r] += static_cast<std::uint32_t>(v[r] - m) * st;
        }
      }
      for (std::uint64_t r = lo; r < hi; ++r) QV_CHECK(c[r] < table, "multi-key code outside its table");
      if (gb.sort) {
        for (std::uint64_t r = lo; r < hi; ++r) {
          std::atomic_ref<std::uint8_t> mark(present[c[r]]);
          if (mark.load(std::memory_order_relaxed) == 0) mark.store(1, std::memory_order_relaxed);
        }
      } else {
        for (std::uint64_t r = lo; r < hi; ++r) {
          std::atomic_ref<std::uint64_t> first(first_row[c[r]]);
          std::uint64_t seen = first.load(std::memory_order_relaxed);
          while (r < seen && !first.compare_exchange_weak(seen, r, std::memory_order_relaxed)) {
          }
        }
      }
    }
    return true;
  });
  if (gb.sort) {
    // Ascending codes are ascending key tuples: presence is all the order needs.
    for (std::uint64_t code = 0; code < table; ++code) {
      if (present[code]) out.key_codes.push_back(code);
    }
  } else {
    // First rows are distinct, and the code at a group's first row is its code.
    std::vector<std::uint64_t> firsts;
    for (const std::uint64_t r : first_row) {
      if (r != kAbsent) firsts.push_back(r);
    }
    std::sort(firsts.begin(), firsts.end());
    out.key_codes.reserve(firsts.size());
    for (const std::uint64_t r : firsts) out.key_codes.push_back(c[r]);
  }
  const std::uint64_t groups = out.key_codes.size();
  out.ids = std::span<const std::uint32_t>(c, rows);
  // A sparse table would give every reducer per-slot state for absent tuples: number the
  // groups in output order instead, touching only the present slots of the table.
  if (table > std::max<std::uint64_t>(65536, 4 * groups)) {
    const std::unique_ptr<std::uint32_t[]> renumber(new std::uint32_t[table]);
    for (std::uint64_t g = 0; g < groups; ++g) renumber[out.key_codes[g]] = static_cast<std::uint32_t>(g);
    over_ranges([&](std::uint64_t start, std::uint64_t end) {
      for (std::uint64_t r = start; r < end; ++r) c[r] = renumber[c[r]];
      return true;
    });
    out.slots = groups;
    out.order.resize(groups);
    std::iota(out.order.begin(), out.order.end(), std::uint64_t{0});
  } else {
    out.slots = table;
    out.order = out.key_codes;
  }
  return out;
}

std::pair<Index, MultiIndex> int_tuple_index(const FrameGrouping& gb, const IntTupleCoding& coding) {
  const std::size_t nkeys = coding.span.size();
  const std::size_t groups = coding.key_codes.size();
  // The values of each level first, one typed pass per key, then the labels.
  std::vector<std::vector<std::int64_t>> values(nkeys, std::vector<std::int64_t>(groups));
  for (std::size_t k = 0; k < nkeys; ++k) {
    for (std::size_t g = 0; g < groups; ++g) {
      const std::uint64_t code = coding.key_codes[g];
      values[k][g] = coding.minimum[k] + static_cast<std::int64_t>((code / coding.stride[k]) % coding.span[k]);
    }
  }
  std::vector<index::LabelVec> levels(nkeys);
  for (std::size_t k = 0; k < nkeys; ++k) {
    levels[k].reserve(groups);
    for (const std::int64_t v : values[k]) levels[k].push_back(types::IndexLabel::int64(v));
  }
  std::vector<char> bytes;
  bytes.reserve(groups * nkeys * 4);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(groups + 1);
  offsets.push_back(0);
  char buf[24];
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t k = 0; k < nkeys; ++k) {
      if (k > 0) bytes.push_back('|');
      const auto end = std::to_chars(buf, buf + sizeof(buf), values[k][g]).ptr;
      bytes.insert(bytes.end(), buf, end);
    }
    offsets.push_back(bytes.size());
  }
  index::LevelNames names;
  for (const auto& n : gb.key_names) names.push_back(n);
  MultiIndex mi = index::multiindex_with_names(index::multiindex_from_arrays(std::move(levels)), std::move(names));
  Index flat = index::index_from_storage(
      index::utf8_buffer_storage(columnar::share_vec(std::move(bytes)), columnar::share_vec(std::move(offsets))));
  return {std::move(flat), std::move(mi)};
}

std::vector<Column> aggregate_columns_by_position(const std::vector<const Column*>& columns,
                                                  const DenseGroupIds& groups, std::string_view name) {
  const std::uint64_t n = columns.size();
  const std::uint64_t workers = columnar::column_fan_out_workers(n, groups.ids.size(), 16384);
  if (workers < 2) {
    return aggregate_columns_over_ids(columns, dense::wide_group_ids(groups.ids), groups.ids.size(), groups.slots,
                                      groups.order, name);
  }
  // Every worker reads the ids once per column: narrower ids move fewer bytes.
  dense::NarrowIds narrow;
  const dense::DenseIdsView ids = dense::narrow_group_ids(groups.ids, groups.slots, narrow, workers);
  return aggregate_columns_over_ids(columns, ids, groups.ids.size(), groups.slots, groups.order, name);
}

std::vector<Column> aggregate_columns_over_ids(const std::vector<const Column*>& columns,
                                               const dense::DenseIdsView& ids, std::uint64_t rows,
                                               std::uint64_t slots, std::span<const std::uint64_t> order,
                                               std::string_view name) {
  const auto op = dense::dense_op_of(name);
  QV_CHECK(op.has_value(), "dense kernels take the fast-path names only");
  const std::uint64_t n = columns.size();
  const std::uint64_t workers = columnar::column_fan_out_workers(n, rows, 16384);
  if (workers < 2) {
    std::vector<Column> out;
    out.reserve(n);
    for (const Column* c : columns) out.push_back(dense::dense_kernel_of_column(*c, *op, ids, slots, order));
    return out;
  }
  auto work = [&](std::uint64_t i) {
    if (i == 0 && dense::fan_out_worker_panic_for_testing.load(std::memory_order_relaxed)) QV_PANIC("injected worker panic");
    return dense::dense_kernel_of_column(*columns[i], *op, ids, slots, order);
  };
  try {
    return columnar::par_group_aggregate_scope(workers, n, work);
  } catch (const FrameError&) {
    throw;
  } catch (const qv::CompatibilityRejected& e) {
    rethrow_as_frame_error(e);
  } catch (const qv::Panic& p) {
    // Several panicked workers end the scope with a panic of its own; still a worker panic.
    if (p.message() == "a scoped thread panicked") {
      throw FrameError::compatibility_rejected(std::string(columnar::fan_out_text::kDenseAggregate));
    }
    throw;
  }
}

DataFrame aggregate_columns_by_codes(const DataFrame& frame, const std::vector<std::string>& value_columns,
                                     const DenseGroupIds& groups, std::string_view name, Index index) {
  const std::vector<const Column*> columns = resolve_value_columns(frame, value_columns);
  std::vector<Column> results = aggregate_columns_by_position(columns, groups, name);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(results.size());
  for (std::size_t j = 0; j < results.size(); ++j) pairs.emplace_back(value_columns[j], std::move(results[j]));
  return frame_from_columns(std::move(index), std::move(pairs));
}

DataFrame aggregate_dense_int_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                  std::span<const std::int64_t> keys, std::int64_t minimum, std::uint64_t span,
                                  std::string_view name) {
  const std::vector<const Column*> columns = resolve_value_columns(gb.df(), value_columns);
  std::optional<DataFrame> result;
  if (name == "var" || name == "std") {
    result = row_parallel_variance(gb, columns, value_columns, keys, minimum, span, name == "std");
  }
  if (!result && (name == "sum" || name == "mean")) {
    result = single_column_sum_mean(gb, columns, value_columns, keys, minimum, span, name == "mean");
  }
  if (!result) {
    // Slots are key - minimum, coded on row ranges straight into narrow ids.
    const DenseKeyIds coded = dense_int_key_ids(keys, minimum, span, gb.sort);
    Index index = int_key_index(gb, minimum, coded.order);
    std::vector<Column> results = aggregate_columns_over_ids(columns, coded.ids, keys.size(), span, coded.order, name);
    std::vector<std::pair<std::string, Column>> pairs;
    for (std::size_t j = 0; j < results.size(); ++j) pairs.emplace_back(value_columns[j], std::move(results[j]));
    result = frame_from_columns(std::move(index), std::move(pairs));
  }
  if (!gb.as_index) return reset_key_index(gb, std::move(*result));
  return std::move(*result);
}

DataFrame aggregate_int_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                            std::span<const std::int64_t> keys, std::string_view name) {
  HashedKeys hashed = hash_int_keys(keys);
  DenseGroupIds groups{std::move(hashed.ids), hashed.distinct.size(), distinct_order(hashed.distinct, gb.sort)};
  std::vector<std::int64_t> labels(groups.order.size());
  for (std::size_t k = 0; k < labels.size(); ++k) labels[k] = hashed.distinct[groups.order[k]];
  Index index = named_index(index::index_from_int64_vec(std::move(labels)), gb);
  return aggregate_columns_by_codes(gb.df(), value_columns, groups, name, std::move(index));
}

DataFrame aggregate_datetime_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                 std::span<const std::int64_t> keys, bool is_datetime, std::string_view name) {
  HashedKeys hashed = hash_int_keys(keys);
  DenseGroupIds groups{std::move(hashed.ids), hashed.distinct.size(), distinct_order(hashed.distinct, gb.sort)};
  std::vector<std::int64_t> labels(groups.order.size());
  for (std::size_t k = 0; k < labels.size(); ++k) labels[k] = hashed.distinct[groups.order[k]];
  Index index = is_datetime ? index::index_from_datetime_ns(std::move(labels))
                            : index::index_from_timedelta_ns(std::move(labels));
  return aggregate_columns_by_codes(gb.df(), value_columns, groups, name, named_index(std::move(index), gb));
}

std::optional<DataFrame> aggregate_multi_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                             std::string_view name) {
  if (auto coding = int_tuple_coding(gb)) {
    const std::vector<const Column*> columns = resolve_value_columns(gb.df(), value_columns);
    std::vector<Column> results = aggregate_columns_over_ids(columns, dense::DenseIdsView{{}, coding->ids, {}},
                                                             coding->ids.size(), coding->slots, coding->order, name);
    auto [index, multi] = int_tuple_index(gb, *coding);
    std::vector<std::pair<std::string, Column>> pairs;
    for (std::size_t j = 0; j < results.size(); ++j) pairs.emplace_back(value_columns[j], std::move(results[j]));
    DataFrame out = frame_from_columns(std::move(index), std::move(pairs));
    out.row_multiindex = std::move(multi);
    return out;
  }
  std::optional<FastGrouping> fast = encoded_multi_key_grouping(gb);
  if (!fast) return std::nullopt;
  auto [index, multi] = encoded_multi_key_index(gb, *fast);
  DenseGroupIds groups{std::move(fast->ids), fast->group_count, std::move(fast->order)};
  DataFrame out = aggregate_columns_by_codes(gb.df(), value_columns, groups, name, std::move(index));
  out.row_multiindex = std::move(multi);
  return out;
}

std::optional<DataFrame> aggregate_category_key(const FrameGrouping& gb,
                                                const std::vector<std::string>& value_columns,
                                                std::string_view name) {
  if (gb.keys.size() != 1) return std::nullopt;
  const Column& key = column_store_column(gb.df().store, gb.keys.front());
  const columnar::CategoricalMeta* meta = key.categories();
  auto codes = columnar::column_category_codes_view(key);
  if (meta == nullptr || !codes) return std::nullopt;
  const auto ncat = static_cast<std::int64_t>(meta->categories.size());
  for (const std::int32_t c : *codes) {
    if (c < 0 || c >= ncat) return std::nullopt;
  }
  const CategoryGroups cg = factorize_category_codes(*codes, meta->categories);
  DenseGroupIds groups;
  groups.slots = cg.group_category.size();
  groups.ids.resize(codes->size());
  for (std::size_t r = 0; r < codes->size(); ++r) groups.ids[r] = cg.category_group[static_cast<std::size_t>((*codes)[r])];
  groups.order.resize(groups.slots);
  for (std::uint64_t g = 0; g < groups.slots; ++g) groups.order[g] = g;
  if (gb.sort) {
    // Category order: a group stands at the position of its first category.
    std::vector<std::uint64_t> position(groups.slots, std::numeric_limits<std::uint64_t>::max());
    for (std::uint64_t c = 0; c < cg.category_group.size(); ++c) {
      const std::uint64_t g = cg.category_group[c];
      if (g < groups.slots) position[g] = std::min(position[g], c);
    }
    columnar::stable_sort_positions(groups.order,
                                    [&](std::uint64_t a, std::uint64_t b) { return position[a] < position[b]; });
  }
  index::LabelVec labels;
  labels.reserve(groups.order.size());
  for (const std::uint64_t g : groups.order) {
    labels.push_back(types::scalar_to_index_label(meta->categories[cg.group_category[g]]));
  }
  Index index = named_index(index::index_new(std::move(labels)), gb);
  return aggregate_columns_by_codes(gb.df(), value_columns, groups, name, std::move(index));
}

}  // namespace qv::frame
