// Series reductions: sum … kurtosis, count, nunique.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "frame/reductions/series_stats.h"
#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/objects.h"
#include "python/reductions/result_to_py.h"
#include "python/reductions/series_reduce_support.h"
#include "python/reductions/series_reductions.h"

namespace qv::py {

namespace {
namespace series_reduce_methods_local {

// A count that must fit 64 unsigned bits: OverflowError for a negative or too large int,
// TypeError for anything that is no integer.
std::optional<std::uint64_t> arg_opt_u64(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (!a.present(i)) return std::nullopt;
  return arg_count(a[i], name);
}

nb::handle axis_of(const BoundArgs& a) { return a.given(0) ? a[0] : nb::handle(); }

// sum / prod / product: (axis, skipna, numeric_only, min_count, **kwargs).
const Signature& counted_signature(std::string_view name) {
  static const Signature sum_sig("sum", {pos("axis"), pos("skipna"), pos("numeric_only"), pos("min_count")}, false, true);
  static const Signature prod_sig("prod", {pos("axis"), pos("skipna"), pos("numeric_only"), pos("min_count")}, false,
                                  true);
  return name == "sum" ? sum_sig : prod_sig;
}

nb::object sum_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  const BoundArgs a = counted_signature("sum").bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  const std::uint64_t min_count = a.given(3) ? arg_count(a[3], "min_count") : 0;
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return reduce_series_sum(ref->value, axis_of(a), skipna, numeric_only, min_count, a.extra_kwargs);
}

nb::object prod_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  const BoundArgs a = counted_signature("prod").bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  const std::optional<std::uint64_t> min_count = arg_opt_u64(a, 3, "min_count");
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return reduce_series_prod(ref->value, axis_of(a), skipna, numeric_only, min_count, a.extra_kwargs);
}

// mean / median / min / max: (axis, skipna, numeric_only, **kwargs).
using PlainReduce = nb::object (*)(const frame::Series&, nb::handle, bool, bool, nb::handle);

constexpr char kMean[] = "mean";
constexpr char kMedian[] = "median";
constexpr char kMin[] = "min";
constexpr char kMax[] = "max";

template <PlainReduce kReduce, const char* kName>
nb::object plain_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(kName, {pos("axis"), pos("skipna"), pos("numeric_only")}, false, true);
  const BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return kReduce(ref->value, axis_of(a), skipna, numeric_only, a.extra_kwargs);
}

// std / var: (axis, skipna, ddof, numeric_only, **kwargs).
template <bool kStd>
nb::object spread_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(kStd ? "std" : "var", {pos("axis"), pos("skipna"), pos("ddof"), pos("numeric_only")},
                             false, true);
  const BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  const std::optional<std::uint64_t> ddof = arg_opt_u64(a, 2, "ddof");
  const bool numeric_only = arg_flag(a, 3, "numeric_only", false);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return kStd ? reduce_series_std(ref->value, axis_of(a), skipna, ddof, numeric_only, a.extra_kwargs)
              : reduce_series_var(ref->value, axis_of(a), skipna, ddof, numeric_only, a.extra_kwargs);
}

nb::object sem_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("sem", {pos("axis"), pos("skipna"), pos("ddof"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  const std::optional<std::uint64_t> ddof = arg_opt_u64(a, 2, "ddof");
  const bool numeric_only = arg_flag(a, 3, "numeric_only", false);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return reduce_series_sem(ref->value, axis_of(a), skipna, ddof, numeric_only);
}

// skew / kurt and their aliases: (axis, skipna, numeric_only), no extra keywords.
template <bool kSkew>
nb::object shape_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(kSkew ? "skew" : "kurt", {pos("axis"), pos("skipna"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return kSkew ? reduce_series_skew(ref->value, axis_of(a), skipna, numeric_only)
               : reduce_series_kurt(ref->value, axis_of(a), skipna, numeric_only);
}

nb::object count_method(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const std::uint64_t n = series_present_count(ref->value);
  const auto clamped = static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
  return numpy_scalar_of_code(types::Scalar::int64(clamped), kPlainStorageCode);
}

nb::object nunique_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("nunique", {pos("dropna")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool dropna = arg_flag(a, 0, "dropna", true);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return nb::int_(frame::series_nunique(ref->value, dropna));
}

}  // namespace series_reduce_methods_local
}  // namespace

void define_series_reductions(SeriesClass& cls) {
  namespace m = series_reduce_methods_local;
  cls.def("sum", &m::sum_method, nb::sig("def sum(self, axis=None, skipna=True, numeric_only=False, min_count=0, **kwargs)"),
          "Return the sum of the values. With fewer than min_count valid values the result is NaN.");
  cls.def("prod", &m::prod_method,
          nb::sig("def prod(self, axis=None, skipna=True, numeric_only=False, min_count=0, **kwargs)"),
          "Return the product of the values.");
  cls.def("product", &m::prod_method,
          nb::sig("def product(self, axis=None, skipna=True, numeric_only=False, min_count=0, **kwargs)"));
  cls.def("mean", &m::plain_method<&reduce_series_mean, m::kMean>,
          nb::sig("def mean(self, axis=None, skipna=True, numeric_only=False, **kwargs)"), "Return the mean of the Series.");
  cls.def("median", &m::plain_method<&reduce_series_median, m::kMedian>,
          nb::sig("def median(self, axis=None, skipna=True, numeric_only=False, **kwargs)"), "Return the median value.");
  cls.def("min", &m::plain_method<&reduce_series_min, m::kMin>,
          nb::sig("def min(self, axis=None, skipna=True, numeric_only=False, **kwargs)"), "Return the minimum value.");
  cls.def("max", &m::plain_method<&reduce_series_max, m::kMax>,
          nb::sig("def max(self, axis=None, skipna=True, numeric_only=False, **kwargs)"), "Return the maximum value.");
  cls.def("std", &m::spread_method<true>,
          nb::sig("def std(self, axis=None, skipna=True, ddof=1, numeric_only=False, **kwargs)"),
          "Return the standard deviation.");
  cls.def("var", &m::spread_method<false>,
          nb::sig("def var(self, axis=None, skipna=True, ddof=1, numeric_only=False, **kwargs)"),
          "Return the (sample) variance.");
  cls.def("sem", &m::sem_method, nb::sig("def sem(self, axis=None, skipna=True, ddof=1, numeric_only=False)"));
  cls.def("skew", &m::shape_method<true>, nb::sig("def skew(self, axis=None, skipna=True, numeric_only=False)"),
          "Return the sample skewness.");
  cls.def("kurt", &m::shape_method<false>, nb::sig("def kurt(self, axis=None, skipna=True, numeric_only=False)"),
          "Return the sample (excess) kurtosis.");
  cls.def("kurtosis", &m::shape_method<false>,
          nb::sig("def kurtosis(self, axis=None, skipna=True, numeric_only=False)"));
  cls.def("count", &m::count_method, nb::sig("def count(self)"),
          "Return the number of non-missing values, as a numpy.int64.");
  cls.def("nunique", &m::nunique_method, nb::sig("def nunique(self, dropna=True)"),
          "Return the number of distinct non-missing values.");
}

}  // namespace qv::py
