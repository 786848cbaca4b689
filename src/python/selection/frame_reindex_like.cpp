// reindex_like of DataFrame: the rows and columns of another object.
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/select/reindex_fill.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_column.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/selection/frame_selection.h"

namespace qv::py {

using frame::DataFrame;

namespace {
namespace frame_reindex_like_local {

index::Index rl_axis_of(nb::handle other, const char* attr) {
  nb::object labels = other.attr(attr);
  const Py_ssize_t n = PyObject_Length(labels.ptr());
  if (n < 0) throw nb::python_error();
  return index_arg_for_data(labels, static_cast<std::uint64_t>(n));
}

}  // namespace frame_reindex_like_local
}  // namespace

DataFrame py_frame_reindex_like(const DataFrame& frame, nb::handle other, std::optional<std::string_view> method,
                                std::optional<std::int64_t> limit, nb::handle tolerance) {
  reject_unsupported_kwargs("DataFrame.reindex_like", {{"tolerance", !tolerance.is_valid() || tolerance.is_none()}});
  // A fill method fills the rows; the columns take exact labels only.
  if (method && *method != "pad" && *method != "ffill" && *method != "backfill" && *method != "bfill" &&
      *method != "nearest") {
    raise_value_error(
        fmt::format("Invalid fill method. Expecting pad (ffill), backfill (bfill) or nearest. Got {}", *method));
  }
  std::optional<std::uint64_t> fill_limit;
  if (limit) fill_limit = static_cast<std::uint64_t>(*limit);
  const index::Index rows = frame_reindex_like_local::rl_axis_of(other, "index");
  const index::Index cols = frame_reindex_like_local::rl_axis_of(other, "columns");
  try {
    const DataFrame by_rows =
        method ? frame::reindex::frame_reindex_rows_with_method(
                     frame, std::vector<types::IndexLabel>(index::index_values_slice(rows).begin(),
                                                           index::index_values_slice(rows).end()),
                     *method, fill_limit, std::nullopt)
               : frame::reindex::frame_reindex_rows(frame, rows);
    const std::uint64_t n = frame::frame_row_count(by_rows);
    std::vector<std::pair<std::string, columnar::Column>> pairs;
    frame::NameList names;
    std::vector<types::IndexLabel> labels;
    for (const types::IndexLabel& label : index::index_values_slice(cols)) {
      std::string name = types::label_to_string(label);
      const columnar::Column* column = frame::frame_column(by_rows, name);
      columnar::Column values = column ? columnar::column_clone(*column)
                                       : columnar::column_from_f64_vec(
                                             std::vector<double>(n, std::numeric_limits<double>::quiet_NaN()));
      names.push_back(name);
      pairs.emplace_back(std::move(name), std::move(values));
      labels.push_back(label);
    }
    DataFrame out = frame::frame_from_store(index::index_clone(rows), std::nullopt,
                                            frame::column_store_from_pairs(std::move(pairs)), std::move(names),
                                            std::nullopt);
    out.columns.name = cols.name();
    return frame_with_column_labels(std::move(out), labels);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
