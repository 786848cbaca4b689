// ColumnLabels: the column axis of a frame (names in column order, range marker, axis
// name, zone, typed labels), and the frame accessors from a name or a position to a
// column.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "columnar/storage/column.h"
#include "index/index.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "types/index_label.h"
#include "types/once_cell.h"

namespace qv::frame {

using columnar::Column;
using types::IndexLabel;

using NameList = std::vector<std::string>;
// Shared read-only; column_names_mut changes a uniquely held list in place, so every list
// is created by make_text_names as a non-const object.
using TextNames = std::shared_ptr<const NameList>;
inline TextNames make_text_names(NameList names) { return std::make_shared<NameList>(std::move(names)); }
// Column names base, base + 1, ... (count of them), rendered to texts once.
struct RangeNames {
  std::int64_t base = 0;
  std::uint64_t count = 0;
  OnceCell<TextNames> rendered;
};
// Typed label of a column whose label is not its plain text, keyed by that text.
using LabelMap = absl::flat_hash_map<std::string, IndexLabel>;

struct ColumnLabels {
  std::variant<TextNames, RangeNames> names{make_text_names({})};
  std::optional<index::RangeSpan> range;
  std::optional<index::LabelName> name;
  std::optional<std::string> tz;
  std::shared_ptr<const LabelMap> label_map;
};

ColumnLabels column_labels_from_names(NameList names);
ColumnLabels column_labels_range(std::int64_t base, std::uint64_t count);
ColumnLabels column_labels_clone(const ColumnLabels& labels);
std::uint64_t column_labels_len(const ColumnLabels& labels);
// A uniquely held, changeable name list; range names become texts first.
NameList& column_names_mut(ColumnLabels& labels);
NameList column_names_into_vec(ColumnLabels labels);
// The texts of base + i for i in [first, end); panics when a label leaves int64.
NameList render_range_labels(std::int64_t base, std::uint64_t first, std::uint64_t end);
IndexLabel column_label_by_name(const ColumnLabels& labels, std::string_view name);

// Refuses two different labels with one text: the store is keyed by text, so they
// would share one column. CompatibilityRejected "a frame holding both the column labels
// {} and {} (they are keyed by the same text) is not supported by quorvin yet".
void check_column_label_texts(std::span<const IndexLabel> labels);
// Records (text -> label) for every label whose text alone would not give it back; a
// text label enters only where its text now resolves to another kind. Refuses the
// labels as check_column_label_texts does before changing anything.
void merge_column_label_map(ColumnLabels& labels, std::span<const IndexLabel> new_labels);

inline IndexLabel index_label_clone(const IndexLabel& label) { return label; }
using index::label_name_clone;
using index::multiindex_clone;

struct DataFrame;
struct EagerParts;

IndexLabel frame_column_label(const DataFrame& frame, std::string_view name);
std::vector<std::string_view> frame_column_names(const DataFrame& frame);
NameList frame_column_names_owned(const DataFrame& frame);
std::optional<std::string> column_name_at(const DataFrame& frame, std::uint64_t position);
const Column* frame_column(const DataFrame& frame, std::string_view name);
const Column* frame_column_at(const DataFrame& frame, std::uint64_t position);
// The eager parts of the frame's store; a lazy store fills its `built` cell.
const EagerParts& frame_column_store(const DataFrame& frame);
std::uint64_t column_name_count(const DataFrame& frame, std::string_view name);
std::uint64_t frame_row_count(const DataFrame& frame);
std::pair<std::uint64_t, std::uint64_t> frame_shape(const DataFrame& frame);
const index::MultiIndex* frame_row_multiindex(const DataFrame& frame);

}  // namespace qv::frame
