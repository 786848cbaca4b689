#include "python/reductions/describe_frame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/reductions/describe.h"
#include "frame/select/column_take.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/describe_mixed.h"
#include "python/reductions/describe_series.h"
#include "python/reductions/reduction_helpers.h"

namespace qv::py {

namespace {
namespace describe_frame_local {

using frame::DataFrame;
using types::DTypeKind;

bool is_describe_numeric(const types::DType& d) {
  return d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64) || d.is(DTypeKind::Int64Nullable) ||
         d.is(DTypeKind::Float64Nullable);
}
bool is_naive_datetime(const types::DType& d) { return d.is(DTypeKind::Datetime64) && !d.tz(); }

const std::vector<std::string>& all_selector() {
  static const std::vector<std::string> kAll{"all"};
  return kAll;
}

struct PositionedColumn {
  std::uint64_t position;
  const columnar::Column* column;
};

std::vector<PositionedColumn> columns_by_position(const DataFrame& frame) {
  std::vector<PositionedColumn> out;
  const std::uint64_t n = frame::frame_shape(frame).second;
  for (std::uint64_t j = 0; j < n; ++j)
    if (const columnar::Column* column = frame::frame_column_at(frame, j)) out.push_back({j, column});
  return out;
}

bool selected(const types::DType& d, std::span<const std::string> include, std::span<const std::string> exclude) {
  bool chosen = include.empty();
  for (const std::string& s : include) chosen = chosen || describe_selector_matches(d, s);
  for (const std::string& s : exclude)
    if (describe_selector_matches(d, s)) return false;
  return chosen;
}

DataFrame describe_numeric_frame(const DataFrame& frame, const std::optional<std::vector<double>>& percentiles) {
  return with_engine_errors([&] {
    return percentiles ? frame::describe_numeric_percentiles(frame, *percentiles) : frame::describe_numeric_default(frame);
  });
}

DataFrame describe_selected_all(const DataFrame& frame) {
  return with_engine_errors([&] { return frame::describe_selected_columns(frame, all_selector(), {}); });
}

nb::object wrap_describe_result(DataFrame result, const DataFrame& self) {
  return new_dataframe_object(frame::inherit_column_metadata(std::move(result), self));
}

// The union layout answers a Python object; its frame is copied out and wrapped afresh.
nb::object rewrap_mixed(nb::handle described, const DataFrame& self) {
  DataFrame copy = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(described);
    return frame::frame_clone(ref->value);
  }();
  return wrap_describe_result(std::move(copy), self);
}

DataFrame take_positions(const DataFrame& frame, const std::vector<std::uint64_t>& positions) {
  return with_engine_errors([&] { return frame::frame_take_columns(frame, positions); });
}

}  // namespace describe_frame_local
}  // namespace

std::vector<std::string> parse_dtype_selectors(nb::handle value) {
  std::vector<std::string> out;
  if (!value.is_valid() || value.is_none()) return out;
  if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
    for (nb::handle item : value) out.push_back(describe_dtype_name(item));
    return out;
  }
  out.push_back(describe_dtype_name(value));
  return out;
}

bool describe_selector_matches(const types::DType& d, std::string_view selector) {
  using types::DTypeKind;
  if (selector == "all") return true;
  if (selector == "bool" || selector == "boolean") return d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable);
  if (selector == "number") return describe_frame_local::is_describe_numeric(d);
  if (selector == "object") return d.is(DTypeKind::Utf8);
  if (selector == "category") return d.is(DTypeKind::Categorical);
  if (selector == "datetime" || selector == "datetime64" || selector == "datetime64[ns]")
    return d.is(DTypeKind::Datetime64);
  if (selector == "timedelta" || selector == "timedelta64" || selector == "timedelta64[ns]")
    return d.is(DTypeKind::Timedelta64);
  return types::dtype_name(d) == selector;
}

nb::object frame_describe_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace describe_frame_local;
  static const Signature sig("DataFrame.describe", {pos("percentiles"), pos("include"), pos("exclude")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::vector<double>> percentiles = read_describe_percentiles(a.given(0) ? a[0] : nb::handle());
  const std::vector<std::string> include = parse_dtype_selectors(a.given(1) ? a[1] : nb::handle());
  const std::vector<std::string> exclude = parse_dtype_selectors(a.given(2) ? a[2] : nb::handle());
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const DataFrame& frame = ref->value;
  // Columns are read by position throughout, so that each of several namesakes counts.
  const std::vector<PositionedColumn> columns = columns_by_position(frame);

  if (!include.empty() || !exclude.empty()) {
    std::vector<std::uint64_t> positions;
    bool all_numeric = true;
    bool any_numeric_or_datetime = false;
    for (const PositionedColumn& c : columns) {
      const types::DType& d = c.column->dtype();
      if (!selected(d, include, exclude)) continue;
      positions.push_back(c.position);
      all_numeric = all_numeric && is_describe_numeric(d);
      any_numeric_or_datetime = any_numeric_or_datetime || is_describe_numeric(d) || d.is(DTypeKind::Datetime64);
    }
    const DataFrame chosen = take_positions(frame, positions);
    if (all_numeric) return wrap_describe_result(describe_numeric_frame(chosen, percentiles), frame);
    if (any_numeric_or_datetime) return rewrap_mixed(describe_mixed_columns(chosen, percentiles), frame);
    return wrap_describe_result(describe_selected_all(chosen), frame);
  }

  bool naive_datetime = false;
  bool any_numeric = false;
  for (const PositionedColumn& c : columns) {
    naive_datetime = naive_datetime || is_naive_datetime(c.column->dtype());
    any_numeric = any_numeric || is_describe_numeric(c.column->dtype());
  }
  if (naive_datetime) {
    std::vector<std::uint64_t> positions;
    for (const PositionedColumn& c : columns) {
      const types::DType& d = c.column->dtype();
      if (is_describe_numeric(d) || is_naive_datetime(d)) positions.push_back(c.position);
    }
    return rewrap_mixed(describe_mixed_columns(take_positions(frame, positions), percentiles), frame);
  }
  if (any_numeric) return wrap_describe_result(describe_numeric_frame(frame, percentiles), frame);
  return wrap_describe_result(describe_selected_all(frame), frame);
}

}  // namespace qv::py
