// DataFrame.join: on the index, on a caller column against the other's index, on one level
// of a row MultiIndex, or with a list of tables; and the rows-only DataFrame.reindex the list
// route relies on.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/set_columns.h"
#include "frame/select/column_edit.h"
#include "frame/select/frame_rename.h"
#include "frame/select/reindex_rows.h"
#include "frame/select/take_rows.h"
#include "index/index_edit.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/convert/private_names.h"
#include "python/convert/to_column.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/indexing/label_lists.h"
#include "python/indexing/row_label_keys.h"
#include "python/merge/merge_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

using frame::DataFrame;
using types::IndexLabel;

namespace {
namespace frame_join_local {

// A copy of the engine table of a DataFrame object; TypeError for anything else.
DataFrame dataframe_from_pyobject(nb::handle obj) {
  PyDataFrame* v = downcast<PyDataFrame>(obj);
  if (v == nullptr) raise_type_error("join expects DataFrame or Series");
  SharedRef<PyDataFrame> ref = borrow_shared(*v);
  return frame::frame_clone(ref->value);
}

// The frame with its row index named `name`.
DataFrame frame_set_row_index_name(DataFrame frame, std::optional<index::LabelName> name) {
  frame.index.set_name(std::move(name));
  return frame;
}

// The rows at `positions`, the row MultiIndex's rows with them.
DataFrame index_levels_subset(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  return with_engine_errors([&] { return frame::frame_take_rows(frame, positions); });
}

// A one-column table of a Series: its row index, its values named by the name's text.
DataFrame fj_series_table(const PySeries& series) {
  const frame::Series& s = series.value;
  std::vector<std::pair<std::string, frame::Column>> pairs;
  pairs.emplace_back(s.name.text, s.values);
  return with_engine_errors([&] {
    frame::OptMultiIndex row_mi;
    if (s.index.row_multiindex()) row_mi = *s.index.row_multiindex();
    return frame::frame_from_store(s.index, std::move(row_mi), frame::column_store_from_pairs(std::move(pairs)),
                                   {s.name.text}, std::nullopt);
  });
}

DataFrame fj_other_table(nb::handle other) {
  if (downcast<PyDataFrame>(other) != nullptr) return dataframe_from_pyobject(other);
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s);
    return fj_series_table(*ref);
  }
  raise_type_error("join expects DataFrame or Series");
}

bool fj_has_column(const DataFrame& frame, std::string_view name) { return frame::frame_column(frame, name) != nullptr; }

struct JoinArgs {
  std::string how;
  std::string lsuffix;
  std::string rsuffix;
  bool sort = false;
  std::optional<std::string> validate;
};

MergeArgs fj_merge_args(const JoinArgs& j, nb::handle suffixes) {
  MergeArgs m;
  m.how = j.how;
  m.sort = j.sort;
  m.suffixes = suffixes;
  if (j.validate) m.validate = *j.validate;
  return m;
}

// bool(obj.index.is_unique), which must be a real bool.
bool fj_index_is_unique(nb::handle obj) {
  nb::object flag = nb::object(nb::object(obj.attr("index")).attr("is_unique"));
  if (!PyBool_Check(flag.ptr())) {
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyBool'", Py_TYPE(flag.ptr())->tp_name));
  }
  return flag.ptr() == Py_True;
}

