#include "join/join_keys.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <string_view>

#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"

namespace qv::join {
namespace {
namespace join_keys_local {

using types::DTypeKind;
using types::ScalarTag;

// The typed nanosecond values of both sides when both are Datetime64 with the same zone
// or both Timedelta64, every row valid.
struct StampPair {
  std::span<const std::int64_t> left;
  std::span<const std::int64_t> right;
};

std::optional<StampPair> stamp_values(const Column& left, const Column& right) {
  const auto& ld = left.dtype();
  const auto& rd = right.dtype();
  if (columnar::column_has_nulls(left) || columnar::column_has_nulls(right)) return std::nullopt;
  std::optional<std::span<const std::int64_t>> l, r;
  if (ld.is(DTypeKind::Datetime64) && rd.is(DTypeKind::Datetime64)) {
    if (ld.tz() != rd.tz()) return std::nullopt;
    l = columnar::column_datetime_i64_slice(left);
    r = columnar::column_datetime_i64_slice(right);
  } else if (ld.is(DTypeKind::Timedelta64) && rd.is(DTypeKind::Timedelta64)) {
    l = columnar::column_timedelta_i64_slice(left);
    r = columnar::column_timedelta_i64_slice(right);
  } else {
    return std::nullopt;
  }
  if (!l || !r) return std::nullopt;
  return StampPair{*l, *r};
}

// Texts borrowed from the materialised values of an all-valid Utf8 column.
std::optional<std::vector<std::string_view>> text_values(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8) || columnar::column_has_nulls(column)) return std::nullopt;
  std::vector<std::string_view> out;
  if (const auto view = columnar::column_utf8_view(column)) {
    // Borrow straight from the text buffer.
    out.reserve(view->rows());
    for (std::uint64_t i = 0; i < view->rows(); ++i) {
      out.emplace_back(view->bytes.data() + view->offsets[i], view->offsets[i + 1] - view->offsets[i]);
    }
    return out;
  }
  const auto values = columnar::column_values(column);
  out.reserve(values.size());
  for (const auto& v : values) {
    if (!v.is(ScalarTag::Utf8)) return std::nullopt;
    out.emplace_back(v.as_utf8());
  }
  return out;
}

using TextMap = absl::flat_hash_map<std::string_view, KeyPositionList>;
using I64Map = absl::flat_hash_map<std::int64_t, KeyPositionList>;

template <class Map, class Values>
Map positions_map(const Values& values) {
  Map map;
  map.reserve(values.size());
  for (std::uint64_t row = 0; row < values.size(); ++row) {
    auto [it, fresh] = map.try_emplace(values[row], row);
    if (!fresh) it->second.push(row);
  }
  return map;
}

// Text -> its rows, over texts already known to be all-valid Utf8.
TextMap text_positions_map(const std::vector<std::string_view>& values) { return positions_map<TextMap>(values); }

// Each left row with each of its right rows in ascending order, or once with no partner.
template <class Map, class Values>
JoinPairs left_pairs_from_map(const Map& map, const Values& left, std::uint64_t reserve) {
  JoinPairs out;
  out.reserve(reserve);
  for (std::uint64_t i = 0; i < left.size(); ++i) {
    auto it = map.find(left[i]);
    if (it == map.end()) {
      out.push(i, std::nullopt);
    } else {
      it->second.for_each([&](std::uint64_t r) { out.push(i, r); });
    }
  }
  return out;
}

// The partner in `other` of each `driving` value; both strictly increasing.
MatchVector sorted_walk(std::span<const std::int64_t> driving, std::span<const std::int64_t> other) {
  MatchVector out(driving.size());
  std::uint64_t j = 0;
  for (std::uint64_t i = 0; i < driving.size(); ++i) {
    while (j < other.size() && other[j] < driving[i]) ++j;
    if (j < other.size() && other[j] == driving[i]) out[i] = j;
  }
  return out;
}

// Both sides' Int64 keys when both strictly increase: typed storage first, then the
// materialised values.
struct IncreasingPair {
  std::vector<std::int64_t> left_owned, right_owned;
  std::span<const std::int64_t> left, right;
};

std::optional<IncreasingPair> increasing_i64_pair(const Column& left, const Column& right) {
  IncreasingPair p;
  const auto l = columnar::column_i64_slice(left);
  const auto r = columnar::column_i64_slice(right);
  if (l && r && !has_non_increasing_pair(*l) && !has_non_increasing_pair(*r)) {
    p.left = *l;
    p.right = *r;
    return p;
  }
  auto lv = strictly_increasing_i64_values(left);
  if (!lv) return std::nullopt;
  auto rv = strictly_increasing_i64_values(right);
  if (!rv) return std::nullopt;
  p.left_owned = std::move(*lv);
  p.right_owned = std::move(*rv);
  p.left = p.left_owned;
  p.right = p.right_owned;
  return p;
}

// Outer walk over strictly increasing keys; declines (nullopt) on the first value that is
// NaT or not above its predecessor when `check` is set.
std::optional<JoinPairs> outer_walk(std::span<const std::int64_t> a, std::span<const std::int64_t> b, bool check) {
  constexpr std::int64_t kNaT = types::kNaT;
  auto bad = [&](std::span<const std::int64_t> v, std::uint64_t i) {
    if (!check) return false;
    if (v[i] == kNaT) return true;
    return i > 0 && v[i] <= v[i - 1];
  };
  JoinPairs out;
  out.reserve(a.size() + b.size());
  std::uint64_t i = 0, k = 0;
  if (check && ((!a.empty() && a[0] == kNaT) || (!b.empty() && b[0] == kNaT))) return std::nullopt;
  while (i < a.size() && k < b.size()) {
    if (bad(a, i) || bad(b, k)) return std::nullopt;
    if (a[i] == b[k]) {
      out.push(i++, k++);
    } else if (b[k] < a[i]) {
      out.push(std::nullopt, k++);
    } else {
      out.push(i++, std::nullopt);
    }
  }
  for (; i < a.size(); ++i) {
    if (bad(a, i)) return std::nullopt;
    out.push(i, std::nullopt);
  }
  for (; k < b.size(); ++k) {
    if (bad(b, k)) return std::nullopt;
    out.push(std::nullopt, k);
  }
  return out;
}

JoinPairs all_left_unmatched(std::uint64_t rows) {
  JoinPairs out;
  out.reserve(rows);
  for (std::uint64_t i = 0; i < rows; ++i) out.push(i, std::nullopt);
  return out;
}

}  // namespace join_keys_local
}  // namespace

