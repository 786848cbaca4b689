#include "frame/model/frame_unary.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/gather/element_services.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/arith/unary_ops.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/time_text.h"

namespace qv::frame {

namespace {

Series with_values(const Series& series, Column values) {
  Series out = series_clone(series);
  out.values = std::move(values);
  return out;
}

// The column name a transposed row gets from its label.
std::string label_text(const IndexLabel& label) {
  using types::IndexLabelKind;
  switch (label.kind()) {
    case IndexLabelKind::Int64:
      return fmt::format("{}", label.as_int64());
    case IndexLabelKind::Utf8:
      return label.as_utf8();
    case IndexLabelKind::Timedelta64:
      return types::format_timedelta_ns(label.as_timedelta_ns());
    case IndexLabelKind::Datetime64:
      return types::format_datetime_ns(label.as_datetime_ns());
    default: {
      std::string out;
      types::label_display(label, out);
      return out;
    }
  }
}

// Row `row` of every source, as one Float64 column under `name`.
void write_transposed_row(std::string name, std::uint64_t row, F64Sources sources, TransposeOutput out,
                          std::uint64_t& next_slot) {
  std::vector<double> values;
  values.reserve(sources.size());
  for (const auto& source : sources) {
    QV_CHECK(row < source.size(), "transpose source row out of bounds");
    values.push_back(source[row]);
  }
  QV_CHECK(next_slot < out.size(), "transpose output slot in bounds");
  out[next_slot++] = StoreEntry{std::move(name), columnar::column_from_f64_vec(std::move(values))};
}

}  // namespace

Series series_abs(const Series& series) { return with_values(series, columnar::column_abs(series.values)); }
Series series_negate(const Series& series) { return with_values(series, columnar::column_negate(series.values)); }
Series series_invert(const Series& series) { return with_values(series, columnar::column_invert(series.values)); }
// Unary plus changes no value; the copy shares the buffers.
Series series_positive(const Series& series) { return series_clone(series); }

Column frame_unary_column(const DataFrame& frame, std::uint64_t j, SeriesOp op) {
  const Series result = op(frame_column_series_at(frame, j));
  return columnar::column_clone(result.values);
}

DataFrame par_map_columns(const DataFrame& frame, SeriesOp op, std::uint64_t threshold) {
  const std::uint64_t n = column_store_len(frame.store);
  const std::uint64_t rows = index::index_len(frame.index);
  std::vector<Column> columns = columnar::par_map_columns(
      n, rows,
      [&frame, op](std::uint64_t i) { return frame_unary_column(frame, i, op); },
      columnar::column_fan_out::kByPosition.with_threshold(threshold));
  return frame_with_columns(frame, std::move(columns));
}

DataFrame frame_abs(const DataFrame& frame) { return par_map_columns(frame, series_abs, kAbsParallelCells); }
DataFrame frame_neg(const DataFrame& frame) { return par_map_columns(frame, series_negate, kNegParallelCells); }
DataFrame frame_invert(const DataFrame& frame) { return par_map_columns(frame, series_invert, kInvertParallelCells); }
DataFrame frame_pos(const DataFrame& frame) { return par_map_columns(frame, series_positive, kPosParallelCells); }

std::vector<Column> gather_columns_by_name(const DataFrame& frame, std::span<const std::string> names) {
  std::vector<Column> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    const Column* column = column_lookup_materialized(frame.store, name);
    QV_CHECK(column != nullptr, "column name listed in order must exist");
    out.push_back(columnar::column_clone(*column));
  }
  return out;
}

std::vector<const Column*> column_refs_at(const DataFrame& frame, std::uint64_t start, std::uint64_t end) {
  std::vector<const Column*> out;
  if (end <= start) return out;
  out.reserve(end - start);
  for (std::uint64_t p = start; p < end; ++p) {
    const Column* column = frame_column_at(frame, p);
    QV_CHECK(column != nullptr, "column position in bounds");
    out.push_back(column);
  }
  return out;
}

void transpose_float64_rows_labels(std::span<const IndexLabel> labels, std::uint64_t first_row, F64Sources sources,
                                   TransposeOutput out, std::uint64_t& next_slot) {
  for (std::uint64_t k = 0; k < labels.size(); ++k) {
    write_transposed_row(label_text(labels[k]), first_row + k, sources, out, next_slot);
  }
}

void transpose_float64_rows_int64(std::span<const std::int64_t> labels, std::uint64_t first_row,
                                  F64Sources sources, TransposeOutput out, std::uint64_t& next_slot) {
  for (std::uint64_t k = 0; k < labels.size(); ++k) {
    write_transposed_row(fmt::format("{}", labels[k]), first_row + k, sources, out, next_slot);
  }
}

void transpose_float64_rows_range(std::uint64_t i0, std::uint64_t i1, std::int64_t label0, F64Sources sources,
                                  TransposeOutput out, std::uint64_t& next_slot) {
  for (std::uint64_t row = i0; row < i1; ++row) {
    std::int64_t label = 0;
    const bool overflow = row > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
                          __builtin_add_overflow(label0, static_cast<std::int64_t>(row), &label);
    QV_CHECK(!overflow, "transposed row label must fit in i64");
    write_transposed_row(fmt::format("{}", label), row, sources, out, next_slot);
  }
}

}  // namespace qv::frame
