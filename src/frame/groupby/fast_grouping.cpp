#include "frame/groupby/fast_grouping.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/fast_key_codes.h"
#include "frame/groupby/text_key_views.h"
#include "frame/model/series.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace fast_grouping_local {

constexpr std::uint64_t kUnassigned = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kTableCap = std::uint64_t{1} << 24;
constexpr std::size_t kSpanBlock = 4096;

std::optional<LabelName> first_key_name(const FrameGrouping& grouping) {
  if (grouping.key_names.empty()) return std::nullopt;
  return grouping.key_names.front();
}

index::LevelNames level_names(const FrameGrouping& grouping) {
  index::LevelNames names;
  names.reserve(grouping.key_names.size());
  for (const auto& n : grouping.key_names) names.push_back(n);
  return names;
}

std::vector<std::uint64_t> identity_order(std::uint64_t n) {
  std::vector<std::uint64_t> order(n);
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  return order;
}

template <class K>
std::vector<std::uint64_t> order_by_keys(const std::vector<K>& keys, bool sort) {
  std::vector<std::uint64_t> order = identity_order(keys.size());
  if (sort)
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return keys[a] < keys[b]; });
  return order;
}

std::optional<std::pair<std::int64_t, std::uint64_t>> serial_min_span(std::span<const std::int64_t> values,
                                                                       std::uint64_t limit) {
  if (values.empty()) return std::nullopt;
  std::int64_t lo = values[0];
  std::int64_t hi = values[0];
  for (std::size_t start = 1; start < values.size(); start += kSpanBlock) {
    const std::size_t end = std::min(values.size(), start + kSpanBlock);
    for (std::size_t i = start; i < end; ++i) {
      lo = std::min(lo, values[i]);
      hi = std::max(hi, values[i]);
    }
    // Give a wide key up early rather than after a full pass.
    if (static_cast<__int128>(hi) - lo + 1 > static_cast<__int128>(limit)) return std::nullopt;
  }
  if (static_cast<__int128>(hi) - lo + 1 > static_cast<__int128>(limit)) return std::nullopt;
  return std::pair{lo, static_cast<std::uint64_t>(static_cast<__int128>(hi) - lo + 1)};
}

// One encoder of a multi-key table: a code per row and the number of codes.
struct KeyEncoder {
  std::span<const std::int64_t> ints;  // Int64 key: code = value - minimum
  std::int64_t minimum = 0;
  std::vector<std::optional<std::string_view>> texts;  // text key
  std::vector<std::uint32_t> text_codes;               // by row; codes in text order
  std::uint64_t span = 0;
  bool is_text = false;

  std::uint64_t code(std::uint64_t row) const {
    return is_text ? text_codes[row] : static_cast<std::uint64_t>(ints[row]) - static_cast<std::uint64_t>(minimum);
  }
  EncodedKeyPart part(std::uint64_t row) const {
    if (is_text) return *texts[row];
    return ints[row];
  }
};

// Codes by first appearance, then renumbered by the texts' bytewise rank so that code
// order is text order.
void rank_text_codes(KeyEncoder& enc) {
  const KeyCoding<std::string_view> coding = text_coding(enc.texts);
  std::vector<std::uint32_t> by_rank(coding.keys.size());
  const std::vector<std::uint64_t> order = order_by_keys(coding.keys, true);
  for (std::uint64_t r = 0; r < order.size(); ++r) by_rank[order[r]] = static_cast<std::uint32_t>(r);
  enc.text_codes.resize(coding.ids.size());
  for (std::uint64_t row = 0; row < coding.ids.size(); ++row) enc.text_codes[row] = by_rank[coding.ids[row]];
  enc.span = coding.keys.size();
}

std::string part_text(const EncodedKeyPart& part) {
  if (const auto* v = std::get_if<std::int64_t>(&part)) return std::to_string(*v);
  return std::string(std::get<std::string_view>(part));
}

types::IndexLabel part_label(const EncodedKeyPart& part) {
  if (const auto* v = std::get_if<std::int64_t>(&part)) return types::IndexLabel::int64(*v);
  return types::IndexLabel::utf8(std::string(std::get<std::string_view>(part)));
}