void check_key_column_kind(const Column& column) {
  using types::DTypeKind;
  // A contiguous text buffer cannot hold objects.
  if (columnar::column_utf8_view(column)) return;
  const auto kind = column.dtype().kind();
  // Object-dtype columns carry the Null dtype and may hold host objects too.
  if (kind != DTypeKind::Utf8 && kind != DTypeKind::Categorical && kind != DTypeKind::Null) return;
  for (const auto& v : columnar::column_values(column)) {
    if (!v.is(types::ScalarTag::Object)) continue;
    if (v.as_object().kind() != types::ObjectValue::Kind::Bytes) {
      throw frame::FrameError::compatibility_rejected(
          "list and host object join keys are unsupported; bytes keys are supported");
    }
  }
}

std::optional<std::vector<std::int64_t>> strictly_increasing_i64_values(const Column& column) {
  if (!column.dtype().is(types::DTypeKind::Int64) || columnar::column_has_nulls(column)) return std::nullopt;
  const auto values = columnar::column_values(column);
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  for (const auto& v : values) {
    if (!v.is(types::ScalarTag::Int64)) return std::nullopt;
    if (!out.empty() && v.as_int64() <= out.back()) return std::nullopt;
    out.push_back(v.as_int64());
  }
  return out;
}

bool has_non_increasing_pair(std::span<const std::int64_t> values) {
  for (std::uint64_t i = 1; i < values.size(); ++i) {
    if (values[i - 1] >= values[i]) return true;
  }
  return false;
}

bool contains_nat(std::span<const std::int64_t> values) {
  return std::find(values.begin(), values.end(), types::kNaT) != values.end();
}

std::optional<MatchVector> sorted_unique_i64_right_matches(const Column& left, const Column& right) {
  auto p = join_keys_local::increasing_i64_pair(left, right);
  if (!p) return std::nullopt;
  return join_keys_local::sorted_walk(p->left, p->right);
}

std::optional<MatchVector> sorted_unique_i64_left_matches(const Column& left, const Column& right) {
  auto p = join_keys_local::increasing_i64_pair(left, right);
  if (!p) return std::nullopt;
  return join_keys_local::sorted_walk(p->right, p->left);
}

std::optional<MatchVector> sorted_unique_stamp_left_matches(const Column& left, const Column& right) {
  const auto p = join_keys_local::stamp_values(left, right);
  if (!p) return std::nullopt;
  if (contains_nat(p->left) || contains_nat(p->right) || has_non_increasing_pair(p->left) ||
      has_non_increasing_pair(p->right)) {
    return std::nullopt;
  }
  return join_keys_local::sorted_walk(p->right, p->left);
}

