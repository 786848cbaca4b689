// The grouping of a SeriesGroupBy: a grouped Series, a key Series of the same length,
// and the groups of the key in first-appearance order.
//
// Every SeriesGroupBy operation starts from factorize_series_key (groups as keys with
// their rows) or from the dense ids of series_group_ids.h (one id per row), which are
// computed once per grouping and shared through the grouping's cell.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/once_cell.h"
#include "types/scalar.h"

namespace qv::frame {

// Dense group ids of a key: one per row, numbered by first appearance, read-only and
// shared by every kernel that reads them.
struct SeriesGroupIds {
  std::shared_ptr<const std::vector<std::uint64_t>> ids;
  std::uint64_t len = 0;     // rows
  std::uint64_t groups = 0;  // every id is below this
};

// Holds the answer of series_key_group_ids once computed: the ids, or none when the
// key's storage has no fast path.
using SeriesGroupIdsCell = OnceCell<std::optional<SeriesGroupIds>>;

struct SeriesGrouping {
  Series series;  // the grouped values
  Series key;     // one key per row of `series`
  std::shared_ptr<const SeriesGroupIdsCell> ids_cell;
};

// FrameError LengthMismatch (index_len = the grouped rows, column_len = the key rows)
// when the lengths differ. Reuses `cell` unless it is absent or already holds ids of
// another length; then the grouping gets a fresh, empty cell.
SeriesGrouping series_grouping(Series series, Series key, std::shared_ptr<const SeriesGroupIdsCell> cell = nullptr);

// The groups of a key in first-appearance order; missing keys form no group. Keys
// borrow texts and host objects from the grouping's key Series: keep the grouping
// alive while the keys are used.
struct SeriesGroupKeys {
  std::vector<types::IndexLabel> labels;          // one per group, owned
  std::vector<types::ScalarKey> keys;             // one per group
  std::vector<std::vector<std::uint64_t>> rows;   // ascending rows of each group
  absl::flat_hash_map<types::ScalarKey, std::uint64_t, types::ScalarKeyHash> group_of;  // key -> group

  std::uint64_t group_count() const { return keys.size(); }
  // The rows of the group with this key; a key of no group is the panic
  // "no entry found for key".
  const std::vector<std::uint64_t>& rows_of(const types::ScalarKey& key) const;
};

SeriesGroupKeys factorize_series_key(const SeriesGrouping& grouping);

// The result label of a key value; Null becomes the Utf8 text of its debug form.
types::IndexLabel label_from_scalar(const types::Scalar& value);

// The label of each group, when `ids` (one per row, numbered by first appearance) come
// with a key storage read here directly; none otherwise.
std::optional<std::vector<types::IndexLabel>> group_labels_from_ids(const Series& key,
                                                                    std::span<const std::uint64_t> ids,
                                                                    std::uint64_t rows, std::uint64_t groups);

// Whether the non-missing values are all timedeltas (and there is at least one).
bool series_holds_timedeltas(const Series& series);

}  // namespace qv::frame