// Labels "a|1" and one level per key, for the groups in output order.
template <class PartsOf>
std::pair<Index, MultiIndex> multi_key_index(const FrameGrouping& grouping, const FastGrouping& fast,
                                             std::uint64_t key_count, PartsOf parts_of) {
  index::LabelVec labels;
  labels.reserve(fast.order.size());
  std::vector<index::LabelVec> levels(key_count);
  for (auto& level : levels) level.reserve(fast.order.size());
  for (const std::uint64_t g : fast.order) {
    std::string label;
    for (std::uint64_t k = 0; k < key_count; ++k) {
      const EncodedKeyPart part = parts_of(g, k);
      if (k > 0) label += '|';
      label += part_text(part);
      levels[k].push_back(part_label(part));
    }
    labels.push_back(types::IndexLabel::utf8(std::move(label)));
  }
  MultiIndex mi = index::multiindex_with_names(index::multiindex_from_arrays(std::move(levels)), level_names(grouping));
  return {index::index_new(std::move(labels)), std::move(mi)};
}

FastGrouping from_multi_coding(const FrameGrouping& grouping, MultiKeyCoding coding) {
  FastGrouping out;
  out.group_count = coding.parts.size();
  out.key_count = grouping.keys.size();
  out.order = grouping.sort ? multi_key_sorted_order(coding) : identity_order(out.group_count);
  out.ids = std::move(coding.ids);
  out.key_parts = std::move(coding.parts);
  return out;
}

// One key: groups in key order (or first appearance), the index of their labels under
// the key's name.
template <class K, class LabelOf>
FastGrouping from_single_coding(const FrameGrouping& grouping, KeyCoding<K> coding, LabelOf&& label_of) {
  FastGrouping out;
  out.group_count = coding.keys.size();
  out.key_count = 1;
  out.order = order_by_keys(coding.keys, grouping.sort);
  index::LabelVec labels;
  labels.reserve(out.order.size());
  for (const std::uint64_t g : out.order) labels.push_back(label_of(coding.keys[g]));
  out.index = index_with_name(index::index_new(std::move(labels)), first_key_name(grouping));
  out.ids = std::move(coding.ids);
  return out;
}

}  // namespace fast_grouping_local
}  // namespace

std::size_t TextKeyHash::operator()(std::string_view s) const {
  return static_cast<std::size_t>(types::label_byte_hash(s));
}

std::uint64_t grouping_rows(const FrameGrouping& grouping) { return index::index_len(grouping.df().index); }

std::uint64_t dense_span_limit(std::uint64_t rows) {
  using fast_grouping_local::kTableCap;
  return rows >= kTableCap / 16 ? kTableCap : 16 * rows;
}

std::optional<std::pair<std::int64_t, std::uint64_t>> i64_key_min_span(std::span<const std::int64_t> values,
                                                                        std::uint64_t limit) {
  using fast_grouping_local::serial_min_span;
  // Below a million rows the scan costs less than starting workers.
  constexpr std::size_t kParallelRows = std::size_t{1} << 20;
  const columnar::RowRangePlan plan = columnar::row_range_plan(values.size());
  if (values.size() < kParallelRows || plan.workers < 2) return serial_min_span(values, limit);
  // A range wider than the limit makes the whole key wider, so each range gives up early too.
  const auto ranges = columnar::par_row_ranges_scope(
      values.size(), plan.step,
      [&](std::uint64_t start, std::uint64_t end) { return serial_min_span(values.subspan(start, end - start), limit); },
      columnar::fan_out_text::kDenseAggregate);
  __int128 lo = 0, hi = 0;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    if (!ranges[r]) return std::nullopt;
    const __int128 first = ranges[r]->first;
    const __int128 last = first + static_cast<__int128>(ranges[r]->second) - 1;
    if (r == 0 || first < lo) lo = first;
    if (r == 0 || last > hi) hi = last;
  }
  if (hi - lo + 1 > static_cast<__int128>(limit)) return std::nullopt;
  return std::pair{static_cast<std::int64_t>(lo), static_cast<std::uint64_t>(hi - lo + 1)};
}

