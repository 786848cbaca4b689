// DataFrame.groupby over column keys.
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <absl/container/flat_hash_set.h>

#include "columnar/storage/column.h"
#include "frame/groupby/series_grouping.h"
#include "frame/model/column_select.h"
#include "frame/select/column_store_access.h"
#include "python/frame/frame_support_methods.h"
#include "python/indexing/indexing_keys.h"
#include "frame/model/column_labels.h"
#include "index/label_name.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/groupby/groupby_state.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_groupby_method_local {

// The key items of `by`: one key, or a list or tuple of keys.
std::vector<nb::handle> key_items_of(nb::handle by) {
  if (PyList_Check(by.ptr()) || PyTuple_Check(by.ptr())) {
    std::vector<nb::handle> out;
    for (nb::handle item : nb::borrow<nb::sequence>(by)) out.push_back(item);
    return out;
  }
  return {by};
}

// A key naming a column: a str, or a number for a column labelled by one. The column's
// text in the frame and the name results show for it; KeyError with the key when no
// column bears that label.
std::pair<std::string, index::LabelName> resolve_key(const frame::DataFrame& given, nb::handle item) {
  PyObject* p = item.ptr();
  types::IndexLabel label = types::IndexLabel::utf8("");
  if (PyUnicode_Check(p)) {
    label = types::IndexLabel::utf8(std::string(arg_str(item, "by")));
  } else if ((PyLong_Check(p) && !PyBool_Check(p)) || PyFloat_Check(p)) {
    label = py_to_index_label(item);
  } else {
    raise_not_supported("DataFrame.groupby by keys other than column names");
  }
  // The label itself must match: the text "0" does not name a column labelled 0.
  std::optional<std::string> text = column_text_for_label(given, label);
  if (!text) {
    set_error_with_arg(PyExc_KeyError, item);
    throw nb::python_error();
  }
  index::LabelName name = label.is(types::IndexLabelKind::Utf8) ? index::label_name_from_string(*text)
                                                                 : index::label_name_from_label(label);
  return {std::move(*text), std::move(name)};
}

// The categories of the key column that no row holds, in category order.
std::vector<types::Scalar> unused_categories_of(const frame::Column& key) {
  std::vector<types::Scalar> out;
  const columnar::CategoricalMeta* meta = key.categories();
  if (meta == nullptr) return out;
  absl::flat_hash_set<types::IndexLabel, types::IndexLabelHash, types::IndexLabelEq> held;
  for (const types::Scalar& v : columnar::column_values(key)) held.insert(frame::label_from_scalar(v));
  for (const types::Scalar& c : meta->categories) {
    if (!held.contains(frame::label_from_scalar(c))) out.push_back(c);
  }
  return out;
}

// A frame whose column labels repeat is grouped under unique encoded names; the label
// source keeps the caller's frame and the (encoded, label) pairs to turn results back.
std::shared_ptr<const GroupLabelSource> encode_repeated_labels(const frame::DataFrame& given,
                                                               frame::DataFrame& grouped) {
  if (!frame::frame_has_duplicate_column_names(given)) return nullptr;
  const frame::NameList names = frame::frame_column_names_owned(given);
  NameCounts counts;
  for (const std::string& name : names) ++counts[name];
  std::vector<std::string> unique;
  auto pairs = dedupe_group_names(names, counts, 0, unique);
  grouped = frame::frame_set_column_names(given, std::move(unique));
  return std::make_shared<const GroupLabelSource>(GroupLabelSource{frame::frame_clone(given), std::move(pairs)});
}

nb::object groupby(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("groupby", {pos("by"), pos("axis"), pos("level"), pos("as_index"), pos("sort"),
                                         pos("group_keys"), pos("observed"), pos("dropna")});
  BoundArgs a = sig.bind(args, kwargs);
  if (a.given(1)) raise_not_supported("DataFrame.groupby(axis=...)");
  if (a.present(2)) raise_not_supported("DataFrame.groupby(level=...)");
  if (!a.present(0)) raise_type_error("You have to supply one of 'by' and 'level'");
  const std::vector<nb::handle> items = key_items_of(a[0]);
  // Every state holds at least one key.
  if (items.empty()) raise_value_error("No group keys passed!");
  const std::optional<bool> observed = a.present(6) ? std::optional<bool>(arg_bool(a[6], "observed")) : std::nullopt;
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& given = ref->value;
  PyDataFrameGroupBy state;
  std::vector<std::string> keys;
  std::size_t categorical_keys = 0;
  for (nb::handle item : items) {
    auto [key, name] = resolve_key(given, item);
    if (frame::column_name_count(given, key) > 1) raise_value_error(fmt::format("Grouper for '{}' not 1-dimensional", key));
    if (frame::frame_column(given, key)->categories() != nullptr) ++categorical_keys;
    keys.push_back(std::move(key));
    state.key_names.emplace_back(std::move(name));
  }
  if (categorical_keys > 0 && keys.size() > 1 && observed != true) {
    raise_not_supported(
        "groupby over several keys, one a category, with observed=False (dizuro adds the unused combinations)");
  }
  state.frame = given;
  state.label_source = encode_repeated_labels(given, state.frame);
  if (categorical_keys == 1 && keys.size() == 1 && observed != true) {
    state.unused_categories = unused_categories_of(*frame::frame_column(given, keys[0]));
  }
  state.key_columns = std::move(keys);
  state.as_index = arg_flag(a, 3, "as_index", true);
  state.sort = arg_flag(a, 4, "sort", true);
  state.group_keys = arg_flag(a, 5, "group_keys", true);
  state.dropna = arg_flag(a, 7, "dropna", true);
  state.group_cache = std::make_shared<frame::SeriesGroupIdsCell>();
  return new_dataframe_groupby_object(std::move(state));
}

}  // namespace frame_groupby_method_local
}  // namespace

void define_frame_groupby(FrameClass& cls) {
  cls.def("groupby", &frame_groupby_method_local::groupby,
          "Group the rows by key columns; returns a DataFrameGroupBy.");
}

}  // namespace qv::py
