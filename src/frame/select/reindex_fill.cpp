#include "frame/select/reindex_fill.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "columnar/gather/gather.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "index/get_indexer.h"
#include "index/index_meta.h"
#include "index/searchsorted.h"

namespace qv::frame::reindex {

namespace {
namespace reindex_fill_local {

using types::IndexLabelKind;

FrameError rejected(std::string text) { return FrameError::compatibility_rejected(std::move(text)); }

const char* const kNotMonotonic = "index must be monotonic increasing or decreasing";
const char* const kNearestNumeric = "reindex method 'nearest' needs a numeric index";

bool is_time(const IndexLabel& l) { return l.is(IndexLabelKind::Timedelta64) || l.is(IndexLabelKind::Datetime64); }

std::int64_t time_ns(const IndexLabel& l) {
  return l.is(IndexLabelKind::Timedelta64) ? l.as_timedelta_ns() : l.as_datetime_ns();
}

// Int64 and time labels as exact integers; none for NaT and every other kind.
std::optional<std::int64_t> exact_integer(const IndexLabel& l) {
  if (l.is(IndexLabelKind::Int64)) return l.as_int64();
  if (is_time(l) && time_ns(l) != types::kNaT) return time_ns(l);
  return std::nullopt;
}

// Numbers and time labels as floats; none for NaT and every other kind.
std::optional<double> as_number(const IndexLabel& l) {
  if (l.is(IndexLabelKind::Float64)) return l.as_f64();
  if (auto v = exact_integer(l)) return static_cast<double>(*v);
  return std::nullopt;
}

// Not measurable sorts before every distance; NaN equals nothing.
bool distance_less(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a) return b.has_value();
  if (!b) return false;
  return *a < *b;
}

RowIndexer nearest_unlimited(std::span<const IndexLabel> source, std::span<const IndexLabel> target,
                             const RowIndexer& exact) {
  const std::size_t n = std::min(exact.size(), target.size());
  RowIndexer out(exact.begin(), exact.begin() + static_cast<std::ptrdiff_t>(n));
  if (source.empty()) return out;
  std::vector<double> values;
  values.reserve(source.size());
  for (const IndexLabel& l : source) {
    const auto v = as_number(l);
    if (!v) throw rejected(kNearestNumeric);
    values.push_back(*v);
  }
  bool up = true;
  bool down = true;
  for (std::size_t i = 1; i < values.size(); ++i) {
    up = up && values[i] >= values[i - 1];
    down = down && values[i] <= values[i - 1];
  }
  if (!up && !down) throw rejected(kNotMonotonic);
  for (std::size_t i = 0; i < n; ++i) {
    if (out[i]) continue;
    const IndexLabel& t = target[i];
    if (t.is(IndexLabelKind::Null) || (t.is(IndexLabelKind::Period) && types::label_is_missing(t))) continue;
    if (!t.is(IndexLabelKind::Int64) && !t.is(IndexLabelKind::Float64) && !is_time(t)) throw rejected(kNearestNumeric);
    const auto x = as_number(t);
    if (!x || std::isnan(*x)) continue;
    std::uint64_t best = 0;
    for (std::uint64_t p = 1; p < values.size(); ++p) {
      const double d = std::fabs(values[p] - *x);
      const double bd = std::fabs(values[best] - *x);
      if (d < bd || (d == bd && values[p] > values[best])) best = p;
    }
    out[i] = best;
  }
  return out;
}

RowIndexer nearest_limited(std::span<const IndexLabel> source, std::span<const IndexLabel> target,
                           const RowIndexer& exact, std::optional<std::uint64_t> limit) {
  const RowIndexer pad = pad_backfill_indexer(source, target, exact, FillDirection::Forward, limit);
  const RowIndexer back = pad_backfill_indexer(source, target, exact, FillDirection::Backward, limit);
  RowIndexer out(pad.size());
  for (std::size_t i = 0; i < pad.size(); ++i) {
    if (!pad[i] || !back[i]) {
      out[i] = pad[i] ? pad[i] : back[i];
      continue;
    }
    const auto dp = label_distance(source[*pad[i]], target[i]);
    const auto db = label_distance(source[*back[i]], target[i]);
    if (distance_less(dp, db)) {
      out[i] = pad[i];
    } else if (distance_less(db, dp)) {
      out[i] = back[i];
    } else {
      out[i] = types::label_cmp(source[*pad[i]], source[*back[i]]) <= 0 ? back[i] : pad[i];
    }
  }
  return out;
}

void apply_tolerance(std::span<const IndexLabel> source, std::span<const IndexLabel> target, RowIndexer& indexer,
                     const std::vector<double>& tolerance) {
  const std::size_t n = std::min({tolerance.size(), target.size(), indexer.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (!indexer[i]) continue;
    const auto d = label_distance(source[*indexer[i]], target[i]);
    if (!d) throw rejected("reindex tolerance needs a numeric or datetime index");
    if (std::isnan(tolerance[i]) || *d > tolerance[i]) indexer[i].reset();
  }
}

}  // namespace reindex_fill_local
}  // namespace

namespace F = reindex_fill_local;

std::optional<double> label_distance(const IndexLabel& a, const IndexLabel& b) {
  const auto ia = F::exact_integer(a);
  const auto ib = F::exact_integer(b);
  if (ia && ib) {
    const __int128 d = static_cast<__int128>(*ia) - static_cast<__int128>(*ib);
    return static_cast<double>(d < 0 ? -d : d);
  }
  const auto xa = F::as_number(a);
  const auto xb = F::as_number(b);
  if (!xa || !xb) return std::nullopt;
  return std::fabs(*xa - *xb);
}

RowIndexer pad_backfill_indexer(std::span<const IndexLabel> source, std::span<const IndexLabel> target,
                                const RowIndexer& exact, FillDirection direction, std::optional<std::uint64_t> limit) {
  bool up = true;
  bool down = true;
  for (std::size_t i = 1; i < source.size(); ++i) {
    const int c = types::label_cmp(source[i - 1], source[i]);
    up = up && c <= 0;
    down = down && c >= 0;
  }
  if (!up && !down) throw F::rejected(F::kNotMonotonic);
  const bool forward = direction != FillDirection::Backward;
  const std::size_t n = std::min(exact.size(), target.size());
  RowIndexer out(n);
  // Length of the prefix of source positions for which `keep` holds.
  auto prefix = [&](auto keep) {
    std::size_t lo = 0;
    std::size_t hi = source.size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (keep(source[mid])) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (exact[i]) {
      out[i] = exact[i];
      continue;
    }
    const IndexLabel& t = target[i];
    if (types::label_is_missing(t)) continue;
    if (up) {
      if (forward) {
        const std::size_t p = prefix([&](const IndexLabel& l) { return types::label_cmp(l, t) < 0; });
        if (p > 0) out[i] = p - 1;
      } else {
        const std::size_t p = prefix([&](const IndexLabel& l) { return types::label_cmp(l, t) <= 0; });
        if (p < source.size()) out[i] = p;
      }
    } else if (forward) {
      const std::size_t p = prefix([&](const IndexLabel& l) { return types::label_cmp(l, t) > 0; });
      if (p > 0) out[i] = p - 1;
    } else {
      const std::size_t p = prefix([&](const IndexLabel& l) { return types::label_cmp(l, t) >= 0; });
      if (p < source.size()) out[i] = p;
    }
  }
  if (limit) {
    std::unordered_map<std::uint64_t, std::uint64_t> filled;
    auto count = [&](std::size_t i) {
      if (exact[i] || !out[i]) return;
      std::uint64_t& c = filled[*out[i]];
      if (c >= *limit) {
        out[i].reset();
      } else {
        ++c;
      }
    };
    if (forward) {
      for (std::size_t i = 0; i < n; ++i) count(i);
    } else {
      for (std::size_t i = n; i-- > 0;) count(i);
    }
  }
  return out;
}

RowIndexer reindex_fill_indexer(std::span<const IndexLabel> source, std::span<const IndexLabel> target,
                                const RowIndexer& exact, std::string_view method, std::optional<std::uint64_t> limit,
                                const std::optional<std::vector<double>>& tolerance) {
  RowIndexer out;
  if (method == "pad" || method == "ffill") {
    out = pad_backfill_indexer(source, target, exact, FillDirection::Forward, limit);
  } else if (method == "bfill" || method == "backfill") {
    out = pad_backfill_indexer(source, target, exact, FillDirection::Backward, limit);
  } else if (method == "nearest") {
    out = limit ? F::nearest_limited(source, target, exact, limit) : F::nearest_unlimited(source, target, exact);
  } else {
    throw F::rejected(fmt::format("unsupported reindex method: '{}'", method));
  }
  if (tolerance) F::apply_tolerance(source, target, out, *tolerance);
  return out;
}

RowIndexer index_get_indexer_with_method(const Index& source, const Index& target, std::string_view method,
                                         std::optional<std::uint64_t> limit,
                                         const std::optional<std::vector<double>>& tolerance) {
  const index::PositionVec found = index::index_get_indexer(source, target);
  RowIndexer exact(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i] >= 0) exact[i] = static_cast<std::uint64_t>(found[i]);
  }
  return reindex_fill_indexer(index::index_values_slice(source), index::index_values_slice(target), exact, method,
                              limit, tolerance);
}

DataFrame frame_reindex_rows_with_method(const DataFrame& frame, std::vector<IndexLabel> labels,
                                         std::string_view method, std::optional<std::uint64_t> limit,
                                         const std::optional<std::vector<double>>& tolerance) {
  require_unique_source(frame);
  Index rows = index_with_name(index::index_new(std::move(labels)), frame.index.name());
  const RowIndexer exact = exact_row_indexer(frame.index, rows);
  const RowIndexer filled = reindex_fill_indexer(index::index_values_slice(frame.index),
                                                 index::index_values_slice(rows), exact, method, limit, tolerance);
  const std::uint64_t width = column_labels_len(frame.columns);
  std::vector<Column> columns;
  columns.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column position in bounds");
    columns.push_back(column_reindex(*column, filled));
  }
  if (!frame.allows_duplicate_labels && index::index_has_duplicates(rows)) {
    throw F::rejected("reindex: duplicate labels are present");
  }
  return assemble_reindexed(frame, std::move(rows), std::move(columns));
}

}  // namespace qv::frame::reindex