KeyCoding<std::int64_t> i64_direct_coding(std::span<const std::int64_t> values, std::int64_t minimum,
                                          std::uint64_t span) {
  using fast_grouping_local::kUnassigned;
  KeyCoding<std::int64_t> out;
  out.ids.resize(values.size());
  std::vector<std::uint64_t> table(span, kUnassigned);
  const auto base = static_cast<std::uint64_t>(minimum);
  for (std::size_t row = 0; row < values.size(); ++row) {
    const std::uint64_t slot = static_cast<std::uint64_t>(values[row]) - base;
    QV_CHECK(slot < span, "dense key value outside its span");
    std::uint64_t& id = table[slot];
    if (id == kUnassigned) {
      id = out.keys.size();
      out.keys.push_back(values[row]);
    }
    out.ids[row] = id;
  }
  return out;
}

KeyCoding<std::int64_t> i64_hash_coding(std::span<const std::int64_t> values) {
  KeyCoding<std::int64_t> out;
  out.ids.resize(values.size());
  absl::flat_hash_map<std::int64_t, std::uint64_t, I64KeyHash> ids;
  for (std::size_t row = 0; row < values.size(); ++row) {
    auto [it, fresh] = ids.try_emplace(values[row], out.keys.size());
    if (fresh) out.keys.push_back(values[row]);
    out.ids[row] = it->second;
  }
  return out;
}

KeyCoding<std::string_view> text_coding(std::span<const std::optional<std::string_view>> texts) {
  KeyCoding<std::string_view> out;
  out.ids.resize(texts.size());
  absl::flat_hash_map<std::string_view, std::uint32_t, TextKeyHash> codes;
  for (std::size_t row = 0; row < texts.size(); ++row) {
    QV_CHECK(texts[row].has_value(), "text key row without a text");
    auto [it, fresh] = codes.try_emplace(*texts[row], static_cast<std::uint32_t>(out.keys.size()));
    if (fresh) {
      QV_CHECK(out.keys.size() < std::numeric_limits<std::uint32_t>::max(), "too many distinct key texts");
      out.keys.push_back(*texts[row]);
    }
    out.ids[row] = it->second;
  }
  return out;
}

std::optional<std::vector<std::optional<std::string_view>>> all_text_views(const Column& column, std::uint64_t rows) {
  if (!column.dtype().is(types::DTypeKind::Utf8) || column_len(column) != rows) return std::nullopt;
  if (!columnar::column_utf8_view(column)) {
    if (!columnar::validity_all_valid(column.validity()) || columnar::column_utf8_has_non_text(column))
      return std::nullopt;
  }
  auto views = utf8_values_view(column, rows);
  for (const auto& v : views)
    if (!v) return std::nullopt;
  return views;
}

std::optional<MultiKeyCoding> multi_key_coding(const FrameGrouping& grouping, bool text_keys) {
  using fast_grouping_local::KeyEncoder;
  using fast_grouping_local::kUnassigned;
  const std::uint64_t rows = grouping_rows(grouping);
  const std::uint64_t limit = dense_span_limit(rows);
  std::vector<KeyEncoder> encoders(grouping.keys.size());
  bool any_text = false;
  __int128 product = 1;
  for (std::size_t k = 0; k < grouping.keys.size(); ++k) {
    const Column& column = grouping_key_column(grouping, k);
    KeyEncoder& enc = encoders[k];
    const auto ints = columnar::column_i64_slice(column);
    if (ints && ints->size() == rows && rows > 0) {
      const auto min_span = i64_key_min_span(*ints, limit);
      if (!min_span) return std::nullopt;
      enc.ints = *ints;
      enc.minimum = min_span->first;
      enc.span = min_span->second;
    } else if (!text_keys) {
      return std::nullopt;
    } else if (auto texts = all_text_views(column, rows)) {
      enc.texts = std::move(*texts);
      enc.is_text = true;
      fast_grouping_local::rank_text_codes(enc);
      any_text = true;
    } else {
      return std::nullopt;
    }
    product *= enc.span;
    if (product > static_cast<__int128>(limit)) return std::nullopt;
  }
  if (text_keys && !any_text) return std::nullopt;

  MultiKeyCoding out;
  out.table_size = static_cast<std::uint64_t>(product);
  std::vector<std::uint64_t> strides(encoders.size());
  std::uint64_t stride = 1;
  for (std::size_t k = encoders.size(); k-- > 0;) {
    strides[k] = stride;
    stride *= encoders[k].span;
  }
  std::vector<std::uint64_t> table(out.table_size, kUnassigned);
  out.ids.resize(rows);
  for (std::uint64_t row = 0; row < rows; ++row) {
    std::uint64_t code = 0;
    for (std::size_t k = 0; k < encoders.size(); ++k) code += encoders[k].code(row) * strides[k];
    QV_CHECK(code < out.table_size, "multi-key code outside its table");
    std::uint64_t& id = table[code];
    if (id == kUnassigned) {
      id = out.parts.size();
      out.group_codes.push_back(code);
      std::vector<EncodedKeyPart> parts;
      parts.reserve(encoders.size());
      for (const auto& enc : encoders) parts.push_back(enc.part(row));
      out.parts.push_back(std::move(parts));
    }
    out.ids[row] = id;
  }
  return out;
}

