// melt and DataFrame.melt: the engine melt, the caller's row labels when asked, and one
// variable column per level for a column MultiIndex.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/reshape/frame_melt.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_label.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "types/scalar_convert.h"

namespace qv::py {

namespace {
namespace frame_melt_method_local {

using frame::DataFrame;

frame::Column checked_column(std::vector<types::Scalar> values) {
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// One column per column level (named after the level, else "variable_{i}"), then the
// value column, over R's rows.
DataFrame level_column_layout(const DataFrame& frame, const DataFrame& melted, const std::string& value_name) {
  const frame::Column* value = frame::frame_column(melted, value_name);
  if (value == nullptr) raise_key_error(value_name);
  const index::MultiIndex& mi = *frame.column_multiindex;
  const std::uint64_t rows = index::index_len(frame.index);
  const std::uint64_t width = index::multiindex_height(mi);
  std::vector<std::pair<std::string, frame::Column>> pairs;
  frame::NameList names;
  std::vector<types::IndexLabel> labels;
  for (std::uint64_t level = 0; level < mi.levels.size(); ++level) {
    std::vector<types::Scalar> cells;
    cells.reserve(rows * width);
    for (std::uint64_t c = 0; c < width; ++c) {
      types::Scalar cell = types::label_scalar(mi.levels[level][c]);
      for (std::uint64_t r = 0; r < rows; ++r) cells.push_back(cell);
    }
    const auto& name = level < mi.names.size() ? mi.names[level] : std::nullopt;
    types::IndexLabel label =
        name ? index::name_to_label(*name) : types::label_from_str(fmt::format("variable_{}", level));
    std::string text = types::label_to_string(label);
    names.push_back(text);
    labels.push_back(std::move(label));
    pairs.emplace_back(std::move(text), checked_column(std::move(cells)));
  }
  names.push_back(value_name);
  labels.push_back(types::label_from_str(value_name));
  pairs.emplace_back(value_name, *value);
  DataFrame out = frame::frame_from_store(index::index_clone(melted.index), std::nullopt,
                                          frame::column_store_from_pairs(std::move(pairs)), std::move(names),
                                          std::nullopt);
  return frame_with_column_labels(std::move(out), labels);
}

}  // namespace frame_melt_method_local
}  // namespace

frame::DataFrame melt_impl(const frame::DataFrame& frame, nb::handle id_vars, nb::handle value_vars,
                    std::optional<std::string> var_name, std::optional<std::string> value_name,
                    std::optional<std::int64_t> col_level, bool ignore_index);

frame::DataFrame melt_impl(const frame::DataFrame& frame, nb::handle id_vars, nb::handle value_vars,
                    std::optional<std::string> var_name, std::optional<std::string> value_name,
                    std::optional<std::int64_t> col_level, bool ignore_index) {
  using namespace frame_melt_method_local;
  if (col_level && *col_level != 0) raise_not_supported("DataFrame.melt(col_level=...)");
  const std::vector<std::string> ids = extract_given_column_names(id_vars);
  const std::vector<std::string> values = extract_given_column_names(value_vars);
  // A named label borne by several columns names no one column.
  const auto all = frame::frame_column_names(frame);
  for (const auto* named : {&ids, &values}) {
    for (const std::string& name : *named) {
      if (std::count(all.begin(), all.end(), name) > 1) {
        raise_value_error(fmt::format("The column label '{}' is not unique.", name));
      }
    }
  }
  const bool var_given = var_name.has_value();
  const std::string value_text = value_name.value_or("value");
  frame::DataFrame r = frame::frame_melt(frame, ids, values, std::move(var_name), value_name);
  if (!ignore_index) {
    const std::uint64_t n = index::index_len(frame.index);
    std::uint64_t m = values.size();
    if (m == 0) {
      for (std::string_view name : frame::frame_column_names(frame)) {
        if (std::find(ids.begin(), ids.end(), name) == ids.end()) ++m;
      }
    }
    if (n > 0 && m > 0) {
      const auto own = index::index_values_slice(frame.index);
      index::LabelVec labels;
      labels.reserve(n * m);
      for (std::uint64_t b = 0; b < m; ++b) labels.insert(labels.end(), own.begin(), own.end());
      r.index = index::index_new(std::move(labels));
    }
  }
  if (frame.column_multiindex && ids.empty() && values.empty() && !var_given) {
    r = level_column_layout(frame, r, value_text);
  }
  return r;
}

}  // namespace qv::py
