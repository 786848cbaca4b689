#include <algorithm>
#include <optional>
#include <string_view>

#include "frame/groupby/group_aggregate.h"
#include "python/args/signature.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_methods.h"
#include "python/groupby/groupby_state.h"
#include "python/groupby/grouped_ops.h"
#include "python/module/class_catalogue.h"
#include "python/module/new_objects.h"

namespace qv::py {

namespace {
namespace grouped_reductions_local {

using frame::DataFrame;
using frame::FrameGrouping;

// Runs `reduce` as reduce_grouped does, then masks groups below `min_count` (0: no
// masking).
template <class Reduce>
DataFrame reduce_with_min_count(const PyDataFrameGroupBy& s, bool numeric_only, std::uint64_t min_count, bool mask_text,
                                Reduce&& reduce) {
  return reduce_grouped(s, numeric_only, [&](const FrameGrouping& g) {
    DataFrame result = reduce(g);
    if (min_count > 0) result = frame::groupby_apply_min_count(g, result, min_count, mask_text);
    return result;
  });
}

std::uint64_t effective_min_count(std::int64_t min_count) {
  return min_count < 1 ? 0 : static_cast<std::uint64_t>(min_count);
}

nb::object sum(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("sum", {pos("numeric_only"), pos("min_count"), pos("engine"), pos("engine_kwargs")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool numeric_only = arg_flag(a, 0, "numeric_only", false);
  const std::int64_t min_count = a.given(1) ? arg_i64(a[1], "min_count") : 0;
  const std::optional<std::string_view> engine = arg_opt_str(a[2], "engine");
  const auto state = borrow_groupby(self);
  return new_dataframe_object(grouped_sum(*state, numeric_only, min_count, engine));
}

nb::object prod(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("prod", {pos("numeric_only"), pos("min_count")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool numeric_only = arg_flag(a, 0, "numeric_only", false);
  const std::int64_t min_count = a.given(1) ? arg_i64(a[1], "min_count") : 0;
  const auto state = borrow_groupby(self);
  return new_dataframe_object(grouped_prod(*state, numeric_only, min_count));
}

nb::object product(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("product", {});
  sig.bind(args, kwargs);
  const auto state = borrow_groupby(self);
  return new_dataframe_object(grouped_prod(*state, false, 0));
}

nb::object mean(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("mean", {pos("numeric_only"), pos("engine"), pos("engine_kwargs")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool numeric_only = arg_flag(a, 0, "numeric_only", false);
  const std::optional<std::string_view> engine = arg_opt_str(a[1], "engine");
  const auto state = borrow_groupby(self);
  return new_dataframe_object(grouped_mean(*state, numeric_only, engine));
}

nb::object median(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("median", {pos("numeric_only")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool numeric_only = arg_flag(a, 0, "numeric_only", false);
  const auto state = borrow_groupby(self);
  return new_dataframe_object(grouped_median(*state, numeric_only));
}

template <bool Max>
nb::object min_max(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig(Max ? "max" : "min",
                             {pos("numeric_only"), pos("min_count"), pos("engine"), pos("engine_kwargs")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool numeric_only = arg_flag(a, 0, "numeric_only", false);
  const std::int64_t min_count = a.given(1) ? arg_i64(a[1], "min_count") : -1;
  const std::optional<std::string_view> engine = arg_opt_str(a[2], "engine");
  const auto state = borrow_groupby(self);
  return new_dataframe_object(Max ? grouped_max(*state, numeric_only, min_count, engine)
                  : grouped_min(*state, numeric_only, min_count, engine));
}

template <bool Last>
nb::object first_last(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig(Last ? "last" : "first", {pos("numeric_only"), pos("min_count"), pos("skipna")});
  const BoundArgs a = sig.bind(args, kwargs);
  const bool numeric_only = arg_flag(a, 0, "numeric_only", false);
  const std::int64_t min_count = a.given(1) ? arg_i64(a[1], "min_count") : -1;
  const bool skipna = arg_flag(a, 2, "skipna", true);
  const auto state = borrow_groupby(self);
  return new_dataframe_object(Last ? grouped_last(*state, numeric_only, min_count, skipna)
                   : grouped_first(*state, numeric_only, min_count, skipna));
}

}  // namespace grouped_reductions_local
}  // namespace

frame::DataFrame grouped_sum(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count,
                             std::optional<std::string_view> engine) {
  using namespace grouped_reductions_local;
  refuse_numba_engine("DataFrameGroupBy.sum", engine);
  const std::uint64_t m = effective_min_count(min_count);
  return finish_frame_reduction(s, m > 0 ? "sum(min_count)" : "sum", [&] {
    return reduce_with_min_count(s, numeric_only, m, true,
                          [](const FrameGrouping& g) { return frame::groupby_aggregate_by_name(g, "sum"); });
  });
}

frame::DataFrame grouped_prod(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count) {
  using namespace grouped_reductions_local;
  const std::uint64_t m = effective_min_count(min_count);
  return finish_frame_reduction(s, m > 0 ? "prod(min_count)" : "prod", [&] {
    return reduce_with_min_count(s, numeric_only, m, true,
                          [](const FrameGrouping& g) { return frame::groupby_aggregate_by_name(g, "prod"); });
  });
}

frame::DataFrame grouped_mean(const PyDataFrameGroupBy& s, bool numeric_only, std::optional<std::string_view> engine) {
  using namespace grouped_reductions_local;
  refuse_numba_engine("DataFrameGroupBy.mean", engine);
  return finish_frame_reduction(s, "mean", [&] {
    return reduce_with_min_count(s, numeric_only, 0, true,
                          [](const FrameGrouping& g) { return frame::groupby_aggregate_by_name(g, "mean"); });
  });
}

frame::DataFrame grouped_median(const PyDataFrameGroupBy& s, bool numeric_only) {
  using namespace grouped_reductions_local;
  return finish_frame_reduction(s, "median", [&] {
    return reduce_with_min_count(s, numeric_only, 0, true,
                          [](const FrameGrouping& g) { return frame::groupby_aggregate_by_name(g, "median"); });
  });
}

frame::DataFrame grouped_min(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count,
                             std::optional<std::string_view> engine) {
  using namespace grouped_reductions_local;
  refuse_numba_engine("DataFrameGroupBy.min", engine);
  const std::uint64_t m = effective_min_count(min_count);
  return finish_frame_reduction(s, "min", [&] {
    return reduce_with_min_count(s, numeric_only, m, false,
                                 [](const FrameGrouping& g) { return frame::groupby_min(g); });
  });
}

frame::DataFrame grouped_max(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count,
                             std::optional<std::string_view> engine) {
  using namespace grouped_reductions_local;
  refuse_numba_engine("DataFrameGroupBy.max", engine);
  const std::uint64_t m = effective_min_count(min_count);
  return finish_frame_reduction(s, "max", [&] {
    return reduce_with_min_count(s, numeric_only, m, false,
                                 [](const FrameGrouping& g) { return frame::groupby_max(g); });
  });
}

frame::DataFrame grouped_first(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count, bool skipna) {
  using namespace grouped_reductions_local;
  const std::uint64_t m = effective_min_count(min_count);
  return finish_frame_reduction(s, "first", [&] {
    return reduce_with_min_count(s, numeric_only, m, true,
                          [skipna](const FrameGrouping& g) { return frame::groupby_first(g, skipna); });
  });
}

frame::DataFrame grouped_last(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count, bool skipna) {
  using namespace grouped_reductions_local;
  const std::uint64_t m = effective_min_count(min_count);
  return finish_frame_reduction(s, "last", [&] {
    return reduce_with_min_count(s, numeric_only, m, true,
                          [skipna](const FrameGrouping& g) { return frame::groupby_last(g, skipna); });
  });
}

std::span<PyMethodDef> groupby_reduction_methods() {
  using namespace grouped_reductions_local;
  static PyMethodDef defs[] = {
      QV_GROUPBY_METHOD("sum", &sum,
                        QV_SIGNATURE_DOC("sum($self, numeric_only=False, min_count=0, engine=None, engine_kwargs=None)")
                        "The sum of every value column per group."),
      QV_GROUPBY_METHOD("prod", &prod,
                        QV_SIGNATURE_DOC("prod($self, numeric_only=False, min_count=0)")
                        "The product of every value column per group."),
      QV_GROUPBY_METHOD("product", &product,
                        QV_SIGNATURE_DOC("product($self)") "The product of every value column per group."),
      QV_GROUPBY_METHOD("mean", &mean,
                        QV_SIGNATURE_DOC("mean($self, numeric_only=False, engine=None, engine_kwargs=None)")
                        "The mean of every value column per group."),
      QV_GROUPBY_METHOD("median", &median,
                        QV_SIGNATURE_DOC("median($self, numeric_only=False)")
                        "The median of every value column per group."),
      QV_GROUPBY_METHOD("min", &min_max<false>,
                        QV_SIGNATURE_DOC("min($self, numeric_only=False, min_count=..., engine=None, engine_kwargs=None)")
                        "The smallest value of every value column per group."),
      QV_GROUPBY_METHOD("max", &min_max<true>,
                        QV_SIGNATURE_DOC("max($self, numeric_only=False, min_count=..., engine=None, engine_kwargs=None)")
                        "The largest value of every value column per group."),
      QV_GROUPBY_METHOD("first", &first_last<false>,
                        QV_SIGNATURE_DOC("first($self, numeric_only=False, min_count=..., skipna=True)")
                        "The first value of every value column per group."),
      QV_GROUPBY_METHOD("last", &first_last<true>,
                        QV_SIGNATURE_DOC("last($self, numeric_only=False, min_count=..., skipna=True)")
                        "The last value of every value column per group."),
  };
  return defs;
}

}  // namespace qv::py
