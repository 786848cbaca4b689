#include "index/alignment.h"

#include <algorithm>
#include <utility>

#include "index/index_internal.h"
#include "index/get_loc.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::index {

namespace {

constexpr const char* kCombinedLength = "index combined output length overflow";

bool free_of_duplicates(const Index& index) {
  return int64_range_of(index.labels()).has_value() || !index_has_duplicates(index);
}

PositionVec iota_positions(std::uint64_t n, std::uint64_t capacity) {
  PositionVec out;
  out.reserve(capacity);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(static_cast<std::int64_t>(i));
  return out;
}

// Name of an inner or outer result: the left name when both sides carry equal names.
std::optional<LabelName> shared_name(const Index& left, const Index& right) {
  if (left.name() && right.name() && label_name_eq(*left.name(), *right.name())) return left.name();
  return std::nullopt;
}

// Value i of a validated run (every value fits; wrapping arithmetic keeps it defined).
std::int64_t run_value(const AffineRun& run, std::uint64_t i) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(run.start) + i * static_cast<std::uint64_t>(run.step));
}

// The Int64 values of one side: a range read by arithmetic (never built), or the typed
// values.
class Int64Side {
 public:
  static std::optional<Int64Side> of(const Index& index) {
    if (const std::optional<AffineRun> run = int64_range_of(index.labels())) return Int64Side(*run, nullptr);
    SharedI64 values = index_int64_values(index);
    if (!values) return std::nullopt;
    return Int64Side(std::nullopt, std::move(values));
  }
  std::uint64_t size() const { return run_ ? run_->len : values_->size(); }
  std::int64_t operator[](std::uint64_t i) const { return run_ ? run_value(*run_, i) : (*values_)[i]; }
  // The typed values, when the side has them.
  std::optional<std::span<const std::int64_t>> span() const {
    if (run_) return std::nullopt;
    return std::span<const std::int64_t>(*values_);
  }

 private:
  Int64Side(std::optional<AffineRun> run, SharedI64 values) : run_(run), values_(std::move(values)) {}
  std::optional<AffineRun> run_;
  SharedI64 values_;
};

// Both sides when every label of each is an Int64.
std::optional<std::pair<Int64Side, Int64Side>> int64_pair(const Index& left, const Index& right) {
  std::optional<Int64Side> l = Int64Side::of(left);
  if (!l) return std::nullopt;
  std::optional<Int64Side> r = Int64Side::of(right);
  if (!r) return std::nullopt;
  return std::pair<Int64Side, Int64Side>{*std::move(l), *std::move(r)};
}

// Position in R of every value of L (R without repeats).
PositionVec value_positions(const Int64Side& l, const Int64Side& r, const Index& left, const Index& right,
                            std::uint64_t capacity) {
  PositionVec out;
  out.reserve(capacity);
  out.resize(l.size(), kAbsentPosition);
  if (r.size() == 0) return out;
  if (const std::optional<AffineRun> run = int64_range_of(right.labels())) {
    for (std::uint64_t i = 0; i < l.size(); ++i)
      if (const std::optional<std::uint64_t> p = range_position(run->start, run->step, run->len, l[i]))
        out[i] = static_cast<std::int64_t>(*p);  // below r.size()
    return out;
  }
  if (index_is_strictly_increasing(left) && index_is_strictly_increasing(right)) {
    // Two increasing runs: one merge pass, no table.
    std::uint64_t j = 0;
    for (std::uint64_t i = 0; i < l.size() && j < r.size(); ++i) {
      const std::int64_t v = l[i];
      while (j < r.size() && r[j] < v) ++j;
      if (j < r.size() && r[j] == v) out[i] = static_cast<std::int64_t>(j);
    }
    return out;
  }
  Int64PositionMap map;
  map.reserve(r.size());
  for (std::uint64_t j = 0; j < r.size(); ++j) map.try_emplace(r[j], j);
  for (std::uint64_t i = 0; i < l.size(); ++i) {
    const auto it = map.find(l[i]);
    if (it != map.end()) out[i] = static_cast<std::int64_t>(it->second);
  }
  return out;
}