DataFrame fj_list_route(const DataFrame& caller, nb::handle others, bool on_given, const JoinArgs& j) {
  if (on_given) raise_value_error("Joining multiple DataFrames only supported for joining on index");
  if (!j.lsuffix.empty() || !j.rsuffix.empty()) {
    raise_value_error("Suffixes not supported when joining multiple DataFrames");
  }
  nb::module_ module = nb::module_::import_("quorvin");
  nb::object first = new_dataframe_object(frame::frame_clone(caller));
  nb::list objects;
  objects.append(first);
  for (nb::handle item : others) objects.append(item);
  bool all_unique = true;
  for (nb::handle obj : objects) all_unique = fj_index_is_unique(obj) && all_unique;
  nb::object result;
  if (all_unique) {
    nb::dict kw;
    kw["axis"] = 1;
    kw["join"] = j.how == "left" ? std::string("outer") : j.how;
    kw["verify_integrity"] = true;
    kw["sort"] = j.sort;
    result = py_call_method(module, "concat", nb::make_tuple(objects), kw);
    if (j.how == "left") result = py_call_method(result, "reindex", nb::make_tuple(first.attr("index")), nb::handle());
  } else {
    result = first;
    const std::size_t n = nb::len(objects);
    for (std::size_t i = 1; i < n; ++i) {
      nb::dict kw;
      kw["how"] = j.how;
      kw["left_index"] = true;
      kw["right_index"] = true;
      kw["validate"] = j.validate ? nb::object(nb::str(j.validate->c_str())) : nb::none();
      result = py_call_method(module, "merge", nb::make_tuple(result, objects[i]), kw);
    }
  }
  if (downcast<PyDataFrame>(result) == nullptr) raise_type_error("join expects DataFrame or Series");
  return dataframe_from_pyobject(result);
}

