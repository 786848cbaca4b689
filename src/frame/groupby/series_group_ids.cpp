#include "frame/groupby/series_group_ids.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/compare/factorize.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/category_groups.h"
#include "frame/groupby/text_key_views.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace series_group_ids_local {

using Ids = std::vector<std::uint64_t>;

constexpr std::uint64_t kBlock = 4096;
constexpr std::uint64_t kMaxDirectSlots = std::uint64_t{1} << 24;
constexpr std::uint32_t kUnassigned = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kEmptyKey = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
// Rows looked ahead when prefetching the home slots of the open-addressing table.
constexpr std::uint64_t kPrefetchDistance = 16;

SeriesGroupIds answer(Ids ids, std::uint64_t groups) {
  const std::uint64_t len = ids.size();
  return SeriesGroupIds{std::make_shared<const Ids>(std::move(ids)), len, groups};
}

SeriesGroupIds direct_table_ids(std::span<const std::int64_t> values, I64KeySpan range) {
  std::vector<std::uint32_t> table(range.span, kUnassigned);
  Ids ids(values.size());
  const auto base = static_cast<std::uint64_t>(range.min);
  std::uint32_t next = 0;
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    std::uint32_t& slot = table[static_cast<std::uint64_t>(values[i]) - base];
    if (slot == kUnassigned) slot = next++;
    ids[i] = slot;
  }
  return answer(std::move(ids), next);
}

// A direct table when the span is small, else open addressing.
std::optional<SeriesGroupIds> i64_like_ids(std::span<const std::int64_t> values) {
  if (values.empty()) return answer({}, 0);
  if (const auto range = series_i64_key_span(values, series_direct_table_limit(values.size())))
    return direct_table_ids(values, *range);
  return i64_group_ids_open_addressing(values);
}

bool has_negative_code(std::span<const std::int32_t> codes) {
  std::uint64_t i = 0;
  for (; i + 16 <= codes.size(); i += 16) {
    std::int32_t any = 0;
    for (std::uint64_t k = 0; k < 16; ++k) any |= codes[i + k];
    if (any < 0) return true;
  }
  for (; i < codes.size(); ++i)
    if (codes[i] < 0) return true;
  return false;
}

bool has_nat(std::span<const std::int64_t> values) {
  std::uint64_t i = 0;
  for (; i + 8 <= values.size(); i += 8) {
    bool hit = false;
    for (std::uint64_t k = 0; k < 8; ++k) hit |= values[i + k] == kEmptyKey;
    if (hit) return true;
  }
  for (; i < values.size(); ++i)
    if (values[i] == kEmptyKey) return true;
  return false;
}

std::optional<SeriesGroupIds> categorical_ids(const Column& column, std::span<const std::int32_t> codes) {
  if (has_negative_code(codes)) return std::nullopt;
  const auto& categories = column.categories()->categories;
  const CategoryGroups groups = factorize_category_codes(codes, categories);
  Ids ids(codes.size());
  for (std::uint64_t i = 0; i < codes.size(); ++i) {
    const auto c = static_cast<std::uint64_t>(codes[i]);
    QV_CHECK(c < groups.category_group.size(), "category code lies inside the category list");
    ids[i] = groups.category_group[c];
  }
  return answer(std::move(ids), groups.group_category.size());
}

// Dictionary codes renumbered by the first row that uses each entry, so that ids follow
// first appearance and unused entries take no id whatever order the dictionary keeps.
std::optional<SeriesGroupIds> dictionary_ids(std::span<const std::int64_t> codes, std::uint64_t entries) {
  std::vector<std::uint32_t> renumber(entries, kUnassigned);
  Ids ids(codes.size());
  std::uint32_t next = 0;
  for (std::uint64_t i = 0; i < codes.size(); ++i) {
    const std::int64_t code = codes[i];
    if (code < 0 || static_cast<std::uint64_t>(code) >= entries) return std::nullopt;
    std::uint32_t& id = renumber[static_cast<std::uint64_t>(code)];
    if (id == kUnassigned) id = next++;
    ids[i] = id;
  }
  return answer(std::move(ids), next);
}

template <class TextAt>
SeriesGroupIds text_ids(std::uint64_t rows, TextAt&& text_at) {
  absl::flat_hash_map<std::string_view, std::uint64_t> id_of;
  Ids ids(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    auto [it, fresh] = id_of.try_emplace(text_at(i), id_of.size());
    ids[i] = it->second;
  }
  const std::uint64_t groups = id_of.size();
  return answer(std::move(ids), groups);
}

