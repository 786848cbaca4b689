// DataFrame method bodies for ordering rows, repeated rows and reshaping the
// labels: each parses its arguments, borrows the frame and hands the work on.
#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/missing/valid_index.h"
#include "frame/select/frame_affix.h"
#include "frame/select/frame_duplicates.h"
#include "frame/sort/frame_sort.h"
#include "index/multi_edit.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_method_bodies.h"
#include "python/index/keep_arg.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/selection/frame_selection.h"

namespace qv::py {

using frame::DataFrame;

namespace {
namespace frame_method_bodies_local {

PyDataFrame& mb_self_value(nb::handle self) {
  PyDataFrame* v = downcast<PyDataFrame>(self);
  if (v == nullptr) raise_class_mismatch(self, ClassId::DataFrame);
  return *v;
}

nb::handle mb_opt(const BoundArgs& a, std::size_t i) { return a.present(i) ? a[i] : nb::handle(); }

nb::object mb_in_place_result(InPlaceResult result) {
  if (!result) return nb::none();
  return new_dataframe_object(std::move(*result));
}

// ---- sorting, duplicates, counting ----

nb::object nsmallest(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("nsmallest", {pos_required("n"), pos_required("columns"), pos("keep")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::uint64_t n = arg_count(a[0], "n");
  const std::string keep(a.given(2) ? arg_str(a[2], "keep") : std::string_view("first"));
  SharedRef<PyDataFrame> ref = borrow_shared(mb_self_value(self));
  const DataFrame& frame = ref->value;
  std::vector<std::string> names;
  if (auto resolved = frame_key_column_names(frame, a[1])) {
    names = std::move(*resolved);
  } else {
    names = extract_column_names(a[1]);
  }
  if (names.empty()) raise_value_error("columns cannot be empty");
  check_columns_method_dtype(frame, names, "nsmallest");
  try {
    DataFrame out = names.size() == 1 ? (keep == "first" ? frame::frame_nsmallest_first(frame, n, names[0])
                                                         : frame::frame_nsmallest_keep(frame, n, names[0], keep))
                                      : frame::frame_nsmallest_columns(frame, n, names);
    return new_dataframe_object(std::move(out));
  } catch (const qv::Error& e) {
    raise_value_error(frame::frame_error_display(e));
  }
}

nb::object sort_index(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("sort_index", {pos("axis"), pos("level"), pos("ascending"), pos("inplace"), pos("kind"),
                                            pos("na_position"), pos("sort_remaining"), pos("ignore_index"),
                                            pos("key")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool inplace = a.given(3) ? arg_bool(a[3], "inplace") : false;
  const std::optional<std::string_view> kind = a.given(4) ? arg_opt_str(a[4], "kind") : std::nullopt;
  const std::string na(a.given(5) ? arg_str(a[5], "na_position") : std::string_view("last"));
  const bool sort_remaining = a.given(6) ? arg_bool(a[6], "sort_remaining") : true;
  const bool ignore_index = a.given(7) ? arg_bool(a[7], "ignore_index") : false;
  ExclusiveRef<PyDataFrame> ref = borrow_exclusive(mb_self_value(self));
  return mb_in_place_result(py_frame_sort_index(ref->value, mb_opt(a, 0), mb_opt(a, 1), mb_opt(a, 2), inplace, kind, na,
                                             sort_remaining, ignore_index, mb_opt(a, 8)));
}

nb::object sort_values(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("sort_values", {pos_required("by"), pos("axis"), pos("ascending"), pos("inplace"),
                                             pos("kind"), pos("na_position"), pos("ignore_index"), pos("key")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool inplace = a.given(3) ? arg_bool(a[3], "inplace") : false;
  const std::optional<std::string_view> kind = a.given(4) ? arg_opt_str(a[4], "kind") : std::nullopt;
  const std::string na(a.given(5) ? arg_str(a[5], "na_position") : std::string_view("last"));
  const bool ignore_index = a.given(6) ? arg_bool(a[6], "ignore_index") : false;
  ExclusiveRef<PyDataFrame> ref = borrow_exclusive(mb_self_value(self));
  return mb_in_place_result(py_frame_sort_values(ref->value, a[0], mb_opt(a, 1), mb_opt(a, 2), inplace, kind, na,
                                              ignore_index, mb_opt(a, 7)));
}

nb::object duplicated(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("duplicated", {pos("subset"), pos("keep")});
  BoundArgs a = sig.bind(args, kwargs);
  SharedRef<PyDataFrame> ref = borrow_shared(mb_self_value(self));
  const index::DuplicateKeep keep = parse_keep(mb_opt(a, 1));
  const std::optional<std::vector<std::string>> names = subset_column_names(ref->value, mb_opt(a, 0));
  try {
    return new_series_object(frame::frame_duplicated(ref->value, names, keep));
  } catch (const qv::Error& e) {
    raise_value_error(frame::frame_error_display(e));
  }
}

nb::object drop_duplicates(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("drop_duplicates", {pos("subset"), pos("keep"), pos("inplace"), pos("ignore_index")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool inplace = a.given(2) ? arg_bool(a[2], "inplace") : false;
  const bool ignore_index = a.given(3) ? arg_bool(a[3], "ignore_index") : false;
  ExclusiveRef<PyDataFrame> ref = borrow_exclusive(mb_self_value(self));
  return mb_in_place_result(py_frame_drop_duplicates(ref->value, mb_opt(a, 0), mb_opt(a, 1), inplace, ignore_index));
}

template <bool First>
nb::object valid_index(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(First ? "first_valid_index" : "last_valid_index", {});
  sig.bind(args, kwargs);
  SharedRef<PyDataFrame> ref = borrow_shared(mb_self_value(self));
  const auto label = First ? frame::frame_first_valid_index(ref->value) : frame::frame_last_valid_index(ref->value);
  if (!label) return nb::none();
  return index_label_to_py(*label, ref->value.index);
}

// ---- index shaping ----

nb::object set_index(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("set_index", {pos_required("keys"), pos("drop"), pos("append"), pos("inplace"),
                                           pos("verify_integrity")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool drop = a.given(1) ? arg_bool(a[1], "drop") : true;
  const bool append = a.given(2) ? arg_bool(a[2], "append") : false;
  const bool inplace = a.given(3) ? arg_bool(a[3], "inplace") : false;
  const bool verify = a.given(4) ? arg_bool(a[4], "verify_integrity") : false;
  ExclusiveRef<PyDataFrame> ref = borrow_exclusive(mb_self_value(self));
  return mb_in_place_result(py_frame_set_index(ref->value, a[0], drop, append, inplace, verify));
}

nb::object reset_index(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("reset_index", {pos("level"), pos("drop"), pos("inplace"), pos("col_level"),
                                             pos("col_fill"), pos("allow_duplicates"), pos("names")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool drop = a.given(1) ? arg_bool(a[1], "drop") : false;
  const bool inplace = a.given(2) ? arg_bool(a[2], "inplace") : false;
  const bool allow_duplicates = a.given(5) ? arg_bool(a[5], "allow_duplicates") : false;
  ExclusiveRef<PyDataFrame> ref = borrow_exclusive(mb_self_value(self));
  return mb_in_place_result(py_frame_reset_index(ref->value, mb_opt(a, 0), drop, inplace, mb_opt(a, 3), a[4],
                                              allow_duplicates, mb_opt(a, 6)));
}

nb::object rename_axis(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("rename_axis", {kw_only("mapper"), kw_only("index"), kw_only("columns"),
                                             kw_only("axis"), kw_only("copy"), kw_only("inplace")},
                             /*var_args=*/true);
  BoundArgs a = sig.bind(args, kwargs);
  if (a.given(4)) arg_opt_bool(a[4], "copy");
  const bool inplace = a.given(5) ? arg_bool(a[5], "inplace") : false;
  ExclusiveRef<PyDataFrame> ref = borrow_exclusive(mb_self_value(self));
  nb::object positional = a.extra_args.is_valid() ? a.extra_args : nb::object(nb::tuple());
  return mb_in_place_result(
      py_frame_rename_axis(ref->value, positional, mb_opt(a, 0), mb_opt(a, 1), mb_opt(a, 2), mb_opt(a, 3), inplace));
}

// The axis' MultiIndex, or the refusal naming the operation.
index::MultiIndex mb_axis_multiindex(const DataFrame& frame, int axis, const char* refusal) {
  if (axis == 0) {
    if (const index::MultiIndex* mi = frame::frame_row_multiindex(frame)) return index::multiindex_clone(*mi);
  } else if (frame.column_multiindex) {
    return index::multiindex_clone(*frame.column_multiindex);
  }
  raise_type_error(refusal);
}

DataFrame mb_install_levels(const DataFrame& frame, int axis, index::MultiIndex mi) {
  if (axis == 0) return replace_frame_index(frame, joined_label_index(std::move(mi)));
  return frame_with_column_multiindex(frame, std::move(mi));
}

nb::object swaplevel(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("swaplevel", {pos("i"), pos("j"), pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  SharedRef<PyDataFrame> ref = borrow_shared(mb_self_value(self));
  const int axis = parse_axis(mb_opt(a, 2), "DataFrame").value_or(0);
  index::MultiIndex mi = mb_axis_multiindex(ref->value, axis, "Can only swap levels on a hierarchical axis.");
  index::MultiIndex swapped = swaplevel_index(mi, mb_opt(a, 0), mb_opt(a, 1));
  return new_dataframe_object(mb_install_levels(ref->value, axis, std::move(swapped)));
}

nb::object reorder_levels(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("reorder_levels", {pos_required("order"), pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  SharedRef<PyDataFrame> ref = borrow_shared(mb_self_value(self));
  const int axis = parse_axis(mb_opt(a, 1), "DataFrame").value_or(0);
  index::MultiIndex mi = mb_axis_multiindex(ref->value, axis, "Can only reorder levels on a hierarchical axis.");
  std::vector<std::uint64_t> order;
  for (nb::handle item : nb::iter(a[0])) order.push_back(resolve_level(item, mi));
  index::MultiIndex reordered = [&] {
    try {
      return index::multiindex_reorder_levels(mi, order);
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }();
  return new_dataframe_object(mb_install_levels(ref->value, axis, std::move(reordered)));
}

// add_prefix / add_suffix: the axis defaults to the columns; ints and texts only.
std::int64_t mb_affix_axis(nb::handle axis) {
  if (!axis.is_valid() || axis.is_none()) return 1;
  if (PyLong_Check(axis.ptr())) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(axis.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    if (overflow == 0 && (v == 0 || v == 1)) return v;
    raise_value_error(fmt::format("No axis named {} for object type DataFrame", py_str_text(axis)));
  }
  if (PyUnicode_Check(axis.ptr())) {
    const std::string t = py_str_text(axis);
    if (t == "index" || t == "rows") return 0;
    if (t == "columns") return 1;
    raise_value_error(fmt::format("No axis named {} for object type DataFrame", t));
  }
  raise_value_error("axis must be 0, 1, 'index', or 'columns'");
}

template <bool Prefix>
nb::object add_affix(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(Prefix ? "add_prefix" : "add_suffix", {pos_required(Prefix ? "prefix" : "suffix"), pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string text(arg_str(a[0], Prefix ? "prefix" : "suffix"));
  SharedRef<PyDataFrame> ref = borrow_shared(mb_self_value(self));
  const std::int64_t axis = mb_affix_axis(mb_opt(a, 1));
  try {
    return new_dataframe_object(Prefix ? frame::frame_add_prefix(ref->value, text, axis)
                                       : frame::frame_add_suffix(ref->value, text, axis));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace frame_method_bodies_local
}  // namespace

void define_frame_method_bodies(FrameClass& cls) {
  cls.def("nsmallest", &frame_method_bodies_local::nsmallest,
          "Return the first n rows ordered by columns in ascending order.");
  cls.def("sort_index", &frame_method_bodies_local::sort_index,
          "Sort DataFrame by index labels.\n\n"
          "sort_index(axis=0, level=None, ascending=True, inplace=False, kind='quicksort', "
          "na_position='last', sort_remaining=True, ignore_index=False, key=None)");
  cls.def("sort_values", &frame_method_bodies_local::sort_values, "Sort DataFrame by one or more columns.");
  cls.def("duplicated", &frame_method_bodies_local::duplicated, "Return boolean Series denoting duplicate rows.");
  cls.def("drop_duplicates", &frame_method_bodies_local::drop_duplicates, "Drop duplicate rows.");
  cls.def("first_valid_index", &frame_method_bodies_local::valid_index<true>,
          "The label of the first row holding a value, or None.");
  cls.def("last_valid_index", &frame_method_bodies_local::valid_index<false>,
          "The label of the last row holding a value, or None.");
  cls.def("set_index", &frame_method_bodies_local::set_index,
          "Set the row index from columns or arrays; append=True puts the old index's levels before "
          "the keys in a MultiIndex.");
  cls.def("reset_index", &frame_method_bodies_local::reset_index,
          "Reset the index to a default integer range, returning a new DataFrame.\n\n"
          "allow_duplicates lets an index column repeat a column's label; col_level and col_fill "
          "label the new columns of MultiIndex columns.");
  cls.def("rename_axis", &frame_method_bodies_local::rename_axis,
          "Name the row axis with `mapper` (the column axis with axis=1); index= and columns= name "
          "the axes; inplace=True renames this frame and returns None.");
  cls.def("swaplevel", &frame_method_bodies_local::swaplevel,
          "Swap levels i and j (positions or names) of the row MultiIndex, or with axis=1 of the "
          "column MultiIndex; None means the defaults -2 and -1. A flat axis is a TypeError.");
  cls.def("reorder_levels", &frame_method_bodies_local::reorder_levels,
          "Put the row (or, axis=1, column) MultiIndex levels in `order`, positions or names.");
  cls.def("add_prefix", &frame_method_bodies_local::add_affix<true>,
          "Prefix the column labels (or, axis=0, the row labels) with a text.");
  cls.def("add_suffix", &frame_method_bodies_local::add_affix<false>,
          "Suffix the column labels (or, axis=0, the row labels) with a text.");
  define_frame_time_axis(cls);
  define_frame_transform(cls);
  define_frame_groupby(cls);
}

}  // namespace qv::py
