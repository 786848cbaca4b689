// Engine values assembled for the Python methods: renamed copies, recorded column labels,
// categorical Series from codes and grouping key names.
#include "python/convert/value_builders.h"

#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "python/convert/to_label.h"

namespace qv::py {

namespace {

using frame::DataFrame;
using frame::FrameError;
using frame::Series;
using index::LabelName;
using types::IndexLabel;

// Records (text, label) for every label whose text alone would not give the label back;
// two different labels with one text are refused.
DataFrame record_column_labels(DataFrame frame, std::span<const IndexLabel> labels) {
  frame::merge_column_label_map(frame.columns, labels);
  return frame;
}

// Labels of Python items: a str counts as its text label for the refusal of labels
// sharing a text but is not recorded; an item that does not convert gives no label.
struct ItemLabels {
  std::vector<IndexLabel> all;
  std::vector<IndexLabel> recorded;
};

void add_item_label(nb::handle item, ItemLabels& out) {
  const bool text = PyUnicode_Check(item.ptr());
  try {
    IndexLabel label = py_to_index_label(item);
    if (!text) out.recorded.push_back(label);
    out.all.push_back(std::move(label));
  } catch (nb::python_error&) {
    PyErr_Clear();
  }
}

// Appends the labels of a list's items, read from a snapshot with strong references.
void append_list_labels(nb::handle list, ItemLabels& out) {
  PyObject* snap = PySequence_Tuple(list.ptr());
  if (!snap) {
    PyErr_Clear();
    return;
  }
  const nb::tuple items = nb::steal<nb::tuple>(snap);
  for (nb::handle item : items) add_item_label(item, out);
}

DataFrame record_item_labels(DataFrame frame, const ItemLabels& labels) {
  frame::check_column_label_texts(labels.all);
  return record_column_labels(std::move(frame), labels.recorded);
}

Series renamed_copy(const Series& source, LabelName name) {
  Series out = frame::series_new(std::move(name), index::index_clone(source.index), columnar::column_clone(source.values));
  // series_new takes the categories from the column; a sparse Series stays sparse.
  if (source.categorical) out.categorical = source.categorical;
  out.sparse = source.sparse;
  return out;
}

}  // namespace

DataFrame frame_with_columns_name(DataFrame frame, std::optional<LabelName> name) {
  frame.columns.name = std::move(name);
  return frame;
}

DataFrame frame_with_columns_name_str(DataFrame frame, std::optional<std::string_view> name) {
  frame.columns.name = name ? std::optional<LabelName>(index::label_name_from_str(*name)) : std::nullopt;
  return frame;
}

DataFrame frame_with_column_label(DataFrame frame, IndexLabel label) {
  return record_column_labels(std::move(frame), std::span<const IndexLabel>(&label, 1));
}

DataFrame frame_with_column_labels(DataFrame frame, std::span<const IndexLabel> labels) {
  return record_column_labels(std::move(frame), labels);
}

DataFrame frame_with_column_labels_from_list(DataFrame frame, nb::handle list) {
  ItemLabels labels;
  append_list_labels(list, labels);
  return record_item_labels(std::move(frame), labels);
}

DataFrame frame_with_column_labels_from_lists(DataFrame frame, std::span<const nb::handle> lists) {
  ItemLabels labels;
  for (nb::handle list : lists) append_list_labels(list, labels);
  return record_item_labels(std::move(frame), labels);
}

DataFrame frame_with_column_labels_from_iter(DataFrame frame, nb::handle iterator) {
  ItemLabels labels;
  while (true) {
    PyObject* item = PyIter_Next(iterator.ptr());
    if (!item) {
      // A failing step gives no label; the iterator is not read further.
      PyErr_Clear();
      break;
    }
    const nb::object owned = nb::steal(item);
    add_item_label(owned, labels);
  }
  return record_item_labels(std::move(frame), labels);
}

DataFrame frame_with_column_labels_pair(DataFrame frame, std::span<const IndexLabel> first,
                                        std::span<const IndexLabel> second) {
  // Both lists label the one column axis, so a text they label apart is refused too.
  std::vector<IndexLabel> all(first.begin(), first.end());
  all.insert(all.end(), second.begin(), second.end());
  return record_column_labels(std::move(frame), all);
}

DataFrame frame_with_non_text_column_labels(DataFrame frame, std::span<const IndexLabel> labels) {
  // Text labels are not recorded, but they still may not share a text with another label.
  frame::check_column_label_texts(labels);
  std::vector<IndexLabel> kept;
  for (const IndexLabel& l : labels)
    if (!l.is(types::IndexLabelKind::Utf8)) kept.push_back(l);
  return record_column_labels(std::move(frame), kept);
}

GroupingKeys groupby_with_key_names(GroupingKeys grouping, std::vector<std::optional<LabelName>> names) {
  if (names.size() != grouping.key_count)
    throw FrameError::compatibility_rejected(
        fmt::format("groupby: {} key names for {} keys", names.size(), grouping.key_count));
  grouping.key_names = std::move(names);
  return grouping;
}

Series series_from_label_vectors(LabelName name, std::vector<IndexLabel> labels, std::vector<types::Scalar> values) {
  index::Index idx = index::index_new(std::move(labels));
  columnar::Column column = columnar::column_from_scalars(std::move(values));
  return frame::series_new(std::move(name), std::move(idx), std::move(column));
}

Series categorical_series_from_codes(const LabelName& name, std::vector<std::int64_t> codes,
                                     std::vector<types::Scalar> categories, bool ordered) {
  const auto n = static_cast<std::int64_t>(categories.size());
  for (const std::int64_t c : codes) {
    if (c < -1)
      throw FrameError::compatibility_rejected(
          fmt::format("categorical code {} is invalid; expected -1 or a category position", c));
    if (c >= n)
      throw FrameError::compatibility_rejected(
          fmt::format("categorical code {} is out of bounds for {} categories", c, n));
  }
  std::vector<std::int32_t> narrow;
  narrow.reserve(codes.size());
  for (const std::int64_t c : codes) {
    if (c > std::numeric_limits<std::int32_t>::max())
      throw FrameError::compatibility_rejected(fmt::format("categorical code {} is out of range", c));
    narrow.push_back(static_cast<std::int32_t>(c));
  }
  index::Index idx = index::index_from_unit_range(0, static_cast<std::int64_t>(codes.size()));
  columnar::Column column =
      columnar::column_from_codes_and_categories(std::move(narrow), columnar::CategoricalMeta{std::move(categories), ordered});
  return frame::series_new(index::label_name_clone(name), std::move(idx), std::move(column));
}

Series categorical_series_from_codes(std::string_view name, std::vector<std::int64_t> codes,
                                     std::vector<types::Scalar> categories, bool ordered) {
  return categorical_series_from_codes(index::label_name_from_str(name), std::move(codes), std::move(categories),
                                       ordered);
}

Series series_with_name(const Series& source, LabelName name) { return renamed_copy(source, std::move(name)); }
Series series_with_name_string(const Series& source, std::string name) {
  return renamed_copy(source, LabelName{std::move(name), std::nullopt});
}
Series series_with_name_ref(const Series& source, const std::string& name) {
  return renamed_copy(source, index::label_name_from_string(name));
}
Series series_with_name_str(const Series& source, std::string_view name) {
  return renamed_copy(source, index::label_name_from_str(name));
}

index::Index index_with_name(const index::Index& idx, const LabelName* name) {
  return frame::index_with_name(idx, name ? std::optional<LabelName>(*name) : std::nullopt);
}

index::Index index_with_name_str(const index::Index& idx, std::optional<std::string_view> name) {
  return frame::index_with_name(idx, name ? std::optional<LabelName>(index::label_name_from_str(*name)) : std::nullopt);
}

}  // namespace qv::py
