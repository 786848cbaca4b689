#include "frame/groupby/fast_key_strategies.h"

#include <algorithm>
#include <numeric>

#include "columnar/storage/column_views.h"
#include "frame/groupby/category_groups.h"
#include "frame/groupby/fast_key_codes.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace fast_key_strategies_local {

using types::ScalarKey;
using types::ScalarTag;

constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

ScalarKey part_key(const EncodedKeyPart& part) {
  if (const auto* v = std::get_if<std::int64_t>(&part)) return word_scalar_key(ScalarTag::Int64, *v);
  return text_scalar_key(std::get<std::string_view>(part));
}

// Groups in output order from a per-row id: `order` lists the ids in output order and
// key_of(id) gives a group's key tuple. Row lists are sized by a counting pass.
template <class KeyOf>
GroupKeys group_keys_from_ids(std::span<const std::uint64_t> ids, std::span<const std::uint64_t> order,
                              KeyOf key_of) {
  const std::uint64_t groups = order.size();
  std::vector<std::uint64_t> position(groups);
  for (std::uint64_t p = 0; p < groups; ++p) position[order[p]] = p;
  std::vector<std::uint64_t> counts(groups, 0);
  for (const std::uint64_t id : ids) ++counts[id];
  GroupKeys out;
  out.keys.reserve(groups);
  out.rows.resize(groups);
  for (std::uint64_t p = 0; p < groups; ++p) {
    out.keys.push_back(key_of(order[p]));
    out.rows[p].reserve(counts[order[p]]);
  }
  for (std::uint64_t row = 0; row < ids.size(); ++row) out.rows[position[ids[row]]].push_back(row);
  rebuild_group_map(out);
  return out;
}

template <class K, class Less, class KeyOf>
GroupKeys group_keys_from_coding(const FrameGrouping& grouping, const KeyCoding<K>& coding, Less less, KeyOf key_of) {
  std::vector<std::uint64_t> order(coding.keys.size());
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  if (grouping.sort)
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return less(coding.keys[a], coding.keys[b]); });
  return group_keys_from_ids(coding.ids, order, [&](std::uint64_t id) { return KeyTuple{key_of(coding.keys[id])}; });
}

GroupKeys i64_groups(const FrameGrouping& grouping, const KeyCoding<std::int64_t>& coding, ScalarTag tag) {
  return group_keys_from_coding(
      grouping, coding, [](std::int64_t a, std::int64_t b) { return a < b; },
      [&](std::int64_t v) { return word_scalar_key(tag, v); });
}

std::optional<GroupKeys> categorical_groups(const FrameGrouping& grouping, const Column& column, std::uint64_t rows) {
  const columnar::CategoricalMeta* meta = column.categories();
  if (meta == nullptr) return std::nullopt;
  const auto codes = columnar::column_category_codes_view(column);
  if (!codes || codes->size() != rows) return std::nullopt;
  const std::span<const types::Scalar> categories = meta->categories;
  if (grouping.dropna) {
    // A missing category would be dropped by row; the codes cannot tell it apart.
    for (const auto& c : categories)
      if (c.is_missing()) return std::nullopt;
  } else {
    constexpr std::size_t kBlock = 16;
    for (std::size_t start = 0; start < codes->size(); start += kBlock) {
      const std::size_t end = std::min(codes->size(), start + kBlock);
      bool missing = false;
      for (std::size_t i = start; i < end; ++i) missing |= (*codes)[i] < 0;
      if (missing) return std::nullopt;
    }
  }
  CategoryGroupRows found = group_rows_by_category_codes(*codes, categories);
  GroupKeys out;
  out.keys.reserve(found.groups.group_category.size());
  for (const std::uint64_t c : found.groups.group_category)
    out.keys.push_back(KeyTuple{types::scalar_key(categories[c])});
  out.rows = std::move(found.rows);
  rebuild_group_map(out);
  if (grouping.sort) sort_group_keys(grouping, out);
  return out;
}

std::optional<std::span<const std::int64_t>> time_values(const Column& column, ScalarTag& tag) {
  if (!columnar::validity_all_valid(column.validity())) return std::nullopt;
  std::optional<std::span<const std::int64_t>> values = columnar::column_datetime_i64_slice(column);
  tag = ScalarTag::Datetime64;
  if (!values) {
    values = columnar::column_timedelta_i64_slice(column);
    tag = ScalarTag::Timedelta64;
  }
  if (!values) return std::nullopt;
  for (const std::int64_t v : *values)
    if (v == kNaT) return std::nullopt;
  return values;
}

std::optional<GroupKeys> one_key_groups(const FrameGrouping& grouping) {
  const std::uint64_t rows = grouping_rows(grouping);
  const Column& column = grouping_key_column(grouping, 0);
  if (auto groups = categorical_groups(grouping, column, rows)) return groups;
  if (const auto ints = columnar::column_i64_slice(column); ints && ints->size() == rows) {
    if (const auto min_span = i64_key_min_span(*ints, dense_span_limit(rows)))
      return i64_groups(grouping, i64_direct_coding(*ints, min_span->first, min_span->second), ScalarTag::Int64);
    return i64_groups(grouping, i64_hash_coding(*ints), ScalarTag::Int64);
  }
  ScalarTag tag = ScalarTag::Null;
  if (const auto times = time_values(column, tag); times && times->size() == rows)
    return i64_groups(grouping, i64_hash_coding(*times), tag);
  if (const auto texts = all_text_views(column, rows))
    return group_keys_from_coding(
        grouping, text_coding(*texts), [](std::string_view a, std::string_view b) { return a < b; }, text_scalar_key);
  return std::nullopt;
}

GroupKeys multi_key_groups(const FrameGrouping& grouping, const MultiKeyCoding& coding) {
  std::vector<std::uint64_t> order;
  if (grouping.sort) {
    order = multi_key_sorted_order(coding);
  } else {
    order.resize(coding.parts.size());
    std::iota(order.begin(), order.end(), std::uint64_t{0});
  }
  return group_keys_from_ids(coding.ids, order, [&](std::uint64_t id) {
    KeyTuple key;
    key.reserve(coding.parts[id].size());
    for (const auto& part : coding.parts[id]) key.push_back(part_key(part));
    return key;
  });
}

}  // namespace fast_key_strategies_local
}  // namespace

std::optional<GroupKeys> fast_group_frame_by_keys(const FrameGrouping& grouping) {
  using namespace fast_key_strategies_local;
  if (grouping.keys.empty()) return std::nullopt;
  if (grouping.keys.size() == 1) return one_key_groups(grouping);
  if (grouping_rows(grouping) == 0) return std::nullopt;
  if (const auto coding = multi_key_coding(grouping, false)) return multi_key_groups(grouping, *coding);
  if (const auto coding = multi_key_coding(grouping, true)) return multi_key_groups(grouping, *coding);
  return std::nullopt;
}

}  // namespace qv::frame
