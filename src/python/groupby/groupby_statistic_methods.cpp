// The Python bodies of the DataFrameGroupBy statistics: moments, counting and positional
// reductions, quantile, and the pairwise statistics of groups.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_from_series.h"
#include "frame/model/series.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_methods.h"
#include "python/groupby/groupby_state.h"
#include "python/groupby/grouped_ops.h"
#include "python/groupby/grouped_statistics.h"
#include "python/module/class_catalogue.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/corr_errors.h"

namespace qv::py {

namespace {
namespace groupby_statistic_methods_local {

// ---- moments ----

// var and std share their arguments; only the engine statistic differs.
template <bool Std>
nb::object var_std_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig(Std ? "std" : "var",
                             {pos("ddof"), pos("engine"), pos("engine_kwargs"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::int64_t ddof = a.given(0) ? arg_i64(a[0], "ddof") : 1;
  const auto engine = arg_opt_str(a[1], "engine");
  const bool numeric_only = arg_flag(a, 3, "numeric_only", false);
  const auto st = borrow_groupby(self);
  return new_dataframe_object(Std ? grouped_std(*st, ddof, engine, numeric_only)
                                  : grouped_var(*st, ddof, engine, numeric_only));
}

nb::object sem_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("sem", {pos("ddof"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::int64_t ddof = a.given(0) ? arg_i64(a[0], "ddof") : 1;
  const bool numeric_only = arg_flag(a, 1, "numeric_only", false);
  const auto st = borrow_groupby(self);
  return new_dataframe_object(grouped_sem(*st, ddof, numeric_only));
}

nb::object skew_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("skew", {pos("axis"), pos("skipna"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 1, "skipna", true);
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  const auto st = borrow_groupby(self);
  groupby_axis("DataFrameGroupBy", "skew", a[0], true);
  return new_dataframe_object(grouped_skew(*st, skipna, numeric_only));
}

template <const char* Name>
nb::object kurt_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig(Name, {});
  sig.bind(args, kwargs);
  const auto st = borrow_groupby(self);
  return new_dataframe_object(grouped_kurt(*st));
}
constexpr char kKurt[] = "kurt";
constexpr char kKurtosis[] = "kurtosis";

// ---- counting, boolean and positional ----

nb::object count_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("count", {});
  sig.bind(args, kwargs);
  const auto st = borrow_groupby(self);
  return new_dataframe_object(grouped_count(*st));
}

nb::object nunique_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("nunique", {pos("dropna")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool dropna = arg_flag(a, 0, "dropna", true);
  const auto st = borrow_groupby(self);
  return new_dataframe_object(grouped_nunique(*st, dropna));
}

template <bool All>
nb::object bool_reduce_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig(All ? "all" : "any", {pos("skipna")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool skipna = arg_flag(a, 0, "skipna", true);
  const auto st = borrow_groupby(self);
  return new_dataframe_object(bool_reduce(*st, All, skipna));
}

template <bool Max>
nb::object arg_extreme_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig(Max ? "idxmax" : "idxmin", {pos("axis"), pos("skipna"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::uint64_t> axis = a.present(0) ? std::optional(arg_count(a[0], "axis")) : std::nullopt;
  const std::optional<bool> skipna = a.given(1) ? arg_opt_bool(a[1], "skipna") : std::nullopt;
  const std::optional<bool> numeric_only = a.given(2) ? arg_opt_bool(a[2], "numeric_only") : std::nullopt;
  const auto st = borrow_groupby(self);
  return new_dataframe_object(groupby_arg_extreme(*st, Max ? "idxmax" : "idxmin", axis, skipna, numeric_only));
}

nb::object ohlc_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("ohlc", {});
  sig.bind(args, kwargs);
  const auto st = borrow_groupby(self);
  return new_dataframe_object(grouped_ohlc(*st));
}

// ---- quantile ----

constexpr std::array<std::string_view, 5> kInterpolations = {"linear", "lower", "higher", "nearest", "midpoint"};

nb::object quantile_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("quantile", {pos("q"), pos("interpolation"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const double q = a.given(0) ? arg_f64(a[0], "q") : 0.5;
  const std::string interpolation{a.given(1) ? arg_opt_str(a[1], "interpolation").value_or("linear") : "linear"};
  const bool numeric_only = a.given(2) ? arg_bool(a[2], "numeric_only") : false;

  std::vector<std::string> columns;
  {
    const auto st = borrow_groupby(self);
    refuse_unused_categories(*st, "quantile");
    reject_unsupported_kwargs("DataFrameGroupBy.quantile", {{"numeric_only", !numeric_only}});
    if (interpolation == "linear") {
      frame::DataFrame result = with_engine_errors([&] {
        const frame::FrameGrouping g = py_frame_groupby(*st);
        return frame::groupby_quantile(g, q);
      });
      return new_dataframe_object(finish_grouped_result(*st, std::move(result)));
    }
    // Checked here, so an unknown name is refused even when no column would reach the
    // per-column quantile that checks it too.
    if (std::find(kInterpolations.begin(), kInterpolations.end(), interpolation) == kInterpolations.end()) {
      raise_value_error(fmt::format(
          "quantile: interpolation must be one of 'linear', 'lower', 'higher', 'nearest', 'midpoint', got {}",
          interpolation));
    }
    for (const std::string& name : groupby_value_columns(*st)) {
      const frame::Column* col = frame::frame_column(st->frame, name);
      if (col != nullptr &&
          (col->dtype().is(types::DTypeKind::Int64) || col->dtype().is(types::DTypeKind::Float64))) {
        columns.push_back(name);
      }
    }
    if (columns.empty()) {
      // No column reaches the per-column quantile, yet every group keeps its row: the
      // engine groups the key columns alone (no value is read, so q is not either).
      const PyDataFrameGroupBy keys_only =
          derive_groupby_state(*st, frame::select_columns(st->frame, st->key_columns));
      frame::DataFrame result = with_engine_errors([&] {
        const frame::FrameGrouping g = py_frame_groupby(keys_only);
        return frame::groupby_quantile(g, 0.5);
      });
      return new_dataframe_object(finish_grouped_result(keys_only, std::move(result)));
    }
  }  // the per-column calls below index this same object

  nb::dict quantile_kwargs;
  quantile_kwargs["interpolation"] = nb::str(interpolation.data(), interpolation.size());
  std::vector<frame::Series> series_list;
  series_list.reserve(columns.size());
  for (const std::string& name : columns) {
    nb::object column = nb::handle(self)[nb::str(name.data(), name.size())];
    nb::object answer = column.attr("quantile")(q, **quantile_kwargs);
    const auto series = extract_shared<PySeries>(answer);
    frame::Series copy = frame::series_clone(series->value);
    if (name.find('\x1f') != std::string::npos) copy.name = index::label_name_from_str(name);
    series_list.push_back(std::move(copy));
  }
  frame::DataFrame joined = with_engine_errors([&] { return frame::frame_from_named_series(std::move(series_list)); });
  const auto st = borrow_groupby(self);
  return new_dataframe_object(finish_group_frame(*st, std::move(joined)));
}

// ---- pairwise statistics ----

template <class F>
frame::DataFrame pairwise(const PyDataFrameGroupBy& s, F&& reduce) {
  const frame::FrameGrouping g = with_engine_errors([&] { return py_frame_groupby(s); });
  frame::DataFrame result = with_groupby_errors([&] { return reduce(g); });
  return finish_group_frame(s, std::move(result));
}

nb::object corr_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("corr", {pos("method"), pos("min_periods"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::string method{a.given(0) ? arg_opt_str(a[0], "method").value_or("pearson") : "pearson"};
  const std::optional<std::uint64_t> min_periods =
      a.given(1) ? arg_opt_count(a[1], "min_periods") : std::optional<std::uint64_t>(1);
  const bool numeric_only = a.given(2) ? arg_bool(a[2], "numeric_only") : false;
  const auto st = borrow_groupby(self);
  refuse_unused_categories(*st, "corr");
  // A minimum below 3 changes nothing the engine would answer.
  const std::optional<std::uint64_t> passed =
      min_periods && *min_periods >= 3 ? min_periods : std::optional<std::uint64_t>();
  if (passed) reject_unsupported_kwargs("DataFrameGroupBy.corr", {{"min_periods", method == "pearson"}});
  return new_dataframe_object(pairwise(*st, [&](const frame::FrameGrouping& g) {
    return frame::groupby_corr_options(g, method, passed, numeric_only);
  }));
}

nb::object cov_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("cov", {pos("min_periods"), pos("ddof"), pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::uint64_t> min_periods = a.given(0) ? arg_opt_count(a[0], "min_periods") : std::nullopt;
  const std::optional<std::uint64_t> ddof = a.given(1) ? arg_opt_count(a[1], "ddof") : std::optional<std::uint64_t>(1);
  const bool numeric_only = a.given(2) ? arg_bool(a[2], "numeric_only") : false;
  if (ddof && *ddof > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    raise_overflow_error("argument 'ddof': int too big to convert");
  }
  const std::optional<std::int64_t> signed_ddof =
      ddof ? std::optional(static_cast<std::int64_t>(*ddof)) : std::optional<std::int64_t>();
  const auto st = borrow_groupby(self);
  refuse_unused_categories(*st, "cov");
  return new_dataframe_object(pairwise(*st, [&](const frame::FrameGrouping& g) {
    return frame::groupby_cov_options(g, min_periods, signed_ddof, numeric_only);
  }));
}

nb::object corrwith_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("corrwith", {pos_required("other")});
  const BoundArgs a = sig.bind(args, kwargs);
  const PyDataFrame& other_value = arg_object<PyDataFrame>(a[0], "other", "DataFrame");
  const auto other = borrow_shared(other_value);
  const auto st = borrow_groupby(self);
  refuse_unused_categories(*st, "corrwith");
  frame::DataFrame result = with_engine_errors([&] {
    const frame::FrameGrouping g = py_frame_groupby(*st);
    return frame::groupby_corrwith(g, other->value);
  });
  return new_dataframe_object(finish_group_frame(*st, std::move(result)));
}

PyMethodDef kMethods[] = {
    QV_GROUPBY_METHOD("var", var_std_body<false>,
                      QV_SIGNATURE_DOC("var($self, ddof=1, engine=None, engine_kwargs=None, numeric_only=False)")
                      "Variance of each value column within each group."),
    QV_GROUPBY_METHOD("std", var_std_body<true>,
                      QV_SIGNATURE_DOC("std($self, ddof=1, engine=None, engine_kwargs=None, numeric_only=False)")
                      "Standard deviation of each value column within each group."),
    QV_GROUPBY_METHOD("sem", sem_body,
                      QV_SIGNATURE_DOC("sem($self, ddof=1, numeric_only=False)")
                      "Standard error of the mean of each value column within each group."),
    QV_GROUPBY_METHOD("skew", skew_body,
                      QV_SIGNATURE_DOC("skew($self, axis=..., skipna=True, numeric_only=False)")
                      "Skewness of each value column within each group."),
    QV_GROUPBY_METHOD("kurt", kurt_body<kKurt>,
                      QV_SIGNATURE_DOC("kurt($self)") "Kurtosis of each value column within each group."),
    QV_GROUPBY_METHOD("kurtosis", kurt_body<kKurtosis>,
                      QV_SIGNATURE_DOC("kurtosis($self)") "Kurtosis of each value column within each group."),
    QV_GROUPBY_METHOD("count", count_body,
                      QV_SIGNATURE_DOC("count($self)") "Number of non-missing values per group and column."),
    QV_GROUPBY_METHOD("nunique", nunique_body,
                      QV_SIGNATURE_DOC("nunique($self, dropna=True)") "Number of distinct values per group and column."),
    QV_GROUPBY_METHOD("any", bool_reduce_body<false>,
                      QV_SIGNATURE_DOC("any($self, skipna=True)") "Whether any value of the group is true."),
    QV_GROUPBY_METHOD("all", bool_reduce_body<true>,
                      QV_SIGNATURE_DOC("all($self, skipna=True)") "Whether every value of the group is true."),
    QV_GROUPBY_METHOD("idxmax", arg_extreme_body<true>,
                      QV_SIGNATURE_DOC("idxmax($self, axis=0, skipna=True, numeric_only=False)")
                      "Row label of each group's largest value, per column."),
    QV_GROUPBY_METHOD("idxmin", arg_extreme_body<false>,
                      QV_SIGNATURE_DOC("idxmin($self, axis=0, skipna=True, numeric_only=False)")
                      "Row label of each group's smallest value, per column."),
    QV_GROUPBY_METHOD("ohlc", ohlc_body,
                      QV_SIGNATURE_DOC("ohlc($self)") "First, largest, smallest and last value per group and column."),
    QV_GROUPBY_METHOD("quantile", quantile_body,
                      QV_SIGNATURE_DOC("quantile($self, q=0.5, interpolation='linear', numeric_only=False)")
                      "The q-quantile of each value column within each group."),
    QV_GROUPBY_METHOD("corr", corr_body,
                      QV_SIGNATURE_DOC("corr($self, method='pearson', min_periods=1, numeric_only=False)")
                      "Correlation matrix of each group, stacked under the group keys."),
    QV_GROUPBY_METHOD("cov", cov_body,
                      QV_SIGNATURE_DOC("cov($self, min_periods=None, ddof=1, numeric_only=False)")
                      "Covariance matrix of each group, stacked under the group keys."),
    QV_GROUPBY_METHOD("corrwith", corrwith_body,
                      QV_SIGNATURE_DOC("corrwith($self, other)") "Correlation of each group with another DataFrame."),
};

}  // namespace groupby_statistic_methods_local
}  // namespace

std::span<PyMethodDef> groupby_statistic_methods() { return groupby_statistic_methods_local::kMethods; }

}  // namespace qv::py
