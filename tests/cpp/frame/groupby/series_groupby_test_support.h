// Key columns of every storage the SeriesGroupBy paths read, and compact texts of groups.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/series_group_ids.h"
#include "frame/groupby/series_grouping.h"
#include "frame_test_support.h"

namespace qv::frame::testing {

using columnar::column_from_f64_vec;
using types::Scalar;

// Utf8 values held as Scalars, every row valid, no contiguous buffer.
inline Column text_scalars(const std::vector<std::string>& texts) {
  std::vector<Scalar> values;
  for (const auto& t : texts) values.push_back(Scalar::utf8(t));
  const std::uint64_t n = values.size();
  return Column(types::DType(types::DTypeKind::Utf8),
                columnar::make_storage(columnar::MaterializedScalars{columnar::share_vec(std::move(values))}),
                columnar::validity_new_all_valid(n));
}

inline Column categorical(std::vector<std::int32_t> codes, std::vector<Scalar> categories) {
  return columnar::column_from_codes_and_categories(std::move(codes), columnar::CategoricalMeta{std::move(categories), false});
}

// Int64 with missing rows (none marks one).
inline Column nullable_ints(const std::vector<std::optional<std::int64_t>>& values) {
  std::vector<Scalar> scalars;
  for (const auto& v : values) scalars.push_back(v ? Scalar::int64(*v) : Scalar::null());
  return columnar::column_new(types::DType(types::DTypeKind::Int64), std::move(scalars));
}

inline std::vector<Scalar> texts_as_scalars(const std::vector<std::string>& texts) {
  std::vector<Scalar> out;
  for (const auto& t : texts) out.push_back(Scalar::utf8(t));
  return out;
}

// The grouped Series holds the row numbers; the key Series is named "k".
inline SeriesGrouping grouping_of(Column key, std::shared_ptr<const SeriesGroupIdsCell> cell = nullptr) {
  const auto n = static_cast<std::int64_t>(columnar::column_len(key));
  std::vector<std::int64_t> rows(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = i;
  Series values = series_new_named_str("v", index::default_range_index(n), ints(std::move(rows)));
  Series key_series = series_new_named_str("k", index::default_range_index(n), std::move(key));
  return series_grouping(std::move(values), std::move(key_series), std::move(cell));
}

// A cell that already says "no dense ids", so that the operations take the keyed road.
inline std::shared_ptr<const SeriesGroupIdsCell> no_ids_cell() {
  auto cell = std::make_shared<const SeriesGroupIdsCell>();
  cell->set(std::nullopt);
  return cell;
}

inline std::string rows_text(const std::vector<std::uint64_t>& rows) {
  std::string out;
  for (const auto r : rows) out += (out.empty() ? "" : ",") + std::to_string(r);
  return out;
}

// "label:rows|label:rows" in group order, read through the key map.
inline std::string groups_text(const SeriesGroupKeys& keys) {
  std::string out;
  for (std::uint64_t g = 0; g < keys.group_count(); ++g) {
    if (g > 0) out += "|";
    std::string label;
    types::label_display(keys.labels[g], label);
    out += label + ":" + rows_text(keys.rows_of(keys.keys[g]));
  }
  return out;
}


inline std::string ids_text(const std::optional<SeriesGroupIds>& ids) {
  if (!ids) return "none";
  return rows_text(*ids->ids) + "/" + std::to_string(ids->groups);
}

}  // namespace qv::frame::testing
