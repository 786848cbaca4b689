#include "python/groupby/grouped_ops.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/group_transforms.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/data_frame.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/groupby/group_listing.h"
#include "python/groupby/groupby_combine.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_methods.h"
#include "python/groupby/groupby_state.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace grouped_transforms_local {

using EngineCumulative = frame::DataFrame (*)(const frame::FrameGrouping&);

// "Python int too large to convert to C int": the periods travel as a C int.
constexpr std::int64_t kCIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kCIntMax = std::numeric_limits<std::int32_t>::max();
[[noreturn]] void raise_c_int_overflow() { raise_overflow_error("Python int too large to convert to C int"); }

frame::DataFrame cumulative(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only, std::string_view name,
                            EngineCumulative engine) {
  groupby_axis("DataFrameGroupBy", name, axis, false);
  // The derived state must outlive the grouping, which borrows its frame.
  std::optional<PyDataFrameGroupBy> narrowed;
  if (numeric_only) narrowed = with_engine_errors([&] { return numeric_only_state(s); });
  const PyDataFrameGroupBy& grouped = narrowed ? *narrowed : s;
  frame::DataFrame result = with_engine_errors([&] { return engine(py_frame_groupby(grouped)); });
  result = restore_declared_dtypes(std::move(result), s, name);
  return finish_grouped_result(s, std::move(result));
}

// Runs one engine transform over the state's own frame and finishes its result.
template <class F>
frame::DataFrame transformed(const PyDataFrameGroupBy& s, F&& engine) {
  frame::DataFrame result = with_engine_errors([&] { return engine(py_frame_groupby(s)); });
  return finish_grouped_result(s, std::move(result));
}

// The truth value of any object. A TypeError of bool() is raised naming the keyword, as the
// binding layer names it; any other error passes through.
bool truth(nb::handle value, std::string_view name) {
  const int t = PyObject_IsTrue(value.ptr());
  if (t < 0) {
    nb::python_error error;
    if (!error.matches(PyExc_TypeError)) throw error;
    raise_arg_error(name, nb::str(error.value()).c_str());
  }
  return t == 1;
}


// ----- method bodies -----

template <frame::DataFrame (*Inner)(const PyDataFrameGroupBy&, nb::handle, bool)>
nb::object cumulative_body(nb::handle self, nb::handle args, nb::handle kwargs, std::string_view name) {
  // One signature per method, so that binding errors name it.
  static const Signature sig_cumsum("cumsum", {pos("axis"), pos("numeric_only")});
  static const Signature sig_cumprod("cumprod", {pos("axis"), pos("numeric_only")});
  static const Signature sig_cummin("cummin", {pos("axis"), pos("numeric_only")});
  static const Signature sig_cummax("cummax", {pos("axis"), pos("numeric_only")});
  const Signature& sig = name == "cumsum"    ? sig_cumsum
                         : name == "cumprod" ? sig_cumprod
                         : name == "cummin"  ? sig_cummin
                                             : sig_cummax;
  const BoundArgs a = sig.bind(args, kwargs);
  const bool numeric_only = arg_flag(a, 1, "numeric_only", false);
  auto state = borrow_groupby(self);
  return new_dataframe_object(Inner(*state, a[0], numeric_only));
}

nb::object cumsum_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return cumulative_body<grouped_cumsum>(self, args, kwargs, "cumsum");
}
nb::object cumprod_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return cumulative_body<grouped_cumprod>(self, args, kwargs, "cumprod");
}
nb::object cummin_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return cumulative_body<grouped_cummin>(self, args, kwargs, "cummin");
}
nb::object cummax_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return cumulative_body<grouped_cummax>(self, args, kwargs, "cummax");
}

