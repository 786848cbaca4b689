#include "join/asof_by.h"

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "join/join_keys.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::join {

namespace {
namespace asof_by_local {

using columnar::Column;
using frame::FrameError;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

[[noreturn]] void by_reject(std::string text) { throw FrameError::compatibility_rejected(std::move(text)); }

// A single `by` value reduced to a kind and its contents. A period keeps its
// frequency: equal ordinals of different frequencies are different periods.
struct TypedKey {
  std::uint8_t kind = 0;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::string text;
  friend bool operator==(const TypedKey&, const TypedKey&) = default;
};

struct TypedKeyHash {
  std::size_t operator()(const TypedKey& k) const {
    std::size_t h = std::hash<std::int64_t>{}(k.a) * 0x9E3779B97F4A7C15ULL;
    h ^= std::hash<std::int64_t>{}(k.b) + 0x7F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= k.kind;
    if (!k.text.empty()) h ^= std::hash<std::string>{}(k.text) + (h << 6);
    return h;
  }
};

std::optional<TypedKey> typed_key(const Scalar& v) {
  TypedKey k;
  k.kind = static_cast<std::uint8_t>(v.tag());
  switch (v.tag()) {
    case ScalarTag::Null: k.a = static_cast<std::int64_t>(v.null_kind()); return k;
    case ScalarTag::Bool: k.a = v.as_bool() ? 1 : 0; return k;
    case ScalarTag::Int64: k.a = v.as_int64(); return k;
    case ScalarTag::Utf8: k.text = v.as_utf8(); return k;
    case ScalarTag::Timedelta64: k.a = v.as_timedelta_ns(); return k;
    case ScalarTag::Datetime64: k.a = v.as_datetime_ns(); return k;
    case ScalarTag::Period: {
      const types::PeriodFreq f = v.as_period().freq;
      k.a = v.as_period().ordinal;
      // Anchors count only for the kinds that use them, as period equality says.
      k.b = static_cast<std::int64_t>(f.kind) * 256 + (f.uses_anchor() ? f.anchor : 0);
      return k;
    }
    default: return std::nullopt;
  }
}

template <class Key, class Hash>
std::uint32_t id_of(std::unordered_map<Key, std::uint32_t, Hash>& ids, Key key) {
  const auto next = static_cast<std::uint32_t>(ids.size());
  return ids.try_emplace(std::move(key), next).first->second;
}

std::optional<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> typed_group_ids(
    const Column& left, const Column& right) {
  std::unordered_map<TypedKey, std::uint32_t, TypedKeyHash> ids;
  std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> out;
  for (auto [column, dest] : {std::pair{&left, &out.first}, std::pair{&right, &out.second}}) {
    const auto values = columnar::column_values(*column);
    dest->reserve(values.size());
    for (const Scalar& v : values) {
      auto key = typed_key(v);
      if (!key) return std::nullopt;
      dest->push_back(id_of(ids, std::move(*key)));
    }
  }
  return out;
}

const Column& by_column(const frame::DataFrame& frame, const std::string& name) {
  const Column* c = frame::frame_column(frame, name);
  if (c == nullptr) by_reject(fmt::format("merge_asof: column '{}' not found", name));
  return *c;
}

}  // namespace asof_by_local
}  // namespace

using namespace asof_by_local;

void check_asof_by_columns(const frame::DataFrame& left, const frame::DataFrame& right,
                           const std::vector<std::string>& by) {
  for (const std::string& name : by) {
    const Column* l = frame::frame_column(left, name);
    if (l == nullptr) by_reject(fmt::format("merge_asof: 'by' column '{}' not found in left", name));
    const Column* r = frame::frame_column(right, name);
    if (r == nullptr) by_reject(fmt::format("merge_asof: 'by' column '{}' not found in right", name));
    check_key_column_kind(*l);
    check_key_column_kind(*r);
  }
}

std::vector<std::vector<std::string>> row_key_texts(const frame::DataFrame& frame,
                                                    const std::vector<std::string>& by) {
  std::vector<std::vector<std::string>> out(frame::frame_row_count(frame));
  for (const std::string& name : by) {
    const auto values = columnar::column_values(by_column(frame, name));
    for (std::size_t i = 0; i < out.size() && i < values.size(); ++i) out[i].push_back(types::scalar_debug(values[i]));
  }
  return out;
}

