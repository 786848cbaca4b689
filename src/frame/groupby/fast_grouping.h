// Dense codings of the groups for the fast kernels: a group id per row, the output
// order and the result index, straight from typed key columns without missing values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "index/index.h"
#include "index/multi_index.h"

namespace qv::frame {

// One key part of a group of the encoded coding: an Int64 value or a borrowed text.
using EncodedKeyPart = std::variant<std::int64_t, std::string_view>;

struct FastGrouping {
  std::vector<std::uint64_t> ids;    // per row; numbered by each group's first row
  std::vector<std::uint64_t> order;  // group ids in output order
  std::uint64_t group_count = 0;
  std::optional<Index> index;                               // one key
  std::vector<std::vector<std::int64_t>> key_values;        // several Int64 keys, by id
  std::vector<std::vector<EncodedKeyPart>> key_parts;       // Int64 and text keys, by id
  std::uint64_t key_count = 0;
};

// min(16 * rows, 2^24) slots.
std::uint64_t dense_span_limit(std::uint64_t rows);
// Minimum and span of an Int64 key, scanned in blocks of 4,096; none once the span
// passes the limit (or the key is empty).
std::optional<std::pair<std::int64_t, std::uint64_t>> i64_key_min_span(std::span<const std::int64_t> values,
                                                                        std::uint64_t limit);

FastGrouping dense_key_grouping(const FrameGrouping& grouping, std::span<const std::int64_t> values,
                                std::int64_t minimum, std::uint64_t span);
FastGrouping text_key_grouping(const FrameGrouping& grouping, const Column& key);
std::optional<FastGrouping> dense_multi_key_grouping(const FrameGrouping& grouping);
std::optional<FastGrouping> encoded_multi_key_grouping(const FrameGrouping& grouping);
std::pair<Index, MultiIndex> dense_multi_key_index(const FrameGrouping& grouping, const FastGrouping& fast);
std::pair<Index, MultiIndex> encoded_multi_key_index(const FrameGrouping& grouping, const FastGrouping& fast);

}  // namespace qv::frame