// Position in R of every label of L under label_eq (R without repeats).
PositionVec label_positions(std::span<const IndexLabel> l, std::span<const IndexLabel> r, std::uint64_t capacity) {
  PositionVec out;
  out.reserve(capacity);
  out.resize(l.size(), kAbsentPosition);
  if (r.empty()) return out;
  absl::flat_hash_map<const IndexLabel*, std::uint64_t, IndexLabelRefHash, IndexLabelRefEq> map;
  map.reserve(r.size());
  for (std::uint64_t j = 0; j < r.size(); ++j) map.try_emplace(&r[j], j);
  for (std::uint64_t i = 0; i < l.size(); ++i) {
    const auto it = map.find(&l[i]);
    if (it != map.end()) out[i] = static_cast<std::int64_t>(it->second);
  }
  return out;
}

std::uint64_t combined_length(std::uint64_t n, std::uint64_t m) {
  std::uint64_t total = 0;
  if (__builtin_add_overflow(n, m, &total)) QV_PANIC(kCombinedLength);
  return total;
}

// For an outer join: the position in R of every label of L, and the positions of R
// that no label of L reached, in R order.
struct OuterMatch {
  PositionVec right;
  std::vector<std::int64_t> extra;
};

OuterMatch unreached(PositionVec right_of_left, std::uint64_t m) {
  std::vector<std::uint8_t> hit(m, 0);
  for (const std::int64_t p : right_of_left)
    if (p >= 0) hit[static_cast<std::uint64_t>(p)] = 1;
  OuterMatch out{std::move(right_of_left), {}};
  for (std::uint64_t j = 0; j < m; ++j)
    if (!hit[j]) out.extra.push_back(static_cast<std::int64_t>(j));
  return out;
}

// Two strictly increasing runs: the whole outer alignment from one counting pass (to
// size every buffer exactly) and one merge pass writing straight into them.
IndexAlignment sorted_outer_alignment(std::span<const std::int64_t> l, std::span<const std::int64_t> r) {
  const std::uint64_t n = l.size();
  const std::uint64_t m = r.size();
  std::uint64_t matched = 0;
  for (std::uint64_t i = 0, j = 0; i < n && j < m;) {
    if (l[i] < r[j]) {
      ++i;
    } else if (r[j] < l[i]) {
      ++j;
    } else {
      ++matched;
      ++i;
      ++j;
    }
  }
  const std::uint64_t rows = n + (m - matched);
  std::vector<std::int64_t> joined;
  joined.reserve(rows);
  joined.assign(l.begin(), l.end());
  joined.resize(rows);
  PositionVec left_pos(rows);
  PositionVec right_pos(rows);
  std::int64_t* const jv = joined.data();
  std::int64_t* const lp = left_pos.data();
  std::int64_t* const rp = right_pos.data();
  std::uint64_t extra = n;
  std::uint64_t j = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::int64_t v = l[i];
    for (; j < m && r[j] < v; ++j, ++extra) {
      jv[extra] = r[j];
      lp[extra] = kAbsentPosition;
      rp[extra] = static_cast<std::int64_t>(j);
    }
    lp[i] = static_cast<std::int64_t>(i);
    if (j < m && r[j] == v) {
      rp[i] = static_cast<std::int64_t>(j++);
    } else {
      rp[i] = kAbsentPosition;
    }
  }
  for (; j < m; ++j, ++extra) {
    jv[extra] = r[j];
    lp[extra] = kAbsentPosition;
    rp[extra] = static_cast<std::int64_t>(j);
  }
  return IndexAlignment{index_from_int64_vec(std::move(joined)), std::move(left_pos), std::move(right_pos)};
}

// ---- two ranges, by arithmetic ----

bool same_run(const AffineRun& a, const AffineRun& b) {
  return a.len == b.len && (a.len == 0 || (a.start == b.start && (a.len == 1 || a.step == b.step)));
}

