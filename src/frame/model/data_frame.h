// DataFrame: the engine's two-dimensional value (row index, column store, column
// labels, optional hierarchical labels of both axes, duplicate-label flag).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "index/index.h"
#include "index/multi_index.h"

namespace qv::frame {

using index::Index;
using index::MultiIndex;
using OptMultiIndex = std::optional<MultiIndex>;
// A copy of the hierarchical labels of one axis, when there are any.
inline OptMultiIndex copy_multiindex(const OptMultiIndex& mi) {
  if (!mi) return std::nullopt;
  return index::multiindex_clone(*mi);
}
// Column name text -> column, ordered by the names' bytes.
using ColumnMap = std::map<std::string, Column, std::less<>>;

struct DataFrame {
  Index index;
  OptMultiIndex row_multiindex;
  ColumnStore store;
  ColumnLabels columns;
  OptMultiIndex column_multiindex;
  bool allows_duplicate_labels = true;
};

// The constructors check, in order: column lengths (LengthMismatch), the row MultiIndex
// height, the given names ("column '{}' not found in data"), the column MultiIndex
// width; the store ends in the final name order.
DataFrame frame_from_store(Index index, OptMultiIndex row_multiindex, EagerParts store, NameList names,
                           OptMultiIndex column_multiindex);
DataFrame frame_from_store_with_labels(Index index, OptMultiIndex row_multiindex, ColumnStore store,
                                       ColumnLabels labels, OptMultiIndex column_multiindex);
DataFrame frame_new(Index index, OptMultiIndex row_multiindex, ColumnMap columns, NameList names,
                    OptMultiIndex column_multiindex);
DataFrame frame_new_with_labels(Index index, OptMultiIndex row_multiindex, ColumnMap columns, ColumnLabels labels,
                                OptMultiIndex column_multiindex);
DataFrame frame_from_column_map(Index index, ColumnMap columns);
DataFrame frame_new_plain(Index index, ColumnMap columns, NameList names);
// The frame's column labels and column MultiIndex over a new index; the row
// MultiIndex and the duplicate-label flag are not carried over.
DataFrame frame_with_index(const DataFrame& frame, Index index, ColumnMap columns);
DataFrame empty_frame();

// Repeated names give several entries.
EagerParts column_store_from_pairs(std::vector<std::pair<std::string, Column>> pairs);
// Stops at the shorter of the two lists.
EagerParts column_store_from_iter(const NameList& names, std::vector<Column> columns);

// Names visited in byte order, positions ascending.
void validate_column_lengths(const Index& index, const EagerParts& store);
// The given names, then every entry no given name claims, in store order.
NameList validate_column_names(const EagerParts& store, NameList names);

// Shares the store, index labels and text lists.
DataFrame frame_clone(const DataFrame& frame);

}  // namespace qv::frame
