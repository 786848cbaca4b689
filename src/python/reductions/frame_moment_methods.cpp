// DataFrame std, var, sem, skew, kurt and kurtosis.
#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/moment_reductions.h"

namespace qv::py {

namespace {
namespace frame_moment_methods_local {

enum : std::size_t { kAxis = 0, kSkipna = 1 };

bool skipna_of(const BoundArgs& a) { return arg_flag(a, kSkipna, "skipna", true); }
nb::handle axis_of(const BoundArgs& a) { return a.given(kAxis) ? a[kAxis] : nb::handle(); }

// axis, skipna, ddof, numeric_only: ddof None means its default.
struct DdofArgs {
  std::optional<std::uint64_t> ddof;
  bool numeric_only = false;
};
DdofArgs ddof_args(const BoundArgs& a) {
  DdofArgs out;
  if (a.given(2)) out.ddof = arg_opt_count(a[2], "ddof");
  out.numeric_only = arg_flag(a, 3, "numeric_only", false);
  return out;
}

nb::object std_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("std", {pos("axis"), pos("skipna"), pos("ddof"), pos("numeric_only")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = skipna_of(a);
  const DdofArgs d = ddof_args(a);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_series_object(reduce_frame_std(ref->value, axis_of(a), skipna, d.ddof, d.numeric_only, a.extra_kwargs));
}

nb::object var_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("var", {pos("axis"), pos("skipna"), pos("ddof"), pos("numeric_only")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = skipna_of(a);
  const DdofArgs d = ddof_args(a);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_series_object(reduce_frame_var(ref->value, axis_of(a), skipna, d.ddof, d.numeric_only, a.extra_kwargs));
}

nb::object sem_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("sem", {pos("axis"), pos("skipna"), pos("ddof"), pos("numeric_only")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = skipna_of(a);
  const DdofArgs d = ddof_args(a);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_series_object(reduce_frame_sem(ref->value, axis_of(a), skipna, d.ddof, d.numeric_only));
}

// skew, kurt and kurtosis: kurtosis names itself kurt in every message.
template <bool kSkew>
nb::object skew_kurt_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(kSkew ? "skew" : "kurt", {pos("axis"), pos("skipna"), pos("numeric_only")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = skipna_of(a);
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  if constexpr (kSkew) {
    return reduce_frame_skew(ref->value, axis_of(a), skipna, numeric_only);
  } else {
    return reduce_frame_kurt(ref->value, axis_of(a), skipna, numeric_only);
  }
}

}  // namespace frame_moment_methods_local
}  // namespace

void define_frame_moments(FrameClass& cls) {
  using namespace frame_moment_methods_local;
  cls.def("std", &std_method, nb::sig("def std(self, axis=..., skipna=True, ddof=1, numeric_only=False, **kwargs)"));
  cls.def("var", &var_method, nb::sig("def var(self, axis=..., skipna=True, ddof=1, numeric_only=False, **kwargs)"));
  cls.def("sem", &sem_method, nb::sig("def sem(self, axis=..., skipna=True, ddof=1, numeric_only=False)"));
  cls.def("skew", &skew_kurt_method<true>, nb::sig("def skew(self, axis=..., skipna=True, numeric_only=False)"));
  cls.def("kurt", &skew_kurt_method<false>, nb::sig("def kurt(self, axis=..., skipna=True, numeric_only=False)"));
  cls.def("kurtosis", &skew_kurt_method<false>,
          nb::sig("def kurtosis(self, axis=..., skipna=True, numeric_only=False)"));
}

}  // namespace qv::py
