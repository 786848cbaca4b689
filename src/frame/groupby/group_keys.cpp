#include "frame/groupby/group_keys.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "columnar/sort/position_sort.h"
#include "columnar/storage/column.h"
#include "frame/groupby/fast_key_strategies.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "frame/model/label_order.h"
#include "index/index.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace group_keys_local {

// Final avalanche so that the table's low control bits and high bucket bits both vary.
inline std::uint64_t mix64(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

constexpr std::uint64_t kTupleSeed = 0x9e3779b97f4a7c15ULL;

// Permutes a vector by `order` (new position i takes old position order[i]).
template <class T>
void apply_order(std::vector<T>& items, const std::vector<std::uint64_t>& order) {
  std::vector<T> out;
  out.reserve(items.size());
  for (const std::uint64_t i : order) out.push_back(std::move(items[i]));
  items = std::move(out);
}

}  // namespace group_keys_local
}  // namespace

std::size_t KeyTupleHash::operator()(const KeyTuple& t) const {
  std::uint64_t h = group_keys_local::kTupleSeed ^ t.size();
  for (const types::ScalarKey& part : t) h = group_keys_local::mix64(h ^ types::hash_label(part));
  return static_cast<std::size_t>(group_keys_local::mix64(h));
}

bool KeyTupleEq::operator()(const KeyTuple& a, const KeyTuple& b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

const std::vector<std::uint64_t>& GroupKeys::rows_of(const KeyTuple& key) const {
  const auto it = group_of.find(key);
  if (it == group_of.end() || it->second >= rows.size()) QV_PANIC("no entry found for key");
  return rows[it->second];
}

std::uint64_t GroupKeys::first_row(std::uint64_t g) const {
  QV_CHECK(g < rows.size(), "group number out of bounds");
  QV_CHECK(!rows[g].empty(), "group without rows");
  return rows[g].front();
}

FrameGrouping frame_grouping_new(const DataFrame& frame, std::vector<std::string> keys, bool as_index, bool sort,
                                 bool dropna, bool observed) {
  if (!observed) {
    throw FrameError::compatibility_rejected("groupby(..., observed=false) requires dataframe categorical metadata");
  }
  if (keys.empty()) throw FrameError::compatibility_rejected("groupby: must specify at least one column");
  for (const std::string& key : keys) {
    // Materialised lookup: a lazily transposed store is built before names are checked.
    if (column_lookup_materialized(frame.store, key) == nullptr) {
      throw FrameError::compatibility_rejected("missing column: " + key);
    }
  }
  FrameGrouping g;
  g.key_names.reserve(keys.size());
  for (const std::string& key : keys) {
    g.key_names.push_back(index::label_name_from_label(column_label_by_name(frame.columns, key)));
  }
  g.keys = std::move(keys);
  g.frame = &frame;
  g.as_index = as_index;
  g.sort = sort;
  g.dropna = dropna;
  return g;
}

FrameGrouping frame_groupby(const DataFrame& frame, std::vector<std::string> keys, bool as_index, bool sort,
                            bool dropna) {
  return frame_grouping_new(frame, std::move(keys), as_index, sort, dropna, true);
}

const Column& grouping_key_column(const FrameGrouping& grouping, std::size_t k) {
  QV_CHECK(k < grouping.keys.size(), "key number out of bounds");
  return column_store_column(grouping.df().store, grouping.keys[k]);
}

GroupKeys group_frame_by_keys(const FrameGrouping& grouping) {
  if (auto fast = fast_group_frame_by_keys(grouping)) return std::move(*fast);
  return group_frame_by_keys_general(grouping);
}

GroupKeys group_frame_by_keys_general(const FrameGrouping& grouping) {
  const std::size_t key_count = grouping.keys.size();
  std::vector<std::span<const types::Scalar>> values;
  values.reserve(key_count);
  for (std::size_t k = 0; k < key_count; ++k) values.push_back(columnar::column_values(grouping_key_column(grouping, k)));
  const std::uint64_t n = index::index_len(grouping.df().index);
  for (const auto& v : values) QV_CHECK(v.size() >= n, "key column shorter than the frame");

  GroupKeys out;
  KeyTuple scratch(key_count);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (grouping.dropna && key_count > 0) {
      bool missing = false;
      for (const auto& v : values) {
        if (v[i].is_missing()) {
          missing = true;
          break;
        }
      }
      if (missing) continue;
    }
    for (std::size_t k = 0; k < key_count; ++k) scratch[k] = types::scalar_key(values[k][i]);
    // One hash per row; the tuple is copied only when it opens a group.
    const std::uint64_t next = out.keys.size();
    bool inserted = false;
    const auto it = out.group_of.lazy_emplace(scratch, [&](const auto& ctor) {
      inserted = true;
      ctor(scratch, next);
    });
    if (inserted) {
      out.keys.push_back(scratch);
      out.rows.emplace_back();
    }
    out.rows[it->second].push_back(i);
  }
  if (grouping.sort) sort_group_keys(grouping, out);
  return out;
}

