#include "python/reductions/quantile_frame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/data_frame.h"
#include "frame/reductions/describe.h"
#include "frame/reductions/frame_quantile.h"
#include "frame/reductions/series_describe.h"
#include "frame/reductions/series_quantile.h"
#include "frame/reshape/frame_transpose.h"
#include "frame/select/column_take.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/quantile_series.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/reduction_helpers.h"

namespace qv::py {

namespace {
namespace quantile_frame_local {

using columnar::Column;
using frame::DataFrame;
using frame::Series;
using types::DTypeKind;
using types::Scalar;

bool is_describe_numeric(const types::DType& d) {
  return d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64) || d.is(DTypeKind::Int64Nullable) ||
         d.is(DTypeKind::Float64Nullable);
}
// Bool too: the list form reads booleans as 0 and 1.
bool is_quantile_capable(const types::DType& d) {
  return is_describe_numeric(d) || d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable);
}

std::uint64_t column_count(const DataFrame& frame) { return frame::frame_shape(frame).second; }

const Column& column_at(const DataFrame& frame, std::uint64_t position) {
  const Column* column = frame::frame_column_at(frame, position);
  if (!column) QV_PANIC("column in bounds");
  return *column;
}

// numeric_only keeps the number and boolean columns, nullable ones too, in column order.
DataFrame working_frame(const DataFrame& frame, bool numeric_only) {
  if (!numeric_only) return frame::frame_clone(frame);
  std::vector<std::uint64_t> positions;
  for (std::uint64_t j = 0; j < column_count(frame); ++j)
    if (is_quantile_capable(column_at(frame, j).dtype())) positions.push_back(j);
  return with_engine_errors([&] { return frame::frame_take_columns(frame, positions); });
}

Series wrap_quantile_series(Series result, int axis, const DataFrame& self, bool numeric_only) {
  if (axis == 0) result = restore_reduction_dtype(std::move(result), self, "quantile", 0, numeric_only);
  return result;
}

// Values at q under another interpolation than the engine's linear one, over the
// describe-numeric columns: per column (axis 0) or per row (axis 1).
std::vector<Scalar> requantile(const DataFrame& f, int axis, double q, const std::string& interpolation) {
  std::vector<Column> columns;
  for (std::uint64_t j = 0; j < column_count(f); ++j)
    if (is_describe_numeric(column_at(f, j).dtype())) columns.push_back(column_at(f, j));
  std::vector<Scalar> out;
  with_engine_errors([&] {
    if (axis == 0) {
      for (const Column& column : columns) {
        const Series s = frame::series_new_named_str("", frame::index_clone(f.index), columnar::column_clone(column));
        out.push_back(frame::series_quantile(s, interpolation, q));
      }
      return;
    }
    const std::uint64_t rows = frame::frame_row_count(f);
    for (std::uint64_t r = 0; r < rows; ++r) out.push_back(row_quantile(row_values_of_columns(columns, r), q, interpolation));
  });
  return out;
}

nb::object scalar_form(const DataFrame& self, const DataFrame& f, int axis, double q, const std::string& interpolation,
                       bool numeric_only) {
  const Series base =
      with_engine_errors([&] { return axis == 0 ? frame::frame_quantile_columns(f, q) : frame::frame_quantile_rows(f, q); });
  const index::LabelName name = index::label_name_from_label(types::IndexLabel::float64(q));
  Column values = columnar::column_clone(base.values);
  if (interpolation != "linear") {
    std::vector<Scalar> again = requantile(f, axis, q, interpolation);
    try {
      values = columnar::column_from_scalars(std::move(again));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }
  Series named = with_engine_errors([&] { return frame::series_from_parts(name, frame::index_clone(base.index), std::move(values)); });
  return new_series_object(wrap_quantile_series(std::move(named), axis, self, numeric_only));
}

nb::object list_form(const DataFrame& self, const DataFrame& f, int axis, const std::vector<double>& fractions,
                     const std::string& interpolation) {
  const DataFrame source = axis == 1 ? with_engine_errors([&] { return frame::frame_transpose(f); }) : frame::frame_clone(f);
  // By position, so that columns sharing a name are each computed.
  std::vector<std::uint64_t> kept;
  std::vector<Column> results;
  for (std::uint64_t j = 0; j < column_count(source); ++j) {
    const Column& column = column_at(source, j);
    const types::DType& d = column.dtype();
    if (!is_quantile_capable(d)) continue;
    Series quantiles = with_engine_errors([&] {
      const Series s = frame::series_new_named_str(frame::column_name_at(source, j).value_or(""),
                                                   frame::index_clone(source.index), columnar::column_clone(column));
      return frame::series_quantiles(s, fractions, interpolation);
    });
    if (axis == 0 && types::dtype_is_nullable(d)) {
      try {
        quantiles.values = columnar::column_astype(quantiles.values, types::DType(DTypeKind::Float64Nullable));
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }
    kept.push_back(j);
    results.push_back(std::move(quantiles.values));
  }
  DataFrame out = with_engine_errors([&] {
    index::LabelVec labels;
    for (const double q : fractions) labels.push_back(types::IndexLabel::float64(q));
    index::Index rows = index::index_new(std::move(labels));
    if (kept.empty()) return frame::frame_new_plain(std::move(rows), {}, {});
    return frame::frame_from_stat_columns(frame::frame_take_columns(source, kept), std::move(rows), std::move(results));
  });
  if (axis == 0) out = frame::inherit_frame_metadata(std::move(out), self);
  return new_dataframe_object(std::move(out));
}

}  // namespace quantile_frame_local
}  // namespace

nb::object frame_quantile_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace quantile_frame_local;
  static const Signature sig("DataFrame.quantile",
                             {pos("q"), pos("axis"), pos("numeric_only"), pos("interpolation"), pos("method")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool numeric_only = arg_flag(a, 2, "numeric_only", false);
  const std::string interpolation = a.given(3) ? std::string(arg_str(a[3], "interpolation")) : "linear";
  const std::optional<std::string_view> method = a.present(4) ? std::optional(arg_str(a[4], "method")) : std::nullopt;
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  if (method && *method != "single") reject_unsupported_kwargs("DataFrame.quantile", {{"method", false}});
  const int axis = a.present(1) ? parse_axis(a[1], "DataFrame").value_or(0) : 0;
  const DataFrame f = working_frame(ref->value, numeric_only);
  std::vector<const Column*> columns;
  for (std::uint64_t j = 0; j < column_count(f); ++j) columns.push_back(&column_at(f, j));
  check_quantile_operands(columns, axis == 0 ? QuantileOperandMode::AnyColumn : QuantileOperandMode::AllColumns);
  const QuantileFractions q = read_quantile_fractions(a.given(0) ? a[0] : nb::handle());
  if (!q.is_list) return scalar_form(ref->value, f, axis, q.values[0], interpolation, numeric_only);
  return list_form(ref->value, f, axis, q.values, interpolation);
}

}  // namespace qv::py