// Position in the right run of each value of the left run.
PositionVec run_positions(const AffineRun& l, const AffineRun& r, std::uint64_t capacity) {
  PositionVec out;
  out.reserve(capacity);
  out.resize(l.len, kAbsentPosition);
  for (std::uint64_t i = 0; i < l.len; ++i)
    if (const std::optional<std::uint64_t> p = range_position(r.start, r.step, r.len, run_value(l, i)))
      out[i] = static_cast<std::int64_t>(*p);  // below r.len
  return out;
}

// Two ranges align without their values being built or cached: equal ranges are the
// identity, others answer each value of one run by arithmetic on the other.
IndexAlignment align_ranges(const Index& left, const Index& right, const AffineRun& l, const AffineRun& r,
                            JoinHow how) {
  const std::uint64_t n = l.len;
  if (same_run(l, r)) {
    check_index_output_size(n, 2 * sizeof(std::int64_t));
    Index joined = index_clone(left);
    if (how != JoinHow::Left) joined.set_name(shared_name(left, right));
    return IndexAlignment{std::move(joined), iota_positions(n, n), iota_positions(n, n)};
  }
  if (how == JoinHow::Left) {
    check_index_output_size(n, 2 * sizeof(std::int64_t));
    return IndexAlignment{index_clone(left), iota_positions(n, n), run_positions(l, r, n)};
  }
  std::optional<LabelName> name = shared_name(left, right);
  if (how == JoinHow::Inner) {
    check_index_output_size(n, 3 * sizeof(std::int64_t));
    const PositionVec found = run_positions(l, r, 0);
    std::vector<std::int64_t> joined;
    PositionVec left_pos;
    PositionVec right_pos;
    for (std::uint64_t i = 0; i < n; ++i)
      if (found[i] >= 0) {
        joined.push_back(run_value(l, i));
        left_pos.push_back(static_cast<std::int64_t>(i));
        right_pos.push_back(found[i]);
      }
    Index out = index_from_int64_vec(std::move(joined));
    out.set_name(std::move(name));
    return IndexAlignment{std::move(out), std::move(left_pos), std::move(right_pos)};
  }
  // Outer: the left values in order, then the right values no left value reached.
  const std::uint64_t total = combined_length(n, r.len);
  check_index_output_size(total, 3 * sizeof(std::int64_t));
  PositionVec right_pos = run_positions(l, r, total);
  std::vector<std::uint8_t> hit(r.len, 0);
  for (const std::int64_t p : right_pos)
    if (p >= 0) hit[static_cast<std::uint64_t>(p)] = 1;
  std::vector<std::int64_t> joined;
  joined.reserve(total);
  for (std::uint64_t i = 0; i < n; ++i) joined.push_back(run_value(l, i));
  for (std::uint64_t j = 0; j < r.len; ++j)
    if (!hit[j]) {
      joined.push_back(run_value(r, j));
      right_pos.push_back(static_cast<std::int64_t>(j));
    }
  PositionVec left_pos(joined.size(), kAbsentPosition);
  for (std::uint64_t i = 0; i < n; ++i) left_pos[i] = static_cast<std::int64_t>(i);
  Index out = index_from_int64_vec(std::move(joined));
  out.set_name(std::move(name));
  return IndexAlignment{std::move(out), std::move(left_pos), std::move(right_pos)};
}

std::optional<std::pair<AffineRun, AffineRun>> range_pair(const Index& left, const Index& right) {
  const std::optional<AffineRun> l = int64_range_of(left.labels());
  if (!l) return std::nullopt;
  const std::optional<AffineRun> r = int64_range_of(right.labels());
  if (!r) return std::nullopt;
  return std::pair{*l, *r};
}

struct MakeInt64Index {
  using Values = std::vector<std::int64_t>;
  Index operator()(Values values) const { return index_from_int64_vec(std::move(values)); }
};
struct MakeLabelIndex {
  using Values = LabelVec;
  Index operator()(Values labels) const { return index_new(std::move(labels)); }
};

}  // namespace

// ---- multimap ----

