// set_index, reset_index and rename_axis of DataFrame, and installing a column MultiIndex.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "absl/container/flat_hash_set.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/select/column_edit.h"
#include "frame/select/index_columns.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "index/uniqueness.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/level_args.h"
#include "python/indexing/reset_column_levels.h"
#include "python/module/objects.h"
#include "python/selection/frame_selection.h"

namespace qv::py {

using frame::DataFrame;
using index::Index;
using index::LabelName;
using index::MultiIndex;
using types::IndexLabel;

namespace {
namespace frame_index_shaping_local {

bool shp_absent(nb::handle h) { return !h.is_valid() || h.is_none(); }

std::optional<LabelName> shp_name_of(nb::handle obj) {
  if (obj.is_none()) return std::nullopt;
  return py_to_label_name(obj);
}

std::optional<LabelName> shp_copy_name(const std::optional<LabelName>& n) {
  if (!n) return std::nullopt;
  return index::label_name_clone(*n);
}

// One level of labels with its name.
struct shp_Level {
  Index labels;
  std::optional<LabelName> name;
};

std::vector<shp_Level> shp_row_levels(const DataFrame& frame) {
  std::vector<shp_Level> out;
  if (const MultiIndex* mi = frame::frame_row_multiindex(frame)) {
    for (std::uint64_t l = 0; l < index::multiindex_nlevels(*mi); ++l) {
      out.push_back({index::multiindex_level_index(*mi, l), l < mi->names.size() ? shp_copy_name(mi->names[l]) : std::nullopt});
    }
  } else {
    out.push_back({index::index_clone_without_row_multiindex(frame.index), shp_copy_name(frame.index.name())});
  }
  return out;
}

// The row index of the levels: one level is a flat index under its name, several a
// MultiIndex, none the default range.
Index shp_index_of_levels(std::vector<shp_Level> levels, std::uint64_t rows) {
  if (levels.empty()) return index::default_range_index(static_cast<std::int64_t>(rows));
  if (levels.size() == 1) {
    Index out = std::move(levels.front().labels);
    out.set_row_multiindex(nullptr);
    out.set_name(std::move(levels.front().name));
    return out;
  }
  std::vector<index::LabelVec> arrays;
  index::LevelNames names;
  for (shp_Level& l : levels) {
    std::span<const IndexLabel> labels = index::index_values_slice(l.labels);
    arrays.emplace_back(labels.begin(), labels.end());
    names.push_back(std::move(l.name));
  }
  MultiIndex mi = [&] {
    try {
      return index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), std::move(names));
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }();
  return joined_label_index(std::move(mi));
}

// The labels of an index as a values column, by the kind of its labels.
columnar::Column shp_index_values_column(const Index& idx) {
  // Integer labels (ranges included) copy their typed values without a label walk.
  if (const index::SharedI64 ints = index::index_int64_values(idx)) {
    return columnar::column_from_i64_vec(std::vector<std::int64_t>(ints->begin(), ints->end()));
  }
  std::span<const IndexLabel> labels = index::index_values_slice(idx);
  auto all_of_kind = [&](types::IndexLabelKind kind) {
    bool any = false;
    for (const IndexLabel& l : labels) {
      if (l.is(kind)) {
        any = true;
      } else if (!(l.is(types::IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaT)) {
        return false;
      }
    }
    return any;
  };
  if (all_of_kind(types::IndexLabelKind::Datetime64) || all_of_kind(types::IndexLabelKind::Timedelta64)) {
    const bool datetime = all_of_kind(types::IndexLabelKind::Datetime64);
    std::vector<std::int64_t> ns(labels.size(), types::kNaT);
    std::vector<types::Scalar> valid;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (labels[i].is(types::IndexLabelKind::Datetime64)) ns[i] = labels[i].as_datetime_ns();
      if (labels[i].is(types::IndexLabelKind::Timedelta64)) ns[i] = labels[i].as_timedelta_ns();
    }
    columnar::ValidityMask mask = columnar::validity_new_all_valid(ns.size());
    for (std::size_t i = 0; i < ns.size(); ++i) {
      if (ns[i] == types::kNaT) columnar::validity_set(mask, i, false);
    }
    if (!datetime) return columnar::column_from_timedelta_vec_with_validity(std::move(ns), std::move(mask));
    columnar::Column col = columnar::column_from_datetime_vec_with_validity(std::move(ns), std::move(mask));
    if (idx.tz()) return columnar::column_with_dtype(col, types::DType::datetime64(idx.tz()));
    return col;
  }
  std::vector<types::Scalar> values;
  values.reserve(labels.size());
  for (const IndexLabel& l : labels) values.push_back(label_to_scalar(l));
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// The "Index has duplicate keys: " refusal: the repeated labels once each, in the order of
// their second occurrence.
void shp_verify_unique(const Index& idx) {
  if (!index::index_has_duplicates(idx)) return;
  std::span<const IndexLabel> labels = index::index_values_slice(idx);
  absl::flat_hash_set<IndexLabel, types::IndexLabelHash, types::IndexLabelEq> seen;
  index::LabelVec repeats;
  for (const IndexLabel& l : labels) {
    if (seen.insert(l).second) continue;
    if (std::none_of(repeats.begin(), repeats.end(), [&](const IndexLabel& r) { return types::label_eq(r, l); })) {
      repeats.push_back(l);
    }
  }
  Index dup = index::index_new(std::move(repeats));
  dup.set_name(shp_copy_name(idx.name()));
  nb::object obj = new_object(PyIndex{{}, std::move(dup)});
  nb::object shown = nb::steal(PyObject_Repr(obj.ptr()));
  if (!shown.is_valid()) throw nb::python_error();
  raise_value_error("Index has duplicate keys: " + py_str_text(shown));
}

InPlaceResult shp_finish(DataFrame& frame, DataFrame result, bool inplace) {
  result = frame::inherit_frame_metadata(std::move(result), frame);
  if (inplace) {
    frame = std::move(result);
    return std::nullopt;
  }
  return result;
}

bool shp_is_index_like(nb::handle obj) {
  return is_instance_of(obj, ClassId::Index) || is_instance_of(obj, ClassId::MultiIndex);
}

// A set_index key that names a column: its text.
std::optional<std::string> shp_key_column_text(const DataFrame& frame, nb::handle key) {
  if (frame.column_multiindex && PyTuple_Check(key.ptr())) {
    if (auto pos = column_tuple_key(frame, key)) return frame::column_name_at(frame, *pos);
  }
  return column_text_for_key(frame, key);
}

[[noreturn]] void shp_raise_missing_keys(nb::handle key) {
  nb::object shown = nb::steal(PyObject_Repr(key.ptr()));
  if (!shown.is_valid()) throw nb::python_error();
  raise_key_error(fmt::format("None of [{}] are in the columns", py_str_text(shown)));
}

// New level names from a names / index / columns argument: a list-like gives one name per
// level, a dict maps old names, a callable is applied to each, anything else names a single
// level.
std::vector<std::optional<LabelName>> shp_renamed_levels(const std::vector<std::optional<LabelName>>& old, nb::handle arg) {
  std::vector<std::optional<LabelName>> out;
  if (PyDict_Check(arg.ptr())) {
    for (const auto& n : old) {
      nb::object key = n ? (n->label ? label_to_py(*n->label) : new_str(n->text)) : nb::none();
      PyObject* found = PyDict_GetItemWithError(arg.ptr(), key.ptr());
      if (found == nullptr && PyErr_Occurred()) throw nb::python_error();
      out.push_back(found ? shp_name_of(found) : shp_copy_name(n));
    }
    return out;
  }
  if (PyCallable_Check(arg.ptr())) {
    for (const auto& n : old) {
      nb::object key = n ? (n->label ? label_to_py(*n->label) : new_str(n->text)) : nb::none();
      out.push_back(shp_name_of(nb::borrow(arg)(key)));
    }
    return out;
  }
  if (PyList_Check(arg.ptr()) || PyTuple_Check(arg.ptr())) {
    for (nb::handle item : nb::iter(arg)) out.push_back(shp_name_of(item));
    if (out.size() != old.size()) {
      raise_value_error(fmt::format("Length of names must match number of levels in MultiIndex."));
    }
    return out;
  }
  if (old.size() > 1) raise_type_error("Must pass list-like as `names`.");
  out.push_back(shp_name_of(arg));
  return out;
}

DataFrame shp_with_row_level_names(const DataFrame& frame, std::vector<std::optional<LabelName>> names) {
  if (const MultiIndex* mi = frame::frame_row_multiindex(frame)) {
    MultiIndex renamed = index::multiindex_with_names(index::multiindex_clone(*mi), std::move(names));
    return replace_frame_index(frame, joined_label_index(std::move(renamed)));
  }
  DataFrame out = frame::frame_clone(frame);
  out.index.set_name(names.empty() ? std::nullopt : std::move(names.front()));
  return out;
}

DataFrame shp_with_column_level_names(const DataFrame& frame, std::vector<std::optional<LabelName>> names) {
  DataFrame out = frame::frame_clone(frame);
  if (frame.column_multiindex) {
    out.column_multiindex = index::multiindex_with_names(index::multiindex_clone(*frame.column_multiindex), std::move(names));
  } else {
    out.columns.name = names.empty() ? std::nullopt : std::move(names.front());
  }
  return out;
}

std::vector<std::optional<LabelName>> shp_row_level_names(const DataFrame& frame) {
  std::vector<std::optional<LabelName>> out;
  if (const MultiIndex* mi = frame::frame_row_multiindex(frame)) {
    for (std::uint64_t l = 0; l < index::multiindex_nlevels(*mi); ++l) {
      out.push_back(l < mi->names.size() ? shp_copy_name(mi->names[l]) : std::nullopt);
    }
  } else {
    out.push_back(shp_copy_name(frame.index.name()));
  }
  return out;
}

std::vector<std::optional<LabelName>> shp_column_level_names(const DataFrame& frame) {
  std::vector<std::optional<LabelName>> out;
  if (frame.column_multiindex) {
    for (const auto& n : frame.column_multiindex->names) out.push_back(shp_copy_name(n));
  } else {
    out.push_back(shp_copy_name(frame.columns.name));
  }
  return out;
}

}  // namespace frame_index_shaping_local
}  // namespace

using namespace frame_index_shaping_local;

DataFrame frame_with_column_multiindex(const DataFrame& frame, MultiIndex mi) {
  DataFrame out = frame_relabel_axes(frame::frame_clone(frame), std::move(mi));
  out.columns.name = shp_copy_name(frame.columns.name);
  return out;
}

void set_index_keys_error() {
  PyErr_Clear();
  raise_type_error("keys must be a column name or list of column names");
}

InPlaceResult py_frame_set_index(DataFrame& frame, nb::handle keys, bool drop, bool append, bool inplace,
                                 bool verify_integrity) {
  const std::uint64_t rows = frame::frame_row_count(frame);
  std::vector<nb::object> items;
  if (PyList_Check(keys.ptr())) {
    for (nb::handle item : nb::iter(keys)) items.push_back(nb::borrow(item));
  } else {
    items.push_back(nb::borrow(keys));
  }
  std::vector<shp_Level> levels;
  if (append) levels = shp_row_levels(frame);
  std::vector<std::string> dropped;
  for (const nb::object& item : items) {
    if (auto* s = downcast<PySeries>(item)) {
      SharedRef<PySeries> ref = borrow_shared(*s);
      if (columnar::column_len(ref->value.values) != rows) {
        raise_value_error(fmt::format("Length mismatch: Expected {} rows, received array of length {}", rows,
                                      columnar::column_len(ref->value.values)));
      }
      std::optional<LabelName> name;
      if (!ref->value.name.text.empty() || ref->value.name.label) name = index::label_name_clone(ref->value.name);
      levels.push_back({frame::index_from_column(ref->value.values), std::move(name)});
    } else if (shp_is_index_like(item) || type_name_of(item) == "ndarray" || PyList_Check(item.ptr()) ||
               PyIter_Check(item.ptr())) {
      Index idx = index_arg_for_data(item, rows);
      std::optional<LabelName> name = shp_copy_name(idx.name());
      levels.push_back({std::move(idx), std::move(name)});
    } else {
      // A key that is neither an array nor a possible column label (unhashable).
      if (PyObject_Hash(item.ptr()) == -1) set_index_keys_error();
      std::optional<std::string> text = shp_key_column_text(frame, item);
      if (!text) shp_raise_missing_keys(item);
      const columnar::Column* column = frame::frame_column(frame, *text);
      IndexLabel label = frame::frame_column_label(frame, *text);
      levels.push_back({frame::index_from_column(*column), index::label_name_from_label(std::move(label))});
      dropped.push_back(std::move(*text));
    }
  }
  Index new_index = shp_index_of_levels(std::move(levels), rows);
  if (verify_integrity) shp_verify_unique(new_index);
  DataFrame result = replace_frame_index(frame, std::move(new_index));
  if (drop && !dropped.empty()) {
    try {
      result = frame::frame_drop_columns(result, dropped);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return shp_finish(frame, std::move(result), inplace);
}

InPlaceResult py_frame_reset_index(DataFrame& frame, nb::handle level, bool drop, bool inplace, nb::handle col_level,
                                   nb::handle col_fill, bool allow_duplicates, nb::handle names) {
  const std::uint64_t rows = frame::frame_row_count(frame);
  std::vector<shp_Level> levels = shp_row_levels(frame);
  const bool multi = frame::frame_row_multiindex(frame) != nullptr;
  // The levels that move: those `level` names, else all.
  std::vector<std::uint8_t> moving(levels.size(), shp_absent(level) ? 1 : 0);
  if (!shp_absent(level)) {
    index::MultiIndex shape;
    for (const shp_Level& l : levels) {
      shape.levels.emplace_back();
      shape.names.push_back(shp_copy_name(l.name));
    }
    if (PyList_Check(level.ptr()) || PyTuple_Check(level.ptr())) {
      for (nb::handle item : nb::iter(level)) moving[resolve_level(item, shape)] = 1;
    } else {
      moving[resolve_level(level, shape)] = 1;
    }
  }
  std::vector<std::optional<LabelName>> given_names;
  if (!shp_absent(names)) {
    if (PyList_Check(names.ptr()) || PyTuple_Check(names.ptr())) {
      for (nb::handle item : nb::iter(names)) given_names.push_back(shp_name_of(item));
    } else {
      given_names.push_back(shp_name_of(names));
    }
  }
  std::vector<shp_Level> staying;
  std::vector<std::pair<std::string, columnar::Column>> inserted;
  std::size_t k = 0;
  for (std::size_t l = 0; l < levels.size(); ++l) {
    if (!moving[l]) {
      staying.push_back(std::move(levels[l]));
      continue;
    }
    std::optional<LabelName> name = k < given_names.size() ? shp_copy_name(given_names[k]) : shp_copy_name(levels[l].name);
    ++k;
    std::string text;
    if (name) {
      text = name->text;
    } else if (multi) {
      text = fmt::format("level_{}", l);
    } else {
      text = frame::frame_column(frame, "index") == nullptr ? "index" : "level_0";
    }
    if (!drop) inserted.emplace_back(std::move(text), shp_index_values_column(levels[l].labels));
  }
  DataFrame result = replace_frame_index(frame, shp_index_of_levels(std::move(staying), rows));
  try {
    for (std::size_t i = 0; i < inserted.size(); ++i) {
      result = frame::frame_insert_column(result, i, inserted[i].first, std::move(inserted[i].second), allow_duplicates);
    }
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  // Under MultiIndex columns the new columns take their labels from col_level and col_fill.
  result = reset_index_column_levels(frame::frame_shape(frame).second, col_level, col_fill, std::move(result));
  return shp_finish(frame, std::move(result), inplace);
}

InPlaceResult py_frame_rename_axis(DataFrame& frame, nb::handle args, nb::handle mapper, nb::handle index,
                                   nb::handle columns, nb::handle axis, bool inplace) {
  const Py_ssize_t nargs = args.is_valid() ? PyTuple_GET_SIZE(args.ptr()) : 0;
  if (nargs > 1) {
    raise_type_error(fmt::format("rename_axis() takes from 1 to 2 positional arguments but {} were given", nargs + 1));
  }
  // A positional mapper counts even when it is None: it clears the name.
  nb::handle map = nargs == 1 ? nb::handle(PyTuple_GET_ITEM(args.ptr(), 0)) : (shp_absent(mapper) ? nb::handle() : mapper);
  if (nargs == 1 && !shp_absent(mapper)) raise_type_error("rename_axis() got multiple values for argument 'mapper'");
  const bool by_axes = !shp_absent(index) || !shp_absent(columns);
  if (map.is_valid() && by_axes) raise_type_error("Cannot specify both 'mapper' and any of 'index' or 'columns'");
  DataFrame result = frame::frame_clone(frame);
  if (map.is_valid()) {
    const int ax = parse_axis(shp_absent(axis) ? nb::handle() : axis, "DataFrame").value_or(0);
    if (ax == 0) {
      const auto old = shp_row_level_names(frame);
      result = shp_with_row_level_names(frame, map.is_none() ? std::vector<std::optional<LabelName>>(old.size())
                                                         : shp_renamed_levels(old, map));
    } else {
      const auto old = shp_column_level_names(frame);
      result = shp_with_column_level_names(frame, map.is_none() ? std::vector<std::optional<LabelName>>(old.size())
                                                            : shp_renamed_levels(old, map));
    }
  } else {
    if (!shp_absent(index)) result = shp_with_row_level_names(result, shp_renamed_levels(shp_row_level_names(result), index));
    if (!shp_absent(columns)) result = shp_with_column_level_names(result, shp_renamed_levels(shp_column_level_names(result), columns));
  }
  if (inplace) {
    frame = std::move(result);
    return std::nullopt;
  }
  return result;
}

}  // namespace qv::py
