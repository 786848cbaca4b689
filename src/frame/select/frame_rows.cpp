#include "frame/select/frame_rows.h"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "index/index.h"
#include "index/label_name.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace frame_rows_local {

using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;

[[noreturn]] void rejected(std::string text) { throw FrameError::compatibility_rejected(std::move(text)); }

bool same_dtype(const types::DType& a, const types::DType& b) {
  return a.kind() == b.kind() && (a.kind() != DTypeKind::Datetime64 || a.tz() == b.tz());
}

bool all_int_or_float(const std::vector<types::DType>& dtypes) {
  for (const types::DType& d : dtypes)
    if (!d.is(DTypeKind::Int64) && !d.is(DTypeKind::Float64)) return false;
  return true;
}

// The inferred column; values no single dtype can hold stay as they are in an object
// column rather than failing or turning into texts.
Column inferred_or_object(std::vector<Scalar> values) {
  try {
    return columnar::column_from_scalars(values);
  } catch (const qv::Error&) {
    return columnar::column_object_from_scalars(std::move(values));
  }
}

}  // namespace frame_rows_local
}  // namespace

Series frame_row_as_series(const DataFrame& frame, std::uint64_t row) {
  using namespace frame_rows_local;
  if (row >= index::index_len(frame.index)) rejected(fmt::format("row {} out of bounds", row));
  const std::vector<std::string_view> names = frame_column_names(frame);
  std::vector<IndexLabel> labels;
  std::vector<Scalar> values;
  std::vector<types::DType> dtypes;
  labels.reserve(names.size());
  values.reserve(names.size());
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    labels.push_back(column_label_by_name(frame.columns, names[j]));
    const Column* column = frame_column_at(frame, j);
    if (column == nullptr) rejected(fmt::format("column '{}' not found", names[j]));
    std::optional<Scalar> value = columnar::column_scalar_at(*column, row);
    if (!value) rejected(fmt::format("row {} out of bounds", row));
    values.push_back(std::move(*value));
    bool seen = false;
    for (const types::DType& d : dtypes) seen = seen || same_dtype(d, column->dtype());
    if (!seen) dtypes.push_back(column->dtype());
  }
  LabelName name = index::label_name_from_label(index::index_values_slice(frame.index)[row]);
  Column column = [&] {
    if (dtypes.size() <= 1) return inferred_or_object(std::move(values));
    if (all_int_or_float(dtypes)) {
      for (Scalar& v : values)
        if (v.is(types::ScalarTag::Int64)) v = Scalar::float64(static_cast<double>(v.as_int64()));
      return inferred_or_object(std::move(values));
    }
    return columnar::column_object_from_scalars(std::move(values));
  }();
  Index index = index::index_new(std::move(labels));
  if (auto range = frame_column_range(frame)) index.set_range_span(*range);
  Series out = series_new(std::move(name), std::move(index), std::move(column));
  if (frame.column_multiindex) out = row_multiindex_from_columns(frame, std::move(out));
  return out;
}

std::vector<RowTuple> frame_itertuples_rows(const DataFrame& frame) {
  const std::uint64_t rows = index::index_len(frame.index);
  const std::uint64_t width = frame_shape(frame).second;
  std::vector<std::span<const types::Scalar>> columns;
  columns.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column position in bounds");
    columns.push_back(columnar::column_values(*column));
    QV_CHECK(columns.back().size() == rows, "column position in bounds");
  }
  const std::span<const types::IndexLabel> labels = index::index_values_slice(frame.index);
  std::vector<RowTuple> out;
  out.reserve(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    RowTuple t{labels[i], {}};
    t.values.reserve(width);
    for (const auto& c : columns) t.values.push_back(c[i]);
    out.push_back(std::move(t));
  }
  return out;
}

SqueezeResult frame_squeeze(const DataFrame& frame, std::int64_t axis) {
  using namespace frame_rows_local;
  const auto [rows, width] = frame_shape(frame);
  if (axis == 0 && rows == 1) {
    std::vector<IndexLabel> labels = frame_column_labels(frame);
    std::vector<Scalar> values;
    values.reserve(width);
    for (std::uint64_t j = 0; j < width; ++j) {
      const Column* column = frame_column_at(frame, j);
      QV_CHECK(column != nullptr, "column position in bounds");
      std::optional<Scalar> value = columnar::column_scalar_at(*column, 0);
      QV_CHECK(value.has_value(), "column position in bounds");
      values.push_back(std::move(*value));
    }
    std::string name;
    types::label_display(index::index_values_slice(frame.index)[0], name);
    Column column = inferred_or_object(std::move(values));
    return series_new_named(std::move(name), index::index_new(std::move(labels)), std::move(column));
  }
  if (axis == 1 && width == 1) {
    const std::optional<std::string> name = column_name_at(frame, 0);
    const Column* column = frame_column_at(frame, 0);
    QV_CHECK(name.has_value() && column != nullptr, "column position in bounds");
    return series_new_named(*name, frame_row_index(frame), columnar::column_clone(*column));
  }
  return frame_clone(frame);
}

}  // namespace qv::frame