LabelPositionsMultimap::LabelPositionsMultimap(std::span<const IndexLabel> labels) {
  const std::uint64_t n = labels.size();
  groups_.reserve(n);
  std::vector<std::uint64_t> group_of(n);
  for (std::uint64_t i = 0; i < n; ++i) group_of[i] = groups_.try_emplace(&labels[i], groups_.size()).first->second;
  const std::uint64_t groups = groups_.size();
  starts_.assign(groups + 1, 0);
  for (const std::uint64_t g : group_of) ++starts_[g + 1];
  for (std::uint64_t g = 0; g < groups; ++g) starts_[g + 1] += starts_[g];
  positions_.resize(n);
  std::vector<std::uint64_t> fill(starts_.begin(), starts_.end() - 1);
  for (std::uint64_t i = 0; i < n; ++i) positions_[fill[group_of[i]]++] = static_cast<std::int64_t>(i);
}

std::span<const std::int64_t> LabelPositionsMultimap::find(const IndexLabel& label) const {
  const auto it = groups_.find(&label);
  if (it == groups_.end()) return {};
  const std::uint64_t g = it->second;
  return std::span<const std::int64_t>(positions_.data() + starts_[g], starts_[g + 1] - starts_[g]);
}

// ---- alignment ----

IndexAlignment index_align(const Index& left, const Index& right, JoinHow how) {
  if (free_of_duplicates(left) && free_of_duplicates(right)) {
    switch (how) {
      case JoinHow::Left: return index_align_left_unique(left, right);
      case JoinHow::Right: {
        IndexAlignment out = index_align_left_unique(right, left);
        std::swap(out.left, out.right);
        return out;
      }
      case JoinHow::Outer: return index_align_outer_unique(left, right);
      case JoinHow::Inner: return index_align_inner_unique(left, right);
    }
  }
  return index_align_nonunique(left, right, how);
}

void validate_alignment(const IndexAlignment& alignment) {
  const std::uint64_t n = index_len(alignment.joined);
  if (alignment.left.size() != alignment.right.size() || alignment.left.size() != n)
    throw IndexEngineError::invalid_alignment_vectors();
}

IndexAlignment index_align_left_unique(const Index& left, const Index& right) {
  if (const auto runs = range_pair(left, right)) return align_ranges(left, right, runs->first, runs->second, JoinHow::Left);
  if (!free_of_duplicates(left) || !free_of_duplicates(right)) return index_align_nonunique(left, right, JoinHow::Left);
  const std::uint64_t n = index_len(left);
  check_index_output_size(n, 2 * sizeof(std::int64_t));
  PositionVec right_pos;
  if (const auto values = int64_pair(left, right))
    right_pos = value_positions(values->first, values->second, left, right, n);
  else
    right_pos = label_positions(index_values_slice(left), index_values_slice(right), n);
  // A copy keeping the id: later lookups on the joined index hit the left side's caches.
  return IndexAlignment{index_clone(left), iota_positions(n, n), std::move(right_pos)};
}

IndexAlignment index_align_inner_unique(const Index& left, const Index& right) {
  if (const auto runs = range_pair(left, right)) return align_ranges(left, right, runs->first, runs->second, JoinHow::Inner);
  if (!free_of_duplicates(left) || !free_of_duplicates(right)) return index_align_nonunique(left, right, JoinHow::Inner);
  const std::uint64_t n = index_len(left);
  check_index_output_size(n, 2 * sizeof(std::int64_t));
  std::optional<LabelName> name = shared_name(left, right);
  PositionVec left_pos;
  PositionVec right_pos;
  if (const auto values = int64_pair(left, right)) {
    const Int64Side& l = values->first;
    const PositionVec found = value_positions(l, values->second, left, right, 0);
    std::vector<std::int64_t> joined;
    for (std::uint64_t i = 0; i < n; ++i)
      if (found[i] >= 0) {
        joined.push_back(l[i]);
        left_pos.push_back(static_cast<std::int64_t>(i));
        right_pos.push_back(found[i]);
      }
    Index out = index_from_int64_vec(std::move(joined));
    out.set_name(std::move(name));
    return IndexAlignment{std::move(out), std::move(left_pos), std::move(right_pos)};
  }
  const std::span<const IndexLabel> l = index_values_slice(left);
  const PositionVec found = label_positions(l, index_values_slice(right), 0);
  LabelVec joined;
  for (std::uint64_t i = 0; i < n; ++i)
    if (found[i] >= 0) {
      joined.push_back(l[i]);
      left_pos.push_back(static_cast<std::int64_t>(i));
      right_pos.push_back(found[i]);
    }
  Index out = index_new(std::move(joined));
  out.set_name(std::move(name));
  out.set_tz(combined_tz(left, right));
  return IndexAlignment{std::move(out), std::move(left_pos), std::move(right_pos)};
}