std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> asof_group_ids(const frame::DataFrame& left,
                                                                                 const frame::DataFrame& right,
                                                                                 const std::vector<std::string>& by) {
  if (by.size() == 1) {
    if (auto typed = typed_group_ids(by_column(left, by[0]), by_column(right, by[0]))) return std::move(*typed);
  }
  struct TextsHash {
    std::size_t operator()(const std::vector<std::string>& t) const {
      std::size_t h = t.size();
      for (const auto& s : t) h = h * 1099511628211ULL ^ std::hash<std::string>{}(s);
      return h;
    }
  };
  std::unordered_map<std::vector<std::string>, std::uint32_t, TextsHash> ids;
  std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> out;
  auto left_texts = row_key_texts(left, by);
  auto right_texts = row_key_texts(right, by);
  out.first.reserve(left_texts.size());
  for (auto& t : left_texts) out.first.push_back(id_of(ids, std::move(t)));
  out.second.reserve(right_texts.size());
  for (auto& t : right_texts) out.second.push_back(id_of(ids, std::move(t)));
  return out;
}

AsofKeys keys_at_positions(const AsofKeys& keys, const std::vector<std::uint64_t>& rows) {
  AsofKeys out;
  out.exact = keys.exact;
  if (keys.exact) {
    out.ints.reserve(rows.size());
    out.has_key.reserve(rows.size());
    for (const std::uint64_t r : rows) {
      out.ints.push_back(keys.ints[r]);
      out.has_key.push_back(keys.has_key[r]);
    }
  } else {
    out.floats.reserve(rows.size());
    for (const std::uint64_t r : rows) out.floats.push_back(keys.floats[r]);
  }
  return out;
}

MatchVector asof_match_groups(const AsofKeys& left, const AsofKeys& right,
                                  const std::vector<std::uint32_t>& left_ids,
                                  const std::vector<std::uint32_t>& right_ids, const AsofMatchParams& params) {
  QV_CHECK(left_ids.size() == left.size() && right_ids.size() == right.size(),
           "asof group ids must cover every key");
  std::vector<std::vector<std::uint64_t>> left_rows;
  std::vector<std::vector<std::uint64_t>> right_rows;
  const auto fill = [](std::vector<std::vector<std::uint64_t>>& rows, const std::vector<std::uint32_t>& ids) {
    for (std::uint64_t i = 0; i < ids.size(); ++i) {
      if (ids[i] >= rows.size()) rows.resize(ids[i] + 1);
      rows[ids[i]].push_back(i);
    }
  };
  fill(left_rows, left_ids);
  fill(right_rows, right_ids);
  MatchVector out(left.size());
  for (std::size_t g = 0; g < left_rows.size(); ++g) {
    if (left_rows[g].empty() || g >= right_rows.size() || right_rows[g].empty()) continue;
    const MatchVector local = asof_match_keys(keys_at_positions(left, left_rows[g]),
                                                  keys_at_positions(right, right_rows[g]), params);
    for (std::size_t i = 0; i < local.size(); ++i) {
      if (local[i]) out[left_rows[g][i]] = right_rows[g][*local[i]];
    }
  }
  return out;
}

MatchVector asof_match_frames(const frame::DataFrame& left, const frame::DataFrame& right, std::string_view key,
                                  AsofDirection direction, const AsofOptions& options) {
  const AsofMatchParams params{direction, options.allow_exact_matches, options.tolerance_present, options.tolerance};
  if (options.by) check_asof_by_columns(left, right, *options.by);
  const auto [lc, rc] = asof_key_columns(left, right, key);
  check_asof_key_dtypes(*lc, *rc, key);
  if (!options.by && lc->dtype().is(DTypeKind::Datetime64)) {
    const auto ls = columnar::column_datetime_i64_slice(*lc);
    const auto rs = columnar::column_datetime_i64_slice(*rc);
    if (ls && rs) {
      return asof_match_instants(*ls, lc->validity(), columnar::validity_all_valid(lc->validity()), *rs,
                                 rc->validity(), columnar::validity_all_valid(rc->validity()), key, params);
    }
  }
  if (!options.by && lc->dtype().is(DTypeKind::Float64) && rc->dtype().is(DTypeKind::Float64)) {
    // Typed float keys are matched in place, not copied into key sequences.
    const auto lf = columnar::column_f64_slice(*lc);
    const auto rf = columnar::column_f64_slice(*rc);
    if (lf && rf) {
      check_asof_floats_sorted(*lf, "left", key);
      check_asof_floats_sorted(*rf, "right", key);
      return asof_match_values(*lf, *rf, params);
    }
  }
  const auto [lk, rk] = asof_key_sequences(*lc, *rc, key);
  check_asof_sorted(lk, "left", key);
  check_asof_sorted(rk, "right", key);
  if (!options.by) return asof_match_keys(lk, rk, params);
  const auto [li, ri] = asof_group_ids(left, right, *options.by);
  return asof_match_groups(lk, rk, li, ri, params);
}

}  // namespace qv::join