std::vector<std::uint64_t> multi_key_sorted_order(const MultiKeyCoding& coding) {
  using fast_grouping_local::kUnassigned;
  const std::uint64_t groups = coding.group_codes.size();
  std::vector<std::uint64_t> order = fast_grouping_local::identity_order(groups);
  // Codes are distinct; a sparse table sorts the few codes, a dense one is walked.
  if (8 * static_cast<__int128>(groups) < coding.table_size) {
    std::sort(order.begin(), order.end(),
              [&](std::uint64_t a, std::uint64_t b) { return coding.group_codes[a] < coding.group_codes[b]; });
    return order;
  }
  std::vector<std::uint64_t> table(coding.table_size, kUnassigned);
  for (std::uint64_t g = 0; g < groups; ++g) table[coding.group_codes[g]] = g;
  order.clear();
  for (const std::uint64_t id : table)
    if (id != kUnassigned) order.push_back(id);
  return order;
}

FastGrouping dense_key_grouping(const FrameGrouping& grouping, std::span<const std::int64_t> values,
                                std::int64_t minimum, std::uint64_t span) {
  return fast_grouping_local::from_single_coding(grouping, i64_direct_coding(values, minimum, span),
                                                 [](std::int64_t key) { return types::IndexLabel::int64(key); });
}

FastGrouping text_key_grouping(const FrameGrouping& grouping, const Column& key) {
  const auto texts = utf8_values_view(key, column_len(key));
  return fast_grouping_local::from_single_coding(
      grouping, text_coding(texts), [](std::string_view text) { return types::IndexLabel::utf8(std::string(text)); });
}

std::optional<FastGrouping> dense_multi_key_grouping(const FrameGrouping& grouping) {
  if (grouping.keys.size() < 2 || grouping_rows(grouping) == 0) return std::nullopt;
  auto coding = multi_key_coding(grouping, false);
  if (!coding) return std::nullopt;
  FastGrouping out = fast_grouping_local::from_multi_coding(grouping, std::move(*coding));
  out.key_values.reserve(out.key_parts.size());
  for (const auto& parts : out.key_parts) {
    std::vector<std::int64_t> values;
    values.reserve(parts.size());
    for (const auto& p : parts) values.push_back(std::get<std::int64_t>(p));
    out.key_values.push_back(std::move(values));
  }
  out.key_parts.clear();
  return out;
}

std::optional<FastGrouping> encoded_multi_key_grouping(const FrameGrouping& grouping) {
  if (grouping.keys.size() < 2) return std::nullopt;
  auto coding = multi_key_coding(grouping, true);
  if (!coding) return std::nullopt;
  return fast_grouping_local::from_multi_coding(grouping, std::move(*coding));
}

std::pair<Index, MultiIndex> dense_multi_key_index(const FrameGrouping& grouping, const FastGrouping& fast) {
  return fast_grouping_local::multi_key_index(grouping, fast, grouping.keys.size(),
                                              [&](std::uint64_t g, std::uint64_t k) -> EncodedKeyPart {
                                                QV_CHECK(g < fast.key_values.size() && k < fast.key_values[g].size(),
                                                         "index out of bounds");
                                                return fast.key_values[g][k];
                                              });
}

std::pair<Index, MultiIndex> encoded_multi_key_index(const FrameGrouping& grouping, const FastGrouping& fast) {
  return fast_grouping_local::multi_key_index(
      grouping, fast, grouping.keys.size(),
      [&](std::uint64_t g, std::uint64_t k) -> EncodedKeyPart {
        QV_CHECK(g < fast.key_parts.size() && k < fast.key_parts[g].size(), "index out of bounds");
        return fast.key_parts[g][k];
      });
}

}  // namespace qv::frame
