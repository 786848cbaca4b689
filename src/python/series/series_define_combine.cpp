// combine, combine_first, update and compare of Series.
#include <Python.h>

#include <fmt/format.h>

#include "frame/missing/update_values.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/combine_helpers.h"
#include "python/operators/compare_args.h"

namespace qv::py {

namespace {
namespace series_define_combine_local {

PySeries& self_value(nb::handle self) {
  PySeries* v = downcast<PySeries>(self);
  if (v == nullptr) raise_class_mismatch(self, ClassId::Series);
  return *v;
}

nb::object combine(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("combine", {pos_required("other"), pos_required("func"), pos("fill_value")});
  BoundArgs a = sig.bind(args, kwargs);
  // The Series stays borrowed while func runs: func cannot change it underneath.
  SharedRef<PySeries> ref = borrow_shared(self_value(self));
  return new_series_object(series_combine_py(ref->value, a[0], a[1], a.get_or(2, nb::none())));
}

nb::object combine_first(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("combine_first", {pos_required("other")});
  BoundArgs a = sig.bind(args, kwargs);
  PySeries& other = arg_object<PySeries>(a[0], "other", "Series");
  SharedRef<PySeries> left = borrow_shared(self_value(self));
  SharedRef<PySeries> right = borrow_shared(other);
  return new_series_object(with_engine_errors([&] { return frame::series_combine_first(left->value, right->value); }));
}

nb::object update(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("update", {pos_required("other")});
  BoundArgs a = sig.bind(args, kwargs);
  PySeries& other = arg_object<PySeries>(a[0], "other", "Series");
  PySeries& me = self_value(self);
  frame::Series updated = [&] {
    SharedRef<PySeries> left = borrow_shared(me);
    SharedRef<PySeries> right = borrow_shared(other);
    return with_engine_errors([&] { return frame::series_update(left->value, right->value); });
  }();
  // Exclusive only for the swap, once the new value is complete.
  ExclusiveRef<PySeries> out = borrow_exclusive(me);
  out->value = std::move(updated);
  return nb::none();
}

nb::object compare(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("compare", {pos_required("other"), pos("align_axis"), pos("keep_shape"),
                                         pos("keep_equal"), pos("result_names")});
  BoundArgs a = sig.bind(args, kwargs);
  PySeries& other = arg_object<PySeries>(a[0], "other", "Series");
  const bool keep_shape = a.given(2) ? arg_bool(a[2], "keep_shape") : false;
  const bool keep_equal = a.given(3) ? arg_bool(a[3], "keep_equal") : false;
  SharedRef<PySeries> left = borrow_shared(self_value(self));
  SharedRef<PySeries> right = borrow_shared(other);
  return series_compare_driver(left->value, right->value, a.get_or(1, nb::none()), keep_shape, keep_equal,
                               a.get_or(4, nb::none()));
}

}  // namespace series_define_combine_local
}  // namespace

void define_series_combine(SeriesClass& cls) {
  using namespace series_define_combine_local;
  cls.def("combine", &combine,
          "combine(other, func, fill_value=None)\n\nA new Series of func(a, b) for each pair of values: "
          "of the two Series aligned by label (fill_value where a side lacks one), or of this Series "
          "with a scalar.");
  cls.def("combine_first", &combine_first,
          "combine_first(other)\n\nThis Series' values where present, else other's, over the union of labels.");
  cls.def("update", &update,
          "update(other)\n\nReplaces values in place with other's present values at matching labels.");
  cls.def("compare", &compare,
          "compare(other, align_axis=None, keep_shape=False, keep_equal=False, result_names=None)\n\n"
          "The values that differ from other's: side by side as a DataFrame (align_axis 1, the "
          "default), or stacked as a Series (align_axis 0).");
}

}  // namespace qv::py