DataFrame fj_on_route(const DataFrame& caller, const DataFrame& other, const std::vector<std::string>& keys,
                      const JoinArgs& j, nb::handle suffixes) {
  if (keys.size() != 1) raise_not_supported("DataFrame.join(on=[several columns]) against a MultiIndex");
  if (j.how != "left" && j.how != "inner") raise_not_supported(fmt::format("DataFrame.join(on=..., how='{}')", j.how));
  const std::string other_key = untaken_column_name_in_both(other, caller, "__qv_join_other_index__");
  std::vector<types::Scalar> other_labels;
  for (const IndexLabel& l : index::index_values_slice(other.index)) other_labels.push_back(label_to_scalar(l));
  DataFrame right = [&] {
    frame::Column column = [&] {
      try {
        return columnar::column_from_scalars(std::move(other_labels));
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }();
    return with_engine_errors([&] { return frame::frame_set_column(other, other_key, std::move(column)); });
  }();
  const std::uint64_t n = index::index_len(caller.index);
  const std::string row_key = untaken_column_name_in_both(caller, right, "__qv_join_caller_row__");
  std::vector<std::int64_t> rows(n);
  for (std::uint64_t i = 0; i < n; ++i) rows[i] = static_cast<std::int64_t>(i);
  DataFrame left = with_engine_errors(
      [&] { return frame::frame_set_column(caller, row_key, columnar::column_from_i64_values(std::move(rows))); });

  MergeArgs m = fj_merge_args(j, suffixes);
  nb::str left_on(keys[0].c_str());
  nb::str right_on(other_key.c_str());
  m.left_on = left_on;
  m.right_on = right_on;
  DataFrame merged = merge_impl(left, right, m);

  std::vector<std::uint64_t> positions;
  if (const frame::Column* column = frame::frame_column(merged, row_key)) {
    if (auto values = columnar::column_i64_slice(*column)) {
      positions.reserve(values->size());
      for (std::int64_t v : *values) {
        if (v >= 0 && static_cast<std::uint64_t>(v) < n) positions.push_back(static_cast<std::uint64_t>(v));
      }
    }
  }
  return with_engine_errors([&] {
    DataFrame out = frame::frame_without_column(frame::frame_without_column(merged, row_key), other_key);
    out.index = index::index_take(caller.index, positions);
    out.row_multiindex.reset();
    if (caller.row_multiindex) out.row_multiindex = index::multiindex_take(*caller.row_multiindex, positions);
    return frame_set_row_index_name(std::move(out), caller.index.name());
  });
}

DataFrame fj_level_route(const DataFrame& caller, const DataFrame& other, const JoinArgs& j) {
  const bool caller_is_level = caller.row_multiindex.has_value();
  const DataFrame& m = caller_is_level ? caller : other;
  const DataFrame& f = caller_is_level ? other : caller;
  const index::MultiIndex& mi = *m.row_multiindex;
  std::optional<std::size_t> level;
  if (f.index.name()) {
    for (std::size_t k = 0; k < mi.names.size(); ++k) {
      if (mi.names[k] && mi.names[k]->text == f.index.name()->text) {
        level = k;
        break;
      }
    }
  }
  if (!level) raise_value_error("cannot join with no overlapping index names");
  if (!index::index_is_unique(f.index)) raise_not_implemented("Index._join_level on non-unique index is not implemented");
  bool keep_unmatched = false;
  if (j.how == "left") {
    keep_unmatched = caller_is_level;
  } else if (j.how == "inner") {
    keep_unmatched = false;
  } else if (j.how == "right") {
    keep_unmatched = !caller_is_level;
  } else if (j.how == "outer") {
    keep_unmatched = true;
  } else {
    raise_value_error(fmt::format("do not recognize join method {}", j.how));
  }
  const LabelRefSet present = label_ref_set(index::index_values_slice(f.index));
  const index::LabelVec& level_labels = mi.levels[*level];
  std::vector<std::uint64_t> kept;
  std::vector<IndexLabel> kept_labels;
  for (std::uint64_t i = 0; i < level_labels.size(); ++i) {
    if (keep_unmatched || present.contains(&level_labels[i])) {
      kept.push_back(i);
      kept_labels.push_back(level_labels[i]);
    }
  }
  const DataFrame m_rows = index_levels_subset(m, kept);
  const DataFrame f_rows = with_engine_errors([&] { return frame::reindex::frame_reindex_labels(f, std::move(kept_labels)); });
  const std::string& m_suffix = caller_is_level ? j.lsuffix : j.rsuffix;
  const std::string& f_suffix = caller_is_level ? j.rsuffix : j.lsuffix;
  return with_engine_errors([&] {
    DataFrame out = m_rows;
    if (!m_suffix.empty()) {
      std::vector<frame::ColumnRename> renames;
      for (std::string_view name : frame::frame_column_names(m_rows)) {
        if (fj_has_column(f_rows, name)) renames.emplace_back(std::string(name), std::string(name) + m_suffix);
      }
      if (!renames.empty()) out = frame::frame_rename_columns(out, renames);
    }
    const frame::NameList f_names = frame::frame_column_names_owned(f_rows);
    for (std::uint64_t i = 0; i < f_names.size(); ++i) {
      std::string name = f_names[i];
      if (fj_has_column(m_rows, name)) name += f_suffix;
      const frame::Column* column = frame::frame_column_at(f_rows, i);
      if (!caller_is_level) {
        out = frame::frame_insert_column(out, i, std::move(name), *column, false);
      } else {
        out = frame::frame_set_column(out, std::move(name), *column);
      }
    }
    return out;
  });
}

nb::object join(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("join", {pos_required("other"), pos("on"), pos("how"), pos("lsuffix"), pos("rsuffix"),
                                      pos("sort"), pos("validate")});
  BoundArgs a = sig.bind(args, kwargs);
  JoinArgs j;
  j.how = std::string(a.given(2) ? arg_str(a[2], "how") : std::string_view("left"));
  j.lsuffix = std::string(a.given(3) ? arg_str(a[3], "lsuffix") : std::string_view());
  j.rsuffix = std::string(a.given(4) ? arg_str(a[4], "rsuffix") : std::string_view());
  j.sort = arg_flag(a, 5, "sort", false);
  if (auto v = arg_opt_str(a.get_or(6, nb::none()), "validate")) j.validate = std::string(*v);
  const nb::handle other = a[0];
  const bool on_given = a.present(1);

  const DataFrame caller = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return frame::frame_clone(ref->value);
  }();
  if (PyList_Check(other.ptr()) || PyTuple_Check(other.ptr())) {
    return new_dataframe_object(fj_list_route(caller, other, on_given, j));
  }
  const DataFrame right = fj_other_table(other);
  std::vector<std::string> keys;
  if (on_given) keys = merge_key_names(caller, a[1]);

  std::vector<types::IndexLabel> overlap;
  for (std::string_view name : frame::frame_column_names(caller)) {
    if (fj_has_column(right, name)) overlap.push_back(types::IndexLabel::utf8(std::string(name)));
  }
  if (!overlap.empty() && j.lsuffix.empty() && j.rsuffix.empty()) {
    raise_value_error(
        fmt::format("columns overlap but no suffix specified: {}", key_index_text(overlap, std::nullopt)));
  }
  nb::tuple suffixes = nb::make_tuple(nb::str(j.lsuffix.c_str()), nb::str(j.rsuffix.c_str()));

  if (on_given) return new_dataframe_object(fj_on_route(caller, right, keys, j, suffixes));
  if (caller.row_multiindex.has_value() != right.row_multiindex.has_value()) {
    return new_dataframe_object(fj_level_route(caller, right, j));
  }
  MergeArgs m = fj_merge_args(j, suffixes);
  m.left_index = true;
  m.right_index = true;
  return new_dataframe_object(merge_impl(caller, right, m));
}

