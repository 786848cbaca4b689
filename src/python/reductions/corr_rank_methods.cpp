// Correlation, covariance, rank and mode of Series and DataFrame.
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "frame/groupby/group_pairwise.h"
#include "frame/reductions/corr_pearson.h"
#include "frame/reductions/corr_rank.h"
#include "frame/reductions/mode.h"
#include "frame/reductions/mode_series.h"
#include "frame/reductions/series_corr.h"
#include "index/index_build.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/reductions/result_to_py.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/corr_errors.h"
#include "python/reductions/corr_with.h"
#include "python/reductions/mode_restore.h"
#include "python/reductions/rank_options.h"

namespace qv::py {

namespace {
namespace corr_rank_methods_local {

nb::object float64_result(double value) {
  return numpy_scalar_of_code(types::Scalar::float64(value), kPlainStorageCode);
}

// Python's own truth test; an error of __bool__ propagates.
bool truth(nb::handle value) {
  const int r = PyObject_IsTrue(value.ptr());
  if (r < 0) throw nb::python_error();
  return r != 0;
}

// The argument when given and not None, else an invalid handle.
nb::handle present_or_none(const BoundArgs& a, std::size_t i) { return a.present(i) ? a[i] : nb::handle(); }

// A text argument: `fallback` when not given, none when None.
std::optional<std::string_view> text_or_marker(const BoundArgs& a, std::size_t i, std::string_view name,
                                               std::string_view fallback) {
  if (!a.given(i)) return fallback;
  return arg_opt_str(a[i], name);
}

SharedRef<PySeries> series_arg(nb::handle value) {
  (void)arg_object<PySeries>(value, "other", "Series");
  return extract_shared<PySeries>(value);
}

[[noreturn]] void raise_invalid_method(std::string_view method) {
  raise_value_error(std::string("Invalid method '") + std::string(method) +
                    "', expecting one of ('pearson', 'kendall', 'spearman')");
}

template <class F>
decltype(auto) with_corr_errors(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const qv::Error& e) {
    throw groupby_error_to_pyerr(e);
  }
}

// ---- Series ----

nb::object series_corr_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("corr", {pos_required("other"), pos("method"), pos("min_periods")});
  const BoundArgs a = sig.bind(args, kwargs);
  SharedRef<PySeries> other = series_arg(a[0]);
  const std::string_view method = a.present(1) ? arg_str(a[1], "method") : std::string_view("pearson");
  const std::optional<std::uint64_t> min_periods = a.given(2) ? arg_opt_count(a[2], "min_periods") : std::nullopt;
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const SeriesCorrFn fn = series_corr_function(method);
  if (min_periods && *min_periods >= 3) {
    if (fn == nullptr) raise_invalid_method(method);
    const auto pairs = with_engine_errors([&] { return frame::aligned_valid_pairs(ref->value, other->value); });
    if (pairs.size() < *min_periods) return nb::float_(std::numeric_limits<double>::quiet_NaN());
  }
  if (fn == nullptr) raise_invalid_method(method);
  return float64_result(with_engine_errors([&] { return fn(ref->value, other->value); }));
}

nb::object series_cov_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("cov", {pos_required("other"), pos("min_periods"), pos("ddof")});
  const BoundArgs a = sig.bind(args, kwargs);
  SharedRef<PySeries> other = series_arg(a[0]);
  const std::optional<std::uint64_t> min_periods = a.given(1) ? arg_opt_count(a[1], "min_periods") : std::nullopt;
  const std::uint64_t ddof = a.present(2) ? arg_count(a[2], "ddof") : 1;
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return float64_result(
      with_engine_errors([&] { return frame::series_cov(ref->value, other->value, min_periods, ddof); }));
}

nb::object series_autocorr_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("autocorr", {pos("lag")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::uint64_t lag = a.present(0) ? arg_count(a[0], "lag") : 1;
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return float64_result(with_engine_errors([&] { return frame::series_autocorr(ref->value, lag); }));
}

RankRequest rank_request(const BoundArgs& a) {
  RankRequest r;
  r.axis = present_or_none(a, 0);
  r.method = text_or_marker(a, 1, "method", "average");
  if (a.given(2)) r.numeric_only = truth(a[2]);
  r.na_option = text_or_marker(a, 3, "na_option", "keep");
  if (a.given(4)) r.ascending = truth(a[4]);
  if (a.given(5)) r.pct = truth(a[5]);
  return r;
}

const Signature& rank_signature() {
  static const Signature sig("rank", {pos("axis"), pos("method"), pos("numeric_only"), pos("na_option"),
                                      pos("ascending"), pos("pct")});
  return sig;
}

nb::object series_rank_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  const BoundArgs a = rank_signature().bind(args, kwargs);
  const RankRequest request = rank_request(a);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return new_series_object(series_rank_with_options(ref->value, request));
}

