#include "python/reductions/describe_mixed.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_set.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/series.h"
#include "frame/reductions/describe.h"
#include "frame/reductions/percentiles.h"
#include "index/index_edit.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/index/axis_objects.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/reductions/reduction_helpers.h"

namespace qv::py {

namespace {
namespace describe_mixed_local {

using frame::DataFrame;
using types::DTypeKind;

constexpr double kDefaultPercentiles[] = {0.25, 0.5, 0.75};

enum class Kind : std::uint8_t { Numeric, Datetime, Other };

Kind kind_of(const types::DType& d) {
  if (d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64) || d.is(DTypeKind::Int64Nullable) ||
      d.is(DTypeKind::Float64Nullable))
    return Kind::Numeric;
  if (d.is(DTypeKind::Datetime64)) return Kind::Datetime;
  return Kind::Other;
}

[[noreturn]] void raise_column_key_error(const std::string& name) {
  set_error_with_arg(PyExc_KeyError, nb::str(name.c_str(), name.size()));
  throw nb::python_error();
}

void append_new_labels(std::vector<std::string>& labels, const std::vector<std::string>& more) {
  for (const std::string& label : more) {
    bool seen = false;
    for (const std::string& have : labels) seen = seen || have == label;
    if (!seen) labels.push_back(label);
  }
}

std::vector<std::string> row_label_texts(const DataFrame& result) {
  std::vector<std::string> out;
  for (const types::IndexLabel& label : index::index_values_slice(result.index))
    out.push_back(label.is(types::IndexLabelKind::Utf8) ? label.as_utf8() : std::string());
  return out;
}

// The cells of one described column, one per union row label.
nb::list engine_cells(const DataFrame& result, const std::string& name, const std::vector<std::string>& union_labels) {
  const columnar::Column* column = frame::frame_column(result, name);
  if (!column) raise_column_key_error(name);
  StatRowMap rows;
  const std::vector<std::string> labels = row_label_texts(result);
  for (std::uint64_t r = 0; r < labels.size(); ++r) rows.emplace(labels[r], r);
  nb::list out;
  for (nb::object& cell : describe_stat_values(union_labels, rows, *column)) out.append(std::move(cell));
  return out;
}

// Repeated names are described under their positions, then the frame's labels go back on.
nb::object describe_namesakes(const DataFrame& frame, const std::optional<std::vector<double>>& percentiles) {
  frame::NameList positions;
  for (std::uint64_t j = 0; j < frame::frame_shape(frame).second; ++j) positions.push_back(std::to_string(j));
  const DataFrame renamed = with_engine_errors([&] { return frame::frame_set_column_names(frame, positions); });
  nb::object result = describe_mixed_columns(renamed, percentiles);
  if (frame.column_multiindex) {
    result.attr("columns") = multiindex_object(*frame.column_multiindex);
  } else {
    nb::list labels;
    for (const types::IndexLabel& label : frame::frame_column_labels(frame)) labels.append(label_to_py(label));
    result.attr("columns") = labels;
  }
  return result;
}

}  // namespace describe_mixed_local
}  // namespace

nb::object describe_mixed_columns(const frame::DataFrame& frame, const std::optional<std::vector<double>>& percentiles) {
  using namespace describe_mixed_local;
  const std::vector<std::string_view> names = frame::frame_column_names(frame);
  absl::flat_hash_set<std::string_view> distinct(names.begin(), names.end());
  if (distinct.size() != names.size()) return describe_namesakes(frame, percentiles);

  std::vector<std::string> numeric, datetime, other;
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    const columnar::Column* column = frame::frame_column_at(frame, j);
    if (!column) raise_column_key_error(std::string(names[j]));
    switch (kind_of(column->dtype())) {
      case Kind::Numeric: numeric.emplace_back(names[j]); break;
      case Kind::Datetime: datetime.emplace_back(names[j]); break;
      case Kind::Other: other.emplace_back(names[j]); break;
    }
  }
  const std::vector<double> checked = with_engine_errors([&] {
    return percentiles ? frame::check_percentiles(*percentiles)
                       : frame::check_percentiles({std::begin(kDefaultPercentiles), std::end(kDefaultPercentiles)});
  });
  std::vector<std::string> datetime_labels{"count", "mean", "min"};
  for (const double q : checked) datetime_labels.push_back(frame::percentile_label(q));
  datetime_labels.emplace_back("max");

  // Datetime statistics through the Series methods, so they come back as Timestamps.
  std::vector<std::vector<nb::object>> datetime_stats;
  for (const std::string& name : datetime) {
    const columnar::Column* column = frame::frame_column(frame, name);
    if (!column) raise_column_key_error(name);
    nb::object series = new_series_object(with_engine_errors([&] {
      return frame::series_new_named_str(name, frame::index_clone(frame.index), columnar::column_clone(*column));
    }));
    std::vector<nb::object> stats{series.attr("count")(), series.attr("mean")(), series.attr("min")()};
    for (const double q : checked) stats.push_back(series.attr("quantile")(nb::float_(q)));
    stats.push_back(series.attr("max")());
    datetime_stats.push_back(std::move(stats));
  }
  std::optional<DataFrame> numeric_result;
  if (!numeric.empty()) {
    numeric_result = with_engine_errors([&] {
      const DataFrame selected = frame::select_columns(frame, numeric);
      return percentiles ? frame::describe_numeric_percentiles(selected, *percentiles)
                         : frame::describe_numeric_default(selected);
    });
  }
  std::optional<DataFrame> other_result;
  if (!other.empty()) {
    static const std::vector<std::string> kAll{"all"};
    other_result = with_engine_errors(
        [&] { return frame::describe_selected_columns(frame::select_columns(frame, other), kAll, {}); });
  }

  std::vector<std::string> union_labels;
  if (other_result) append_new_labels(union_labels, {"count", "unique", "top", "freq"});
  if (!datetime.empty()) append_new_labels(union_labels, datetime_labels);
  if (numeric_result) append_new_labels(union_labels, row_label_texts(*numeric_result));

  nb::dict columns;
  for (const std::string_view name_view : names) {
    const std::string name(name_view);
    nb::list cells;
    std::size_t dt = 0;
    while (dt < datetime.size() && datetime[dt] != name) ++dt;
    if (dt < datetime.size()) {
      for (const std::string& label : union_labels) {
        std::size_t at = 0;
        while (at < datetime_labels.size() && datetime_labels[at] != label) ++at;
        cells.append(at < datetime_labels.size() ? datetime_stats[dt][at] : nb::float_(std::nan("")));
      }
    } else {
      bool is_numeric = false;
      for (const std::string& n : numeric) is_numeric = is_numeric || n == name;
      cells = engine_cells(is_numeric ? *numeric_result : *other_result, name, union_labels);
    }
    columns[nb::str(name.c_str(), name.size())] = cells;
  }
  nb::object index = typed_index_object(index::index_from_strings(union_labels));
  nb::object result = dataframe_type_object()(columns, nb::arg("index") = index);

  nb::dict nullable;
  for (const std::string& name : numeric) {
    const columnar::Column* column = frame::frame_column(frame, name);
    if (column && (column->dtype().is(DTypeKind::Int64Nullable) || column->dtype().is(DTypeKind::Float64Nullable)))
      nullable[nb::str(name.c_str(), name.size())] = "Float64";
  }
  if (nullable.size() > 0) result = result.attr("astype")(nullable);
  return result;
}

}  // namespace qv::py