// Rows only: the frame over the given labels, absent labels giving missing values.
nb::object reindex(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.reindex",
                             {pos("labels"), kw_only("index"), kw_only("columns"), kw_only("axis"), kw_only("method"),
                              kw_only("copy"), kw_only("level"), kw_only("fill_value"), kw_only("limit"),
                              kw_only("tolerance")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<int> axis = a.present(3) ? parse_axis(a[3], "DataFrame") : std::nullopt;
  arg_opt_bool(a.get_or(5, nb::none()), "copy");
  reject_unsupported_kwargs("DataFrame.reindex",
                            {{"columns", !a.present(2)}, {"axis", axis.value_or(0) == 0}, {"method", !a.present(4)},
                             {"level", !a.present(6)}, {"fill_value", !a.present(7)}, {"limit", !a.present(8)},
                             {"tolerance", !a.present(9)}});
  if (a.present(0) && a.present(1)) raise_type_error("Cannot specify both 'labels' and 'index'");
  const nb::handle target = a.present(0) ? a[0] : a.present(1) ? a[1] : nb::handle();
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  if (!target.is_valid()) return new_dataframe_object(frame::frame_clone(ref->value));
  if (PyIndex* idx = downcast<PyIndex>(target)) {
    SharedRef<PyIndex> labels = borrow_shared(*idx);
    return new_dataframe_object(with_engine_errors([&] { return frame::reindex::frame_reindex_rows(ref->value, labels->value); }));
  }
  std::vector<IndexLabel> labels = py_to_axis_index(target, 0);
  return new_dataframe_object(
      with_engine_errors([&] { return frame::reindex::frame_reindex_labels(ref->value, std::move(labels)); }));
}

}  // namespace frame_join_local
}  // namespace

void define_frame_join(FrameClass& cls) {
  using namespace frame_join_local;
  cls.def("join", &join,
          nb::sig("def join(self, other, on=None, how=\"left\", lsuffix=\"\", rsuffix=\"\", sort=False, validate=None)"),
          "The columns of another table (or of each table of a list) beside these, rows matched by index labels, "
          "by a column against the other's index (`on`), or by a level of a row MultiIndex.");
  cls.def("reindex", &reindex,
          nb::sig("def reindex(self, labels=None, *, index=None, columns=None, axis=None, method=None, copy=None, "
                  "level=None, fill_value=..., limit=None, tolerance=None)"),
          "The rows at the given labels in that order; labels the frame lacks give missing values.");
}

}  // namespace qv::py