nb::object diff_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("diff", {pos("periods"), pos("axis")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::uint64_t periods = a.given(0) ? arg_count(a[0], "periods") : 1;
  auto state = borrow_groupby(self);
  return new_dataframe_object(grouped_diff(*state, periods, a[1]));
}

template <bool Forward>
nb::object fill_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig(Forward ? "ffill" : "bfill", {pos("limit")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::uint64_t> limit = a.given(0) ? arg_opt_count(a[0], "limit") : std::nullopt;
  auto state = borrow_groupby(self);
  return new_dataframe_object(Forward ? grouped_ffill(*state, limit) : grouped_bfill(*state, limit));
}
nb::object ffill_body(nb::handle self, nb::handle args, nb::handle kwargs) { return fill_body<true>(self, args, kwargs); }
nb::object bfill_body(nb::handle self, nb::handle args, nb::handle kwargs) { return fill_body<false>(self, args, kwargs); }

nb::object shift_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("shift", {pos("periods"), pos("freq"), pos("axis"), pos("fill_value"), pos("suffix")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::int64_t> periods = a.given(0) ? arg_opt_i64(a[0], "periods") : std::nullopt;
  const std::optional<std::string_view> freq = a.given(1) ? arg_opt_str(a[1], "freq") : std::nullopt;
  const std::optional<std::uint64_t> axis = a.given(2) ? arg_opt_count(a[2], "axis") : std::nullopt;
  const nb::handle fill_value = a.present(3) ? a[3] : nb::handle();
  const std::optional<std::string_view> suffix = a.given(4) ? arg_opt_str(a[4], "suffix") : std::nullopt;
  auto state = borrow_groupby(self);
  return new_dataframe_object(grouped_shift(*state, periods, freq, axis, fill_value, suffix));
}

nb::object fillna_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("fillna",
                             {pos("value"), pos("method"), pos("axis"), pos("inplace"), pos("limit"), pos("downcast")});
  const BoundArgs a = sig.bind(args, kwargs);
  const nb::handle value = a.present(0) ? a[0] : nb::handle();
  const std::optional<std::string_view> method = a.given(1) ? arg_opt_str(a[1], "method") : std::nullopt;
  const nb::handle axis = a.present(2) ? a[2] : nb::handle();
  const bool inplace = a.given(3) ? arg_opt_bool(a[3], "inplace").value_or(false) : false;
  const std::optional<std::uint64_t> limit = a.given(4) ? arg_opt_count(a[4], "limit") : std::nullopt;
  const nb::handle downcast = a.present(5) ? a[5] : nb::handle();
  auto state = borrow_groupby(self);
  return new_dataframe_object(grouped_fillna(*state, value, method, axis, inplace, limit, downcast));
}

nb::object rank_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  static const Signature sig("rank", {pos("method"), pos("ascending"), pos("na_option"), pos("pct"), pos("axis")});
  const BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::string_view> method =
      a.given(0) ? arg_opt_str(a[0], "method") : std::optional<std::string_view>("average");
  const bool ascending = a.given(1) ? truth(a[1], "ascending") : true;
  const std::optional<std::string_view> na_option =
      a.given(2) ? arg_opt_str(a[2], "na_option") : std::optional<std::string_view>("keep");
  const bool pct = a.given(3) ? truth(a[3], "pct") : false;
  auto state = borrow_groupby(self);
  return new_dataframe_object(grouped_rank(*state, method, ascending, na_option, pct, a[4]));
}

// ----- the fill path of shift -----

// Per row of the frame, the row whose value it takes; none means "fill".
std::vector<std::optional<std::uint64_t>> shift_sources(const std::vector<GroupEntry>& groups, std::uint64_t rows,
                                                        std::int64_t periods) {
  std::vector<std::optional<std::uint64_t>> source(rows);
  const std::uint64_t m = static_cast<std::uint64_t>(periods < 0 ? -periods : periods);
  for (const GroupEntry& g : groups) {
    const std::vector<std::uint64_t>& r = g.rows;
    if (m >= r.size()) continue;
    for (std::uint64_t i = 0; i + m < r.size(); ++i) {
      if (periods >= 0) {
        source[r[i + m]] = r[i];
      } else {
        source[r[i]] = r[i + m];
      }
    }
  }
  return source;
}

frame::DataFrame shift_with_fill(const PyDataFrameGroupBy& s, const frame::DataFrame& shifted, std::int64_t periods,
                                 nb::handle fill_value) {
  const types::Scalar fill = py_to_engine_scalar(fill_value);
  const std::uint64_t rows = frame::frame_row_count(s.frame);
  const std::vector<GroupEntry> groups = with_engine_errors([&] { return groupby_groups(s, false); });
  const std::vector<std::optional<std::uint64_t>> source = shift_sources(groups, rows, periods);
  std::vector<std::pair<std::string, frame::Column>> columns;
  frame::NameList names;
  for (std::string_view name : frame::frame_column_names(shifted)) {
    const frame::Column* original = frame::frame_column(s.frame, name);
    if (original == nullptr) raise_key_error(name);
    const std::span<const types::Scalar> values = columnar::column_values(*original);
    std::vector<types::Scalar> cells;
    cells.reserve(rows);
    for (std::uint64_t r = 0; r < rows; ++r) cells.push_back(source[r] ? values[*source[r]] : fill);
    frame::Column column = [&] {
      try {
        return columnar::column_from_scalars(std::move(cells));
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }();
    names.emplace_back(name);
    columns.emplace_back(std::string(name), std::move(column));
  }
  return with_engine_errors([&] {
    return frame::frame_from_store(shifted.index, std::nullopt, frame::column_store_from_pairs(std::move(columns)),
                                   std::move(names), std::nullopt);
  });
}

// ----- fillna -----

constexpr std::string_view kFillnaDeprecation =
    "DataFrameGroupBy.fillna is deprecated and will be removed in a future version. Use obj.ffill() or "
    "obj.bfill() for forward or backward filling instead. If you want to fill with a single value, use "
    "DataFrame.fillna instead";

}  // namespace grouped_transforms_local
}  // namespace

