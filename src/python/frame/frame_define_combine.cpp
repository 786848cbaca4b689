// combine, combine_first, update and compare of DataFrame.
#include <Python.h>

#include <fmt/format.h>

#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/combine_first_levels.h"
#include "python/operators/combine_helpers.h"
#include "python/operators/compare_args.h"
#include "python/operators/update_frame.h"

namespace qv::py {

namespace {
namespace frame_define_combine_local {

PyDataFrame& self_value(nb::handle self) {
  PyDataFrame* v = downcast<PyDataFrame>(self);
  if (v == nullptr) raise_class_mismatch(self, ClassId::DataFrame);
  return *v;
}

nb::object combine(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("combine",
                             {pos_required("other"), pos_required("func"), pos("fill_value"), pos("overwrite")});
  BoundArgs a = sig.bind(args, kwargs);
  PyDataFrame& other = arg_object<PyDataFrame>(a[0], "other", "DataFrame");
  const bool overwrite = a.given(3) ? arg_bool(a[3], "overwrite") : true;
  SharedRef<PyDataFrame> left = borrow_shared(self_value(self));
  SharedRef<PyDataFrame> right = borrow_shared(other);
  return new_dataframe_object(frame_combine_py(left->value, right->value, a[1], a.get_or(2, nb::none()), overwrite));
}

nb::object combine_first(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("combine_first", {pos_required("other")});
  BoundArgs a = sig.bind(args, kwargs);
  PyDataFrame& other = arg_object<PyDataFrame>(a[0], "other", "DataFrame");
  SharedRef<PyDataFrame> left = borrow_shared(self_value(self));
  SharedRef<PyDataFrame> right = borrow_shared(other);
  return new_dataframe_object(frame_combine_first_py(left->value, right->value));
}

nb::object update(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("update", {pos_required("other"), pos("join"), pos("overwrite"), pos("filter_func"),
                                        pos("errors")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view join = a.given(1) ? arg_str(a[1], "join") : std::string_view("left");
  const bool overwrite = a.given(2) ? arg_bool(a[2], "overwrite") : true;
  const std::string_view errors = a.given(4) ? arg_str(a[4], "errors") : std::string_view("ignore");
  PyDataFrame& me = self_value(self);
  frame::DataFrame updated = [&] {
    SharedRef<PyDataFrame> ref = borrow_shared(me);
    return frame_update_py(ref->value, a[0], join, overwrite, a.get_or(3, nb::none()), errors);
  }();
  // Exclusive only for the swap: self changes only once the whole result is built.
  ExclusiveRef<PyDataFrame> out = borrow_exclusive(me);
  out->value = std::move(updated);
  return nb::none();
}

nb::object compare(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("compare", {pos_required("other"), pos("align_axis"), pos("keep_shape"),
                                         pos("keep_equal"), pos("result_names")});
  BoundArgs a = sig.bind(args, kwargs);
  PyDataFrame& other = arg_object<PyDataFrame>(a[0], "other", "DataFrame");
  const bool keep_shape = a.given(2) ? arg_bool(a[2], "keep_shape") : false;
  const bool keep_equal = a.given(3) ? arg_bool(a[3], "keep_equal") : false;
  SharedRef<PyDataFrame> left = borrow_shared(self_value(self));
  SharedRef<PyDataFrame> right = borrow_shared(other);
  return new_dataframe_object(frame_compare_py(left->value, right->value, a.get_or(1, nb::none()),
                                               a.get_or(4, nb::none()), keep_shape, keep_equal));
}

}  // namespace frame_define_combine_local
}  // namespace

void define_frame_combine(FrameClass& cls) {
  using namespace frame_define_combine_local;
  cls.def("combine", &combine,
          "combine(other, func, fill_value=None, overwrite=True)\n\nfunc called with each pair of columns "
          "(as Series on the union of rows); its answers are the result's columns.");
  cls.def("combine_first", &combine_first,
          "Combine with `other`: this frame's values where present, else other's, over the union of "
          "rows and columns.");
  cls.def("update", &update,
          "update(other, join='left', overwrite=True, filter_func=None, errors='ignore')\n\nReplaces "
          "values in place with other's present values at matching row and column labels.");
  cls.def("compare", &compare,
          "compare(other, align_axis=None, keep_shape=False, keep_equal=False, result_names=None)\n\n"
          "The cells that differ from other's, the two sides side by side (align_axis 1) or stacked.");
}

}  // namespace qv::py
