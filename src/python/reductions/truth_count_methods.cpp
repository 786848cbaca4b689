// all, any, arg-extremes, value_counts, count and nunique of Series and DataFrame.
#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/argext_search.h"
#include "python/reductions/count_nunique.h"
#include "python/reductions/truth_reduce.h"
#include "python/reductions/value_counts_build.h"

namespace qv::py {

namespace {
namespace truth_count_methods_local {

template <bool All>
nb::object series_truth(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(All ? "all" : "any", {pos("axis"), pos("bool_only"), pos("skipna")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  (void)arg_flag(a, 1, "bool_only", false);  // accepted and ignored
  const bool skipna = arg_flag(a, 2, "skipna", true);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return reduce_series_truth(ref->value, All, a[0], skipna, a.extra_kwargs);
}

template <bool All>
nb::object frame_truth(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(All ? "all" : "any", {pos("axis"), pos("bool_only"), pos("skipna")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  const bool bool_only = arg_flag(a, 1, "bool_only", false);
  const bool skipna = arg_flag(a, 2, "skipna", true);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return reduce_frame_truth(ref->value, All, a[0], bool_only, skipna, a.extra_kwargs);
}

template <bool Max>
nb::object series_arg(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(Max ? "argmax" : "argmin", {pos("axis"), pos("skipna")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return series_arg_extreme(ref->value, a[0], skipna, Max);
}

template <bool Max>
nb::object series_idx(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(Max ? "idxmax" : "idxmin", {pos("axis"), pos("skipna")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return series_label_extreme(ref->value, a[0], skipna, Max);
}

template <bool Max>
nb::object frame_idx(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(Max ? "idxmax" : "idxmin", {pos("axis"), pos("skipna"), pos("numeric_only")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return frame_label_extreme(ref->value, a[0], skipna, numeric_only, Max);
}

nb::object series_value_counts(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(
      "value_counts", {pos("normalize"), pos("sort"), pos("ascending"), pos("bins"), pos("dropna")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool normalize = arg_flag(a, 0, "normalize", false);
  const bool sort = arg_flag(a, 1, "sort", true);
  const bool ascending = arg_flag(a, 2, "ascending", false);
  const bool dropna = arg_flag(a, 4, "dropna", true);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return new_series_object(value_counts_series(ref->value, normalize, sort, ascending, a[3], dropna));
}

nb::object frame_value_counts(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(
      "value_counts", {pos("subset"), pos("normalize"), pos("sort"), pos("ascending"), pos("dropna")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool normalize = arg_flag(a, 1, "normalize", false);
  const bool sort = arg_flag(a, 2, "sort", true);
  const bool ascending = arg_flag(a, 3, "ascending", false);
  const bool dropna = arg_flag(a, 4, "dropna", true);
  return value_counts_frame(self, a[0], normalize, sort, ascending, dropna);
}

nb::object frame_count_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("count", {pos("axis"), pos("numeric_only")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool numeric_only = arg_flag(a, 1, "numeric_only", false);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return frame_count(ref->value, a[0], numeric_only);
}

nb::object frame_nunique_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("nunique", {pos("axis"), pos("dropna")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool dropna = arg_flag(a, 1, "dropna", true);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return frame_nunique_py(ref->value, a[0], dropna);
}

}  // namespace truth_count_methods_local
}  // namespace

using namespace truth_count_methods_local;

void define_series_truth_counts(SeriesClass& cls) {
  cls.def("all", &series_truth<true>, nb::sig("def all(self, axis=None, bool_only=False, skipna=True, **kwargs)"),
          "Whether every value is true, missing values skipped.");
  cls.def("any", &series_truth<false>, nb::sig("def any(self, axis=None, bool_only=False, skipna=True, **kwargs)"),
          "Whether some value is true, missing values skipped.");
  cls.def("argmax", &series_arg<true>, nb::sig("def argmax(self, axis=None, skipna=True)"),
          "The position of the first largest value.");
  cls.def("argmin", &series_arg<false>, nb::sig("def argmin(self, axis=None, skipna=True)"),
          "The position of the first smallest value.");
  cls.def("idxmax", &series_idx<true>, nb::sig("def idxmax(self, axis=None, skipna=True)"),
          "The index label of the first largest value.");
  cls.def("idxmin", &series_idx<false>, nb::sig("def idxmin(self, axis=None, skipna=True)"),
          "The index label of the first smallest value.");
  cls.def("value_counts", &series_value_counts,
          nb::sig("def value_counts(self, normalize=False, sort=True, ascending=False, bins=None, dropna=True)"),
          "How often each distinct value occurs (or each interval of `bins`), largest count first.");
}

void define_frame_truth_counts(FrameClass& cls) {
  cls.def("all", &frame_truth<true>, nb::sig("def all(self, axis=..., bool_only=False, skipna=True, **kwargs)"),
          "Whether every value of each column (or row) is true.");
  cls.def("any", &frame_truth<false>, nb::sig("def any(self, axis=..., bool_only=False, skipna=True, **kwargs)"),
          "Whether some value of each column (or row) is true.");
  cls.def("idxmax", &frame_idx<true>, nb::sig("def idxmax(self, axis=None, skipna=True, numeric_only=False)"),
          "The label of the first largest value of each column (or row).");
  cls.def("idxmin", &frame_idx<false>, nb::sig("def idxmin(self, axis=None, skipna=True, numeric_only=False)"),
          "The label of the first smallest value of each column (or row).");
  cls.def("value_counts", &frame_value_counts,
          nb::sig("def value_counts(self, subset=None, normalize=False, sort=True, ascending=False, dropna=True)"),
          "Count each distinct combination of values over `subset` (every column by default); the "
          "Series is named 'count' or 'proportion' and has a MultiIndex whenever the keys are "
          "list-like, even of one label.");
  cls.def("count", &frame_count_method, nb::sig("def count(self, axis=..., numeric_only=False)"),
          "The count of non-missing values per column or row; axis=None is a ValueError.");
  cls.def("nunique", &frame_nunique_method, nb::sig("def nunique(self, axis=..., dropna=True)"),
          "The number of distinct values per column or row; axis=None is a ValueError.");
}

}  // namespace qv::py
