#include "frame/groupby/group_keys.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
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

// How one key column's parts are compared while sorting the groups.
enum class PartOrder : std::uint8_t {
  Category,  // rank: category position, missing or unknown last
  Word,      // rank: 0 for a value (ordered by word), 1 + null kind for a missing part
  Text,      // rank as Word; values compare bytewise
  Generic,   // scalar_key_cmp
};

struct ColumnOrder {
  PartOrder how = PartOrder::Generic;
  std::vector<std::uint64_t> rank;
  std::vector<std::uint64_t> word;  // unsigned image of the value's order
};

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// The order scalar_key_cmp gives parts of one kind, as unsigned words; none for kinds
// that need more than one word.
std::optional<std::uint64_t> order_word(const types::ScalarKey& part) {
  switch (part.tag) {
    case types::ScalarTag::Bool: return part.byte ^ kSignBit;
    case types::ScalarTag::Int64:
    case types::ScalarTag::Timedelta64:
    case types::ScalarTag::Datetime64:
    case types::ScalarTag::Period: return part.word ^ kSignBit;
    case types::ScalarTag::Float64: return (part.word & kSignBit) ? ~part.word : part.word | kSignBit;
    default: return std::nullopt;
  }
}

ColumnOrder column_order(const Column& column, const std::vector<KeyTuple>& keys, std::size_t k) {
  ColumnOrder out;
  const std::size_t n = keys.size();
  if (const columnar::CategoricalMeta* meta = column.categories()) {
    absl::flat_hash_map<types::ScalarKey, std::uint64_t, types::ScalarKeyHash> position_of;
    position_of.reserve(meta->categories.size());
    for (std::uint64_t p = 0; p < meta->categories.size(); ++p) {
      position_of.try_emplace(types::scalar_key(meta->categories[p]), p);
    }
    out.how = PartOrder::Category;
    out.rank.reserve(n);
    for (const KeyTuple& key : keys) {
      const auto it = position_of.find(key[k]);
      out.rank.push_back(it == position_of.end() ? std::numeric_limits<std::uint64_t>::max() : it->second);
    }
    return out;
  }
  // One kind among the present parts (missing parts aside) compares by one typed value;
  // kinds mixed (Int64 beside Float64) go through scalar_key_cmp.
  std::optional<types::ScalarTag> kind;
  for (const KeyTuple& key : keys) {
    const types::ScalarTag t = key[k].tag;
    if (t == types::ScalarTag::Null) continue;
    if (kind && *kind != t) return out;
    kind = t;
  }
  const bool text = kind == types::ScalarTag::Utf8;
  out.how = text ? PartOrder::Text : PartOrder::Word;
  out.rank.reserve(n);
  if (!text) out.word.reserve(n);
  for (const KeyTuple& key : keys) {
    const types::ScalarKey& part = key[k];
    const bool missing = part.tag == types::ScalarTag::Null;
    out.rank.push_back(missing ? 1 + std::uint64_t{part.byte} : 0);
    if (text) continue;
    if (missing) {
      out.word.push_back(0);
    } else if (const auto w = order_word(part)) {
      out.word.push_back(*w);
    } else {
      return ColumnOrder{};
    }
  }
  return out;
}

// Group a against group b at key column k: -1, 0 or 1.
int part_cmp(const ColumnOrder& c, const std::vector<KeyTuple>& keys, std::size_t k, std::uint64_t a,
             std::uint64_t b) {
  if (c.how == PartOrder::Generic) return scalar_key_cmp(keys[a][k], keys[b][k]);
  if (c.rank[a] != c.rank[b]) return c.rank[a] < c.rank[b] ? -1 : 1;
  if (c.how == PartOrder::Category || c.rank[a] != 0) return 0;
  if (c.how == PartOrder::Text) {
    const int t = keys[a][k].text.compare(keys[b][k].text);
    return t < 0 ? -1 : (t > 0 ? 1 : 0);
  }
  return c.word[a] < c.word[b] ? -1 : (c.word[a] > c.word[b] ? 1 : 0);
}

// The first 8 bytes of a text, big-endian and zero-padded: equal prefixes leave the tie
// to the full comparison.
std::uint64_t text_prefix(std::string_view t) {
  std::uint64_t p = 0;
  const std::size_t n = std::min<std::size_t>(t.size(), 8);
  for (std::size_t i = 0; i < n; ++i) p |= std::uint64_t{static_cast<unsigned char>(t[i])} << (56 - 8 * i);
  return p;
}