// ----- inner operations -----

frame::DataFrame grouped_cumsum(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only) {
  return grouped_transforms_local::cumulative(s, axis, numeric_only, "cumsum", &frame::groupby_cumsum);
}
frame::DataFrame grouped_cumprod(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only) {
  return grouped_transforms_local::cumulative(s, axis, numeric_only, "cumprod", &frame::groupby_cumprod);
}
frame::DataFrame grouped_cummin(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only) {
  return grouped_transforms_local::cumulative(s, axis, numeric_only, "cummin", &frame::groupby_cummin);
}
frame::DataFrame grouped_cummax(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only) {
  return grouped_transforms_local::cumulative(s, axis, numeric_only, "cummax", &frame::groupby_cummax);
}

frame::DataFrame grouped_diff(const PyDataFrameGroupBy& s, std::uint64_t periods, nb::handle axis) {
  using namespace grouped_transforms_local;
  groupby_axis("DataFrameGroupBy", "diff", axis, false);
  if (periods > static_cast<std::uint64_t>(kCIntMax)) raise_c_int_overflow();
  return transformed(s, [&](const frame::FrameGrouping& g) {
    return frame::groupby_diff(g, static_cast<std::uint32_t>(periods));
  });
}

frame::DataFrame grouped_ffill(const PyDataFrameGroupBy& s, std::optional<std::uint64_t> limit) {
  return grouped_transforms_local::transformed(s, [&](const frame::FrameGrouping& g) { return frame::groupby_ffill(g, limit); });
}

frame::DataFrame grouped_bfill(const PyDataFrameGroupBy& s, std::optional<std::uint64_t> limit) {
  return grouped_transforms_local::transformed(s, [&](const frame::FrameGrouping& g) { return frame::groupby_bfill(g, limit); });
}

frame::DataFrame grouped_shift(const PyDataFrameGroupBy& s, std::optional<std::int64_t> periods,
                               std::optional<std::string_view> freq, std::optional<std::uint64_t> axis,
                               nb::handle fill_value, std::optional<std::string_view> suffix) {
  using namespace grouped_transforms_local;
  reject_unsupported_kwargs("DataFrameGroupBy.shift",
                            {{"freq", !freq}, {"axis", !axis || *axis == 0}, {"suffix", !suffix}});
  const std::int64_t p = periods.value_or(1);
  if (p < kCIntMin || p > kCIntMax) raise_c_int_overflow();
  frame::DataFrame shifted = with_engine_errors(
      [&] { return frame::groupby_shift(py_frame_groupby(s), static_cast<std::int32_t>(p)); });
  if (!fill_value.is_valid()) return finish_grouped_result(s, std::move(shifted));
  frame::DataFrame filled = shift_with_fill(s, shifted, p, fill_value);
  return finish_grouped_result(s, std::move(filled));
}

frame::DataFrame call_frame_fillna(const frame::DataFrame& frame, nb::handle kwargs) {
  nb::object wrapped = new_dataframe_object(frame::frame_clone(frame));
  nb::object result = py_call_method(wrapped, "fillna", nb::tuple(), kwargs);
  auto filled = extract_shared<PyDataFrame>(result);
  return frame::frame_clone(filled->value);
}