void sort_group_keys(const FrameGrouping& grouping, GroupKeys& groups) {
  const std::size_t group_count = groups.keys.size();
  QV_CHECK(groups.rows.empty() || groups.rows.size() == group_count, "group rows do not match group keys");
  const std::size_t key_count = grouping.keys.size();

  // Per key column: the category position of every group's part (none for a plain column).
  constexpr std::uint64_t kNotACategory = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::vector<std::uint64_t>> positions(key_count);
  for (std::size_t k = 0; k < key_count; ++k) {
    const columnar::CategoricalMeta* meta = grouping_key_column(grouping, k).categories();
    if (meta == nullptr) continue;
    absl::flat_hash_map<types::ScalarKey, std::uint64_t, types::ScalarKeyHash> position_of;
    position_of.reserve(meta->categories.size());
    for (std::uint64_t p = 0; p < meta->categories.size(); ++p) {
      position_of.try_emplace(types::scalar_key(meta->categories[p]), p);
    }
    auto& pos = positions[k];
    pos.reserve(group_count);
    for (const KeyTuple& key : groups.keys) {
      QV_CHECK(key.size() == key_count, "key tuple width differs from the key count");
      const auto it = position_of.find(key[k]);
      pos.push_back(it == position_of.end() ? kNotACategory : it->second);
    }
  }

  std::vector<std::uint64_t> order(group_count);
  for (std::uint64_t g = 0; g < group_count; ++g) order[g] = g;
  const auto less = [&](std::uint64_t a, std::uint64_t b) {
    const KeyTuple& ka = groups.keys[a];
    const KeyTuple& kb = groups.keys[b];
    for (std::size_t k = 0; k < key_count; ++k) {
      if (!positions[k].empty()) {
        const std::uint64_t pa = positions[k][a];
        const std::uint64_t pb = positions[k][b];
        if (pa != pb) return pa < pb;
        continue;
      }
      const int c = scalar_key_cmp(ka[k], kb[k]);
      if (c != 0) return c < 0;
    }
    return false;
  };
  // A merge sort: Object parts call the host ordering, which need not be a strict weak order.
  columnar::stable_sort_positions(order, less);

  group_keys_local::apply_order(groups.keys, order);
  if (!groups.rows.empty()) group_keys_local::apply_order(groups.rows, order);
  rebuild_group_map(groups);
}

void rebuild_group_map(GroupKeys& groups) {
  groups.group_of.clear();
  groups.group_of.reserve(groups.keys.size());
  for (std::uint64_t g = 0; g < groups.keys.size(); ++g) groups.group_of.try_emplace(groups.keys[g], g);
}

types::IndexLabel group_key_value(const FrameGrouping& grouping, std::uint64_t row) {
  const std::size_t key_count = grouping.keys.size();
  if (key_count == 1) {
    const auto values = columnar::column_values(grouping_key_column(grouping, 0));
    QV_CHECK(row < values.size(), "index out of bounds");
    return key_label_from_scalar(values[row]);
  }
  std::string text;
  for (std::size_t k = 0; k < key_count; ++k) {
    const auto values = columnar::column_values(grouping_key_column(grouping, k));
    QV_CHECK(row < values.size(), "index out of bounds");
    const types::Scalar& v = values[row];
    if (k > 0) text += '|';
    if (v.is(types::ScalarTag::Int64)) {
      text += fmt::format("{}", v.as_int64());
    } else if (v.is(types::ScalarTag::Utf8)) {
      text += v.as_utf8();
    } else if (v.is_missing() && !v.is(types::ScalarTag::Null)) {
      // A NaN float or a NaT reads as the missing key it forms.
      text += types::scalar_debug(types::Scalar::null(static_cast<types::NullKind>(types::scalar_key(v).byte)));
    } else {
      text += types::scalar_debug(v);
    }
  }
  return types::IndexLabel::utf8(std::move(text));
}

types::IndexLabel key_label_from_scalar(const types::Scalar& value) {
  using types::IndexLabel;
  switch (value.tag()) {
    case types::ScalarTag::Null:
      return IndexLabel::null(value.null_kind() == types::NullKind::NaT ? types::NullKind::NaT : types::NullKind::NaN);
    case types::ScalarTag::Bool: return IndexLabel::boolean(value.as_bool());
    case types::ScalarTag::Int64: return IndexLabel::int64(value.as_int64());
    case types::ScalarTag::Float64: return IndexLabel::float64(value.as_f64());
    case types::ScalarTag::Utf8: return IndexLabel::utf8(value.as_utf8());
    case types::ScalarTag::Timedelta64: return IndexLabel::timedelta64(value.as_timedelta_ns());
    case types::ScalarTag::Datetime64: return IndexLabel::datetime64(value.as_datetime_ns());
    case types::ScalarTag::Period: return IndexLabel::period(value.as_period());
    case types::ScalarTag::Interval: return IndexLabel::interval(value.as_interval());
    case types::ScalarTag::Object: return IndexLabel::object(value.as_object());
  }
  QV_PANIC("unknown scalar kind");
}

}  // namespace qv::frame