std::optional<SeriesGroupIds> text_key_ids(const Column& column) {
  if (!column.dtype().is(types::DTypeKind::Utf8) || !columnar::validity_all_valid(column.validity()))
    return std::nullopt;
  if (const auto parts = columnar::factorize_dictionary_utf8(column)) {
    if (const auto codes = columnar::column_i64_slice(parts->codes))
      return dictionary_ids(*codes, columnar::column_len(parts->uniques));
  }
  if (const auto view = columnar::column_utf8_view(column)) {
    return text_ids(view->rows(), [&](std::uint64_t i) {
      const std::uint64_t start = view->offsets[i];
      return std::string_view(view->bytes.data() + start, view->offsets[i + 1] - start);
    });
  }
  if (columnar::column_utf8_has_non_text(column)) return std::nullopt;
  const std::uint64_t rows = columnar::column_len(column);
  const auto texts = utf8_values_view(column, rows);
  return text_ids(rows, [&](std::uint64_t i) { return texts[i].value_or(std::string_view()); });
}

}  // namespace series_group_ids_local
}  // namespace

std::uint64_t series_direct_table_limit(std::uint64_t rows) {
  using series_group_ids_local::kMaxDirectSlots;
  return rows >= kMaxDirectSlots / 16 ? kMaxDirectSlots : rows * 16;
}

std::optional<I64KeySpan> series_i64_key_span(std::span<const std::int64_t> values, std::uint64_t limit) {
  using series_group_ids_local::kBlock;
  if (values.empty()) return std::nullopt;
  std::int64_t lo = values[0];
  std::int64_t hi = values[0];
  for (std::uint64_t start = 1; start < values.size(); start += kBlock) {
    const std::uint64_t end = std::min<std::uint64_t>(values.size(), start + kBlock);
    for (std::uint64_t i = start; i < end; ++i) {
      lo = std::min(lo, values[i]);
      hi = std::max(hi, values[i]);
    }
    if (static_cast<__int128>(hi) - lo + 1 > static_cast<__int128>(limit)) return std::nullopt;
  }
  const __int128 span = static_cast<__int128>(hi) - lo + 1;
  if (span > static_cast<__int128>(limit)) return std::nullopt;
  return I64KeySpan{lo, static_cast<std::uint64_t>(span)};
}

std::optional<SeriesGroupIds> i64_group_ids_open_addressing(std::span<const std::int64_t> values) {
  using namespace series_group_ids_local;
  const std::uint64_t n = values.size();
  if (n >= (std::uint64_t{1} << 32)) return std::nullopt;
  const std::uint64_t capacity = std::bit_ceil(std::max<std::uint64_t>(n + n / 2, 1));
  const std::uint64_t mask = capacity - 1;
  // The home slot comes from the product's high bits: its low bits depend only on the
  // key's low bits, which round timestamps and strided keys share.
  const int shift = 64 - std::countr_zero(capacity);
  const auto home = [&](std::int64_t v) -> std::uint64_t {
    return shift >= 64 ? 0 : (static_cast<std::uint64_t>(v) * kMultiplier) >> shift;
  };
  struct Slot {
    std::int64_t key;
    std::uint32_t id;
  };
  std::vector<Slot> table(capacity, Slot{kEmptyKey, 0});
  Ids ids(n);
  std::uint32_t next = 0;
  std::uint32_t smallest_id = kUnassigned;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i + kPrefetchDistance < n) __builtin_prefetch(&table[home(values[i + kPrefetchDistance])]);
    const std::int64_t v = values[i];
    if (v == kEmptyKey) [[unlikely]] {
      // The empty marker cannot enter the table: it keeps an id of its own.
      if (smallest_id == kUnassigned) smallest_id = next++;
      ids[i] = smallest_id;
      continue;
    }
    std::uint64_t h = home(v);
    while (true) {
      Slot& slot = table[h];
      if (slot.key == v) {
        ids[i] = slot.id;
        break;
      }
      if (slot.key == kEmptyKey) {
        slot = Slot{v, next};
        ids[i] = next++;
        break;
      }
      h = (h + 1) & mask;
    }
  }
  return answer(std::move(ids), next);
}

std::optional<SeriesGroupIds> series_key_group_ids(const SeriesGrouping& grouping) {
  using namespace series_group_ids_local;
  const Column& column = grouping.key.values;
  if (const auto codes = columnar::column_category_codes_view(column)) return categorical_ids(column, *codes);
  if (const auto values = columnar::column_i64_slice(column)) return i64_like_ids(*values);
  if (column.dtype().is(types::DTypeKind::Utf8)) return text_key_ids(column);
  auto values = columnar::column_datetime_i64_slice(column);
  if (!values) values = columnar::column_timedelta_i64_slice(column);
  if (values) {
    if (has_nat(*values)) return std::nullopt;
    return i64_like_ids(*values);
  }
  return std::nullopt;
}

const std::optional<SeriesGroupIds>& series_grouping_ids(const SeriesGrouping& grouping) {
  QV_CHECK(grouping.ids_cell != nullptr, "series grouping carries its ids cell");
  return grouping.ids_cell->get_or_init([&] { return series_key_group_ids(grouping); });
}

}  // namespace qv::frame