// Stably reorders `order` by key column k alone.
void stable_pass(const ColumnOrder& c, const std::vector<KeyTuple>& keys, std::size_t k,
                 std::vector<std::uint64_t>& order) {
  struct Record {
    std::uint64_t rank;
    std::uint64_t word;  // value word, or text prefix
    std::string_view text;
    std::uint64_t group;
  };
  std::vector<Record> records;
  records.reserve(order.size());
  const bool text = c.how == PartOrder::Text;
  for (const std::uint64_t g : order) {
    Record r{c.rank[g], 0, {}, g};
    if (r.rank == 0 && c.how != PartOrder::Category) {
      if (text) {
        r.text = keys[g][k].text;
        r.word = text_prefix(r.text);
      } else {
        r.word = c.word[g];
      }
    }
    records.push_back(r);
  }
  std::stable_sort(records.begin(), records.end(), [text](const Record& a, const Record& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.word != b.word) return a.word < b.word;
    if (!text) return false;
    // Equal zero-padded prefixes of texts within 8 bytes: the shorter is a prefix of the other.
    if (a.text.size() <= 8 && b.text.size() <= 8) return a.text.size() < b.text.size();
    return a.text < b.text;
  });
  for (std::size_t i = 0; i < records.size(); ++i) order[i] = records[i].group;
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
    g.key_names.emplace_back(index::label_name_from_label(column_label_by_name(frame.columns, key)));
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
  for (std::size_t k = 0; k < key_count; ++k) {
    values.push_back(columnar::column_values(grouping_key_column(grouping, k)));
  }
  const std::uint64_t n = index::index_len(grouping.df().index);
  for (const auto& v : values) QV_CHECK(v.size() >= n, "key column shorter than the frame");

  GroupKeys out;
  // Per row its group (kNoGroup when dropped); row lists are sized from the counts after
  // the walk, so each is allocated once.
  constexpr std::uint64_t kNoGroup = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> group_of_row(n, kNoGroup);
  std::vector<std::uint64_t> counts;
  KeyTuple scratch(key_count);
  for (std::uint64_t i = 0; i < n; ++i) {
    bool missing = false;
    for (std::size_t k = 0; k < key_count; ++k) {
      scratch[k] = types::scalar_key(values[k][i]);
      // Missing values (Null, NaN, NaT) are exactly the Null keys.
      missing = missing || scratch[k].tag == types::ScalarTag::Null;
    }
    if (grouping.dropna && missing) continue;
    // One hash per row; the tuple is copied only when it opens a group.
    const std::uint64_t next = out.keys.size();
    const auto it = out.group_of.lazy_emplace(scratch, [&](const auto& ctor) { ctor(scratch, next); });
    if (it->second == next) {
      out.keys.push_back(scratch);
      counts.push_back(0);
    }
    group_of_row[i] = it->second;
    ++counts[it->second];
  }
  out.rows.resize(out.keys.size());
  for (std::uint64_t g = 0; g < out.rows.size(); ++g) out.rows[g].reserve(counts[g]);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (group_of_row[i] != kNoGroup) out.rows[group_of_row[i]].push_back(i);
  }
  if (grouping.sort) sort_group_keys(grouping, out);
  return out;
}

void sort_group_keys(const FrameGrouping& grouping, GroupKeys& groups) {
  using group_keys_local::PartOrder;
  const std::size_t group_count = groups.keys.size();
  QV_CHECK(groups.rows.empty() || groups.rows.size() == group_count, "group rows do not match group keys");
  const std::size_t key_count = grouping.keys.size();
  for (const KeyTuple& key : groups.keys) {
    QV_CHECK(key.size() == key_count, "key tuple width differs from the key count");
  }

  std::vector<group_keys_local::ColumnOrder> columns;
  columns.reserve(key_count);
  bool strict = true;
  for (std::size_t k = 0; k < key_count; ++k) {
    columns.push_back(group_keys_local::column_order(grouping_key_column(grouping, k), groups.keys, k));
    strict = strict && columns.back().how != PartOrder::Generic;
  }

  std::vector<std::uint64_t> order(group_count);
  for (std::uint64_t g = 0; g < group_count; ++g) order[g] = g;
  if (strict) {
    // Typed parts give a strict weak order: one stable pass per key column, last key
    // first, over contiguous records, gives the lexicographic order.
    for (std::size_t k = key_count; k-- > 0;) group_keys_local::stable_pass(columns[k], groups.keys, k, order);
  } else {
    const auto less = [&](std::uint64_t a, std::uint64_t b) {
      for (std::size_t k = 0; k < key_count; ++k) {
        const int c = group_keys_local::part_cmp(columns[k], groups.keys, k, a, b);
        if (c != 0) return c < 0;
      }
      return false;
    };
    // A merge sort: mixed kinds and Object parts (the host ordering) need not be a strict
    // weak order.
    columnar::stable_sort_positions(order, less);
  }

  group_keys_local::apply_order(groups.keys, order);
  if (!groups.rows.empty()) group_keys_local::apply_order(groups.rows, order);
  if (groups.group_of.size() == group_count) {
    // A filled map keeps its entries; only the group numbers move.
    std::vector<std::uint64_t> renumber(group_count);
    for (std::uint64_t i = 0; i < group_count; ++i) renumber[order[i]] = i;
    for (auto& entry : groups.group_of) {
      QV_CHECK(entry.second < group_count, "group number out of bounds");
      entry.second = renumber[entry.second];
    }
  } else {
    rebuild_group_map(groups);
  }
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