frame::DataFrame grouped_fillna(const PyDataFrameGroupBy& s, nb::handle value, std::optional<std::string_view> method,
                                nb::handle axis, bool inplace, std::optional<std::uint64_t> limit,
                                nb::handle downcast) {
  using namespace grouped_transforms_local;
  warn_future(kFillnaDeprecation);
  reject_unsupported_kwargs("DataFrameGroupBy.fillna",
                            {{"axis", !axis.is_valid()}, {"inplace", !inplace}, {"downcast", !downcast.is_valid()}});
  const std::vector<GroupEntry> groups = with_engine_errors([&] { return groupby_groups(s, false); });
  std::uint64_t grouped_rows = 0;
  for (const GroupEntry& g : groups) grouped_rows += g.rows.size();
  if (grouped_rows < frame::frame_row_count(s.frame)) {
    raise_not_supported("DataFrameGroupBy.fillna with rows whose key is missing (they would be left as NaN)");
  }
  const std::vector<std::string> value_columns = groupby_value_columns(s);
  frame::DataFrame values = with_engine_errors([&] { return frame::select_columns(s.frame, value_columns); });
  values = finish_group_frame(s, std::move(values));

  nb::dict options;
  options["value"] = value.is_valid() ? nb::borrow(value) : nb::none();
  options["method"] = method ? nb::object(nb::str(method->data(), method->size())) : nb::none();
  options["limit"] = limit ? nb::object(nb::int_(*limit)) : nb::none();

  // A fill by value needs no groups; a fill by method or limit must stay within each group.
  if (!method && !limit) return finish_grouped_result(s, call_frame_fillna(values, options));
  std::vector<frame::DataFrame> filled;
  std::vector<std::uint64_t> positions;
  filled.reserve(groups.size());
  for (const GroupEntry& g : groups) {
    frame::DataFrame rows = with_engine_errors([&] { return frame::frame_take_rows_checked(values, g.rows); });
    filled.push_back(call_frame_fillna(rows, options));
    positions.insert(positions.end(), g.rows.begin(), g.rows.end());
  }
  frame::DataFrame combined = with_engine_errors(
      [&] { return combine_group_frames(std::move(filled), CombineMode::RowOrder, {}, {}, positions); });
  return finish_grouped_result(s, std::move(combined));
}

frame::DataFrame grouped_rank(const PyDataFrameGroupBy& s, std::optional<std::string_view> method, bool ascending,
                              std::optional<std::string_view> na_option, bool pct, nb::handle axis) {
  const RankOptions options = parse_rank_options(method, na_option);
  groupby_axis("DataFrameGroupBy", "rank", axis, false);
  return grouped_transforms_local::transformed(s, [&](const frame::FrameGrouping& g) {
    return frame::groupby_rank(g, options.method, ascending, options.na_option, pct);
  });
}

std::span<PyMethodDef> groupby_transform_methods() {
  using namespace grouped_transforms_local;
  static std::vector<PyMethodDef> methods = [] {
    std::vector<PyMethodDef> out = {
        QV_GROUPBY_METHOD("cumsum", cumsum_body,
                          "cumsum($self, axis=..., numeric_only=False)\n--\n\n"
                          "Running sum of every value column within each group."),
        QV_GROUPBY_METHOD("cumprod", cumprod_body,
                          "cumprod($self, axis=..., numeric_only=False)\n--\n\n"
                          "Running product of every value column within each group."),
        QV_GROUPBY_METHOD("cummin", cummin_body,
                          "cummin($self, axis=..., numeric_only=False)\n--\n\n"
                          "Running minimum of every value column within each group."),
        QV_GROUPBY_METHOD("cummax", cummax_body,
                          "cummax($self, axis=..., numeric_only=False)\n--\n\n"
                          "Running maximum of every value column within each group."),
        QV_GROUPBY_METHOD("diff", diff_body,
                          "diff($self, periods=1, axis=...)\n--\n\n"
                          "Each value minus the value `periods` rows earlier in its group."),
        QV_GROUPBY_METHOD("ffill", ffill_body,
                          "ffill($self, limit=None)\n--\n\n"
                          "Fill missing values forward within each group."),
        QV_GROUPBY_METHOD("bfill", bfill_body,
                          "bfill($self, limit=None)\n--\n\n"
                          "Fill missing values backward within each group."),
        QV_GROUPBY_METHOD("shift", shift_body,
                          "shift($self, periods=1, freq=None, axis=None, fill_value=None, suffix=None)\n--\n\n"
                          "Move the values by `periods` rows within each group."),
        QV_GROUPBY_METHOD("fillna", fillna_body,
                          "fillna($self, value=None, method=None, axis=None, inplace=False, limit=None, "
                          "downcast=None)\n--\n\n"
                          "Deprecated: fill missing values of the value columns; fills by method stay "
                          "within each group."),
        QV_GROUPBY_METHOD("rank", rank_body,
                          "rank($self, method=..., ascending=..., na_option=..., pct=..., axis=...)\n--\n\n"
                          "Rank the values of every value column within each group."),
    };
    const std::span<const PyMethodDef> windows = groupby_window_methods();
    out.insert(out.end(), windows.begin(), windows.end());
    return out;
  }();
  return methods;
}

}  // namespace qv::py