nb::object series_mode_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("mode", {pos("dropna")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool dropna = arg_flag(a, 0, "dropna", true);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const frame::Series& input = ref->value;
  frame::Series result = with_engine_errors([&] { return frame::series_mode(input, dropna); });
  result = restore_nullable_dtype(input.values, std::move(result));
  const types::DType& dtype = input.values.dtype();
  result = series_apply_zone(std::move(result),
                             dtype.is(types::DTypeKind::Datetime64) ? dtype.tz() : std::optional<std::string>());
  // Labels 0, 1, 2, ... behave as a range index.
  if (const auto span = index::index_affine_span(result.index))
    result.index = index::range_index_from_parts(span->start, span->stop, span->step);
  return new_series_object(std::move(result));
}

// ---- DataFrame ----

nb::object frame_corr_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("corr", {pos("method"), pos("min_periods"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::string_view method = a.present(0) ? arg_str(a[0], "method") : std::string_view("pearson");
  const std::optional<std::uint64_t> min_periods = a.given(1) ? arg_opt_count(a[1], "min_periods") : std::nullopt;
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  const bool large = min_periods && *min_periods > 2;
  // Only Pearson honours a min_periods above 2; refused before the method is looked at.
  reject_unsupported_kwargs("DataFrame.corr", {{"min_periods", !(large && method != "pearson")}});
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_dataframe_object(with_corr_errors([&] {
    return large ? frame::frame_corr_pearson(ref->value, *min_periods, numeric_only)
                 : frame::corr_method_dispatch(ref->value, method, numeric_only);
  }));
}

nb::object frame_cov_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("cov", {pos("min_periods"), pos("ddof"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::uint64_t> min_periods = a.given(0) ? arg_opt_count(a[0], "min_periods") : std::nullopt;
  const std::uint64_t ddof = a.present(1) ? arg_count(a[1], "ddof") : 1;
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_dataframe_object(
      with_corr_errors([&] { return frame::frame_cov_options(ref->value, min_periods, ddof, numeric_only); }));
}

nb::object frame_corrwith_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("corrwith", {pos_required("other"), pos("axis"), pos("drop"), pos("method"),
                                          pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const nb::handle axis = present_or_none(a, 1);
  const bool drop = arg_flag(a, 2, "drop", false);
  const std::optional<std::string_view> method = text_or_marker(a, 3, "method", "pearson");
  const bool numeric_only = arg_flag(a, 4, "numeric_only", false);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_series_object(frame_corrwith(ref->value, a[0], axis, drop, method, numeric_only));
}

nb::object frame_rank_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  const BoundArgs a = rank_signature().bind(args, kwargs);
  const RankRequest request = rank_request(a);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_dataframe_object(frame_rank(ref->value, request));
}

nb::object frame_mode_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("mode", {pos("axis"), pos("numeric_only"), pos("dropna")});
  const BoundArgs a = sig.bind(args, kwargs);
  const nb::handle axis_arg = present_or_none(a, 0);
  const bool numeric_only = arg_flag(a, 1, "numeric_only", false);
  const bool dropna = arg_flag(a, 2, "dropna", true);
  const int axis = parse_axis(axis_arg, "DataFrame").value_or(0);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_dataframe_object(with_engine_errors(
      [&] { return frame::frame_mode(ref->value, static_cast<std::uint64_t>(axis), numeric_only, dropna); }));
}

constexpr const char* kRankSig =
    "def rank(self, axis=None, method=..., numeric_only=..., na_option=..., ascending=..., pct=...)";

}  // namespace corr_rank_methods_local
}  // namespace

void define_series_corr_rank(SeriesClass& cls) {
  using namespace corr_rank_methods_local;
  cls.def("corr", &series_corr_method, nb::sig("def corr(self, other, method='pearson', min_periods=None)"));
  cls.def("cov", &series_cov_method, nb::sig("def cov(self, other, min_periods=None, ddof=1)"));
  cls.def("autocorr", &series_autocorr_method, nb::sig("def autocorr(self, lag=None)"));
  cls.def("rank", &series_rank_method, nb::sig(kRankSig));
  cls.def("mode", &series_mode_method, nb::sig("def mode(self, dropna=True)"));
}

void define_frame_corr_rank(FrameClass& cls) {
  using namespace corr_rank_methods_local;
  cls.def("corr", &frame_corr_method,
          nb::sig("def corr(self, method='pearson', min_periods=None, numeric_only=False)"));
  cls.def("cov", &frame_cov_method, nb::sig("def cov(self, min_periods=None, ddof=1, numeric_only=False)"));
  cls.def("corrwith", &frame_corrwith_method,
          nb::sig("def corrwith(self, other, axis=None, drop=False, method='pearson', numeric_only=False)"));
  cls.def("rank", &frame_rank_method, nb::sig(kRankSig));
  cls.def("mode", &frame_mode_method, nb::sig("def mode(self, axis=None, numeric_only=False, dropna=True)"));
}

}  // namespace qv::py
