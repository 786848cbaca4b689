// The concatenation services of the Python layer: the one concatenation operation
// every caller uses, and the reading of a `names` argument.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/label_name.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// Concatenation with the kept dtypes (categoricals, bool beside numbers, mixed zones,
// categorical row indexes). A null `axis`, `keys` or `kwargs` handle means not given;
// the core removes the keywords it consumes from `kwargs`. Raises nb::python_error.
nb::object concat_kept_dtypes(nb::handle objs, nb::handle axis, std::string_view join, bool ignore_index,
                              nb::handle keys, bool sort, nb::handle kwargs);

// None gives no names (nullopt); a str one name; any other iterable one name per item
// (None items unnamed). Raises nb::python_error.
std::optional<std::vector<std::optional<index::LabelName>>> py_to_level_names(nb::handle names);

// ---- inside the concatenation ----

using LevelNameList = std::vector<std::optional<index::LabelName>>;

// The concatenation core: keywords, pieces, the engine join and the result labels.
nb::object concat_impl(nb::handle objs, nb::handle axis, std::string_view join, bool ignore_index, nb::handle keys,
                       bool sort, nb::handle kwargs);
// `axis` is the integer 1 or the string "columns"; raises nothing.
bool is_columns_axis(nb::handle axis);

// The Series result's labels: keyed rows, or rows appended across time zones.
frame::Series label_concat_series(frame::Series result, std::span<const frame::Series> pieces,
                                  const std::optional<std::vector<types::IndexLabel>>& keys,
                                  const std::optional<LevelNameList>& names, bool ignore_index);

// The (key, column) column MultiIndex of tables placed side by side under keys.
index::MultiIndex keyed_column_multiindex(std::span<const frame::DataFrame> pieces,
                                          std::span<const types::IndexLabel> keys);

struct FrameLabelRequest {
  std::int64_t axis = 0;
  std::optional<std::vector<types::IndexLabel>> keys;  // the keys that stayed
  std::optional<LevelNameList> names;
  bool ignore_index = false;
  bool unnamed_series_only = false;  // every piece was a Series without a name
  std::optional<index::MultiIndex> column_multiindex;
};
// The table result's labels after the engine join.
frame::DataFrame label_concat_frame(frame::DataFrame result, std::span<const frame::DataFrame> pieces,
                                    FrameLabelRequest request);

// The row labels of indexes in different time zones appended; none when the zones agree.
std::optional<index::Index> mixed_time_zone_row_labels(std::span<const index::Index* const> indexes);

}  // namespace qv::py