std::optional<JoinPairs> stamp_left_join_pairs(const Column& left, const Column& right) {
  const auto p = join_keys_local::stamp_values(left, right);
  if (!p) return std::nullopt;
  if (contains_nat(p->left) || contains_nat(p->right)) return std::nullopt;
  const std::uint64_t rows = p->left.size();
  if (!has_non_increasing_pair(p->left) && !has_non_increasing_pair(p->right)) {
    JoinPairs out;
    out.left.resize(rows);
    for (std::uint64_t i = 0; i < rows; ++i) out.left[i] = i;
    out.right = join_keys_local::sorted_walk(p->left, p->right);
    return out;
  }
  if (p->right.empty()) return join_keys_local::all_left_unmatched(rows);
  const auto map = join_keys_local::positions_map<join_keys_local::I64Map>(p->right);
  return join_keys_local::left_pairs_from_map(map, p->left, rows);
}

std::optional<JoinPairs> hashed_i64_left_join_pairs(const Column& left, const Column& right) {
  const auto l = columnar::column_i64_slice(left);
  const auto r = columnar::column_i64_slice(right);
  if (!l || !r) return std::nullopt;
  if (r->empty()) return join_keys_local::all_left_unmatched(l->size());
  const auto map = join_keys_local::positions_map<join_keys_local::I64Map>(*r);
  return join_keys_local::left_pairs_from_map(map, *l, l->size());
}

std::optional<JoinPairs> hashed_text_left_join_pairs(const Column& left, const Column& right) {
  const auto l = join_keys_local::text_values(left);
  if (!l) return std::nullopt;
  const auto r = join_keys_local::text_values(right);
  if (!r) return std::nullopt;
  const auto map = join_keys_local::text_positions_map(*r);
  std::uint64_t count = 0;
  for (const auto& t : *l) {
    auto it = map.find(t);
    count += it == map.end() ? 1 : it->second.size();
  }
  return join_keys_local::left_pairs_from_map(map, *l, count);
}

std::optional<JoinPairs> sorted_unique_i64_outer_pairs(const Column& left, const Column& right) {
  auto p = join_keys_local::increasing_i64_pair(left, right);
  if (!p) return std::nullopt;
  return join_keys_local::outer_walk(p->left, p->right, false);
}

std::optional<JoinPairs> sorted_unique_stamp_outer_pairs(const Column& left, const Column& right) {
  const auto p = join_keys_local::stamp_values(left, right);
  if (!p) return std::nullopt;
  return join_keys_local::outer_walk(p->left, p->right, true);
}

std::optional<JoinPairs> sorted_text_outer_pairs(const Column& left, const Column& right) {
  const auto l = join_keys_local::text_values(left);
  if (!l) return std::nullopt;
  const auto r = join_keys_local::text_values(right);
  if (!r) return std::nullopt;
  const auto lmap = join_keys_local::text_positions_map(*l);
  const auto rmap = join_keys_local::text_positions_map(*r);
  std::vector<std::string_view> distinct;
  absl::flat_hash_set<std::string_view> seen;
  seen.reserve(lmap.size() + rmap.size());
  distinct.reserve(lmap.size() + rmap.size());
  for (const auto* side : {&*l, &*r}) {
    for (const auto& t : *side) {
      if (seen.insert(t).second) distinct.push_back(t);
    }
  }
  // string_view compares bytes as unsigned chars, a prefix first.
  std::sort(distinct.begin(), distinct.end());
  std::uint64_t count = 0;
  for (const auto& t : distinct) {
    auto li = lmap.find(t);
    auto ri = rmap.find(t);
    if (li != lmap.end() && ri != rmap.end()) {
      count += li->second.size() * ri->second.size();
    } else {
      count += li != lmap.end() ? li->second.size() : ri->second.size();
    }
  }
  JoinPairs out;
  out.reserve(count);
  for (const auto& t : distinct) {
    auto li = lmap.find(t);
    auto ri = rmap.find(t);
    if (li != lmap.end() && ri != rmap.end()) {
      li->second.for_each([&](std::uint64_t lp) { ri->second.for_each([&](std::uint64_t rp) { out.push(lp, rp); }); });
    } else if (li != lmap.end()) {
      li->second.for_each([&](std::uint64_t lp) { out.push(lp, std::nullopt); });
    } else {
      ri->second.for_each([&](std::uint64_t rp) { out.push(std::nullopt, rp); });
    }
  }
  return out;
}

}  // namespace qv::join