IndexAlignment index_align_outer_unique(const Index& left, const Index& right) {
  if (const auto runs = range_pair(left, right)) return align_ranges(left, right, runs->first, runs->second, JoinHow::Outer);
  if (!free_of_duplicates(left) || !free_of_duplicates(right)) return index_align_nonunique(left, right, JoinHow::Outer);
  const std::uint64_t n = index_len(left);
  const std::uint64_t m = index_len(right);
  const std::uint64_t total = combined_length(n, m);
  std::optional<LabelName> name = shared_name(left, right);
  // Left labels in order, then the right labels no left label reached, in right order.
  const auto assemble = [&](auto l, auto r, OuterMatch match, auto make_index) {
    const std::uint64_t rows = n + match.extra.size();
    typename decltype(make_index)::Values joined;
    joined.reserve(rows);
    for (std::uint64_t i = 0; i < n; ++i) joined.push_back(l[i]);
    for (const std::int64_t j : match.extra) joined.push_back(r[static_cast<std::uint64_t>(j)]);
    PositionVec left_pos(rows, kAbsentPosition);
    for (std::uint64_t i = 0; i < n; ++i) left_pos[i] = static_cast<std::int64_t>(i);
    PositionVec right_pos = std::move(match.right);
    right_pos.insert(right_pos.end(), match.extra.begin(), match.extra.end());
    Index out = make_index(std::move(joined));
    out.set_name(std::move(name));
    return IndexAlignment{std::move(out), std::move(left_pos), std::move(right_pos)};
  };
  if (const auto values = int64_pair(left, right)) {
    check_index_output_size(total, 3 * sizeof(std::int64_t));
    const Int64Side& l = values->first;
    const Int64Side& r = values->second;
    const auto ls = l.span();
    const auto rs = r.span();
    if (ls && rs && index_is_strictly_increasing(left) && index_is_strictly_increasing(right)) {
      IndexAlignment out = sorted_outer_alignment(*ls, *rs);
      out.joined.set_name(std::move(name));
      return out;
    }
    return assemble(l, r, unreached(value_positions(l, r, left, right, total), m), MakeInt64Index{});
  }
  check_index_output_size(total, sizeof(IndexLabel) + 2 * sizeof(std::int64_t));
  const std::span<const IndexLabel> l = index_values_slice(left);
  const std::span<const IndexLabel> r = index_values_slice(right);
  IndexAlignment out = assemble(l, r, unreached(label_positions(l, r, total), m), MakeLabelIndex{});
  out.joined.set_tz(combined_tz(left, right));
  return out;
}

