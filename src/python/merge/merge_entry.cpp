// merge and DataFrame.merge: arguments into a MergeArgs record, operands into engine
// tables, and the pre-pass for an `on` that names row indexes.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/reshape/reshape_axes.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/merge/merge_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace merge_entry_local {

using frame::DataFrame;

DataFrame merge_operand_frame(nb::handle obj) {
  if (downcast<PyDataFrame>(obj)) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(obj);
    return frame::frame_clone(ref->value);
  }
  if (downcast<PySeries>(obj)) {
    if (obj.attr("name").is_none()) raise_value_error("Cannot merge a Series without a name");
    nb::object table = obj.attr("to_frame")();
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(table);
    return frame::frame_clone(ref->value);
  }
  nb::str type_repr = nb::repr(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr()))));
  raise_type_error(fmt::format("Can only merge Series or DataFrame objects, a {} was passed", type_repr.c_str()));
}

// The one name the table's flat, named row index answers to, with no column of that name.
bool index_named(const DataFrame& frame, std::string_view name) {
  if (frame::frame_row_multiindex(frame) != nullptr || frame::frame_column(frame, name) != nullptr) return false;
  return frame.index.name() && frame.index.name()->text == name;
}

DataFrame frame_with_on_index_as_column(const DataFrame& frame, nb::handle on) {
  for (const std::string& name : column_name_list(on).value_or(std::vector<std::string>{})) {
    if (!index_named(frame, name)) continue;
    try {
      return frame::frame_reset_index(frame, false, false);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return frame::frame_clone(frame);
}

DataFrame merge_on_index_names(const DataFrame& left, const DataFrame& right, const MergeArgs& args) {
  if (!args.on.is_valid() || args.on.is_none()) return merge_impl(left, right, args);
  if (PyUnicode_Check(args.on.ptr())) {
    const std::string on = column_name_list(args.on)->front();
    if (index_named(left, on) && index_named(right, on)) {
      MergeArgs by_index = args;
      by_index.on = nb::handle();
      by_index.left_on = nb::handle();
      by_index.right_on = nb::handle();
      by_index.left_index = true;
      by_index.right_index = true;
      return merge_impl(left, right, by_index);
    }
  }
  DataFrame l = frame_with_on_index_as_column(left, args.on);
  DataFrame r = frame_with_on_index_as_column(right, args.on);
  return merge_impl(l, r, args);
}

// The keywords after the operands, `first` being the position of `how`.
MergeArgs merge_args_from(const BoundArgs& a, std::size_t first) {
  MergeArgs m;
  if (a.given(first)) m.how = arg_str(a[first], "how");
  m.on = a[first + 1];
  m.left_on = a[first + 2];
  m.right_on = a[first + 3];
  m.left_index = arg_flag(a, first + 4, "left_index", false);
  m.right_index = arg_flag(a, first + 5, "right_index", false);
  m.sort = arg_flag(a, first + 6, "sort", false);
  m.suffixes = a[first + 7];
  // first + 8 is `copy`: taken and ignored.
  m.indicator = a[first + 9];
  if (a.given(first + 10)) m.validate = arg_opt_str(a[first + 10], "validate");
  return m;
}

}  // namespace merge_entry_local
}  // namespace

nb::object merge_function(nb::handle args, nb::handle kwargs) {
  using namespace merge_entry_local;
  static const Signature sig("merge", {pos_required("left"), pos_required("right"), pos("how"), pos("on"),
                                       pos("left_on"), pos("right_on"), pos("left_index"), pos("right_index"),
                                       pos("sort"), pos("suffixes"), pos("copy"), pos("indicator"),
                                       pos("validate")});
  BoundArgs a = sig.bind(args, kwargs);
  const MergeArgs m = merge_args_from(a, 2);
  DataFrame left = merge_operand_frame(a[0]);
  DataFrame right = merge_operand_frame(a[1]);
  return new_dataframe_object(merge_on_index_names(left, right, m));
}

nb::object frame_merge_method(nb::handle self, nb::handle args, nb::handle kwargs) {
  using namespace merge_entry_local;
  static const Signature sig("DataFrame.merge", {pos_required("right"), pos("how"), pos("on"), pos("left_on"),
                                                 pos("right_on"), pos("left_index"), pos("right_index"), pos("sort"),
                                                 pos("suffixes"), pos("copy"), pos("indicator"), pos("validate")});
  BoundArgs a = sig.bind(args, kwargs);
  const MergeArgs m = merge_args_from(a, 1);
  DataFrame left = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return frame::frame_clone(ref->value);
  }();
  DataFrame right = merge_operand_frame(a[0]);
  return new_dataframe_object(merge_on_index_names(left, right, m));
}

}  // namespace qv::py
