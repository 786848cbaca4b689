// Array-like pivot keys: they become private columns of a copy of the data for the pivot,
// and give their own names back to the result's axes afterwards.
#include <utility>

#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "index/multi_index.h"
#include "python/reshape/pivot_table.h"

namespace qv::py {

using frame::DataFrame;

namespace {
namespace pivot_keys_local {

// The items of a key argument: none for an absent one, a list's elements, else the argument.
std::vector<nb::handle> key_items(nb::handle arg) {
  std::vector<nb::handle> items;
  if (!arg.is_valid() || arg.is_none()) return items;
  if (PyList_Check(arg.ptr())) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(arg.ptr()); ++i) items.push_back(PyList_GET_ITEM(arg.ptr(), i));
  } else {
    items.push_back(arg);
  }
  return items;
}

nb::object pivot_key_argument(PivotContext& context, nb::handle arg) {
  if (!arg.is_valid() || arg.is_none()) return nb::none();
  if (!PyList_Check(arg.ptr())) return pivot_key_to_column(context, arg);
  // A snapshot: the list may change under the conversions' Python code.
  nb::list items = nb::steal<nb::list>(PySequence_List(arg.ptr()));
  nb::list mapped;
  for (nb::handle item : items) mapped.append(pivot_key_to_column(context, item));
  return mapped;
}

// The key's own name when `name` is one of the private names, first match winning.
const PivotKeyRename* private_match(const std::optional<index::LabelName>& name,
                                    const std::vector<PivotKeyRename>& record) {
  if (!name) return nullptr;
  for (const PivotKeyRename& entry : record) {
    if (entry.generated == name->text) return &entry;
  }
  return nullptr;
}

std::optional<index::LabelName> restored_name(const std::optional<index::LabelName>& name,
                                              const std::vector<PivotKeyRename>& record) {
  if (const PivotKeyRename* entry = private_match(name, record)) return entry->own_name;
  return name;
}

index::MultiIndex rename_private_levels(const index::MultiIndex& mi, const std::vector<PivotKeyRename>& record) {
  index::LevelNames names;
  for (const auto& name : mi.names) names.push_back(restored_name(name, record));
  return index::multiindex_with_names(mi, std::move(names));
}

}  // namespace pivot_keys_local
}  // namespace

std::optional<PivotKeyColumns> pivot_key_columns(const DataFrame& data, nb::handle index, nb::handle columns) {
  using namespace pivot_keys_local;
  bool any = false;
  for (nb::handle arg : {index, columns}) {
    for (nb::handle item : key_items(arg)) any = any || is_array_like_key(item);
  }
  if (!any) return std::nullopt;
  PivotKeyColumns out{frame::frame_clone(data), {}, nb::none(), nb::none()};
  const index::Index row_index = data.index;
  PivotContext context{out.frame, row_index, out.record};
  out.index = pivot_key_argument(context, index);
  out.columns = pivot_key_argument(context, columns);
  return out;
}

DataFrame restore_pivot_key_names(DataFrame result, const std::vector<PivotKeyRename>& record) {
  using namespace pivot_keys_local;
  if (result.row_multiindex) {
    index::MultiIndex renamed = rename_private_levels(*result.row_multiindex, record);
    result.index.set_row_multiindex(std::make_shared<const index::MultiIndex>(renamed));
    result = frame::frame_with_row_multiindex(std::move(result), std::move(renamed));
  } else {
    result.index.set_name(restored_name(result.index.name(), record));
  }
  if (result.column_multiindex) {
    result.column_multiindex = rename_private_levels(*result.column_multiindex, record);
  } else {
    result.columns.name = restored_name(result.columns.name, record);
  }
  return result;
}

}  // namespace qv::py