IndexAlignment index_align_nonunique(const Index& left, const Index& right, JoinHow how) {
  const std::span<const IndexLabel> l = index_values_slice(left);
  const std::span<const IndexLabel> r = index_values_slice(right);
  const bool need_left_map = how == JoinHow::Right || how == JoinHow::Outer;
  const bool need_right_map = how != JoinHow::Right;
  const LabelPositionsMultimap lmap(need_left_map ? l : std::span<const IndexLabel>());
  const LabelPositionsMultimap rmap(need_right_map ? r : std::span<const IndexLabel>());

  // One triple (label, left entry, right entry) per row; `emit` sees them in order.
  const auto walk = [&](auto&& emit) {
    if (how == JoinHow::Right) {
      for (std::uint64_t j = 0; j < r.size(); ++j) {
        const std::span<const std::int64_t> at = lmap.find(r[j]);
        if (at.empty()) emit(r[j], kAbsentPosition, static_cast<std::int64_t>(j));
        for (const std::int64_t i : at) emit(r[j], i, static_cast<std::int64_t>(j));
      }
      return;
    }
    for (std::uint64_t i = 0; i < l.size(); ++i) {
      const std::span<const std::int64_t> at = rmap.find(l[i]);
      if (at.empty() && how != JoinHow::Inner) emit(l[i], static_cast<std::int64_t>(i), kAbsentPosition);
      for (const std::int64_t j : at) emit(l[i], static_cast<std::int64_t>(i), j);
    }
    if (how == JoinHow::Outer)
      for (std::uint64_t j = 0; j < r.size(); ++j)
        if (lmap.find(r[j]).empty()) emit(r[j], kAbsentPosition, static_cast<std::int64_t>(j));
  };

  // k x m rows per label can outgrow memory: count them from the group sizes before
  // allocating anything.
  std::uint64_t rows = 0;
  bool overflow = false;
  const auto add = [&](std::uint64_t count) { overflow |= __builtin_add_overflow(rows, count, &rows); };
  if (how == JoinHow::Right) {
    for (const IndexLabel& label : r) add(std::max<std::uint64_t>(lmap.find(label).size(), 1));
  } else {
    for (const IndexLabel& label : l) {
      const std::uint64_t matches = rmap.find(label).size();
      add(how == JoinHow::Inner ? matches : std::max<std::uint64_t>(matches, 1));
    }
    if (how == JoinHow::Outer)
      for (const IndexLabel& label : r) add(lmap.find(label).empty() ? 1 : 0);
  }
  if (overflow) rows = UINT64_MAX;
  check_index_output_size(rows, sizeof(IndexLabel) + 2 * sizeof(std::int64_t));

  LabelVec joined;
  PositionVec left_pos;
  PositionVec right_pos;
  joined.reserve(rows);
  left_pos.reserve(rows);
  right_pos.reserve(rows);
  walk([&](const IndexLabel& label, std::int64_t i, std::int64_t j) {
    joined.push_back(label);
    left_pos.push_back(i);
    right_pos.push_back(j);
  });
  Index out = index_new(std::move(joined));
  switch (how) {
    case JoinHow::Left:
      out.set_name(left.name());
      out.set_tz(left.tz());
      break;
    case JoinHow::Right:
      out.set_name(right.name());
      out.set_tz(right.tz());
      break;
    case JoinHow::Inner:
    case JoinHow::Outer: out.set_tz(combined_tz(left, right)); break;
  }
  return IndexAlignment{std::move(out), std::move(left_pos), std::move(right_pos)};
}

// ---- helpers ----

Index index_from_unique_labels(LabelVec labels) {
  Index out = index_new(std::move(labels));
  out.has_duplicates_cell().set(false);
  return out;
}

std::optional<Index> index_from_strided_view(SharedI64 values, std::uint64_t offset, std::uint64_t stride,
                                             std::uint64_t count) {
  std::optional<IndexLabels> storage = strided_view_storage(std::move(values), offset, stride, count);
  if (!storage) return std::nullopt;
  return index_from_storage(*std::move(storage));
}

bool index_has_int64_backing(const Index& index) { return int64_backed(index.labels()); }

bool index_is_strictly_increasing(const Index& index) {
  if (const std::optional<AffineRun> run = int64_range_of(index.labels())) return run->step > 0 || run->len < 2;
  return index_sorted_kind(index) != SortedKind::None;
}

bool level_arrays_equal(std::span<const LabelVec> a, std::span<const LabelVec> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].size() != b[k].size()) return false;
    for (std::size_t i = 0; i < a[k].size(); ++i)
      if (!types::label_eq(a[k][i], b[k][i])) return false;
  }
  return true;
}

}  // namespace qv::index
