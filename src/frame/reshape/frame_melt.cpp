#include "frame/reshape/frame_melt.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include <absl/container/flat_hash_set.h>

#include "columnar/gather/gather.h"
#include "columnar/gather/typed_concat.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "types/dtype_rules.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace frame_melt_local {

using types::DType;
using types::DTypeKind;
using types::Scalar;

const Column& melt_column(const DataFrame& frame, const std::string& name) {
  const Column* column = frame_column(frame, name);
  if (column == nullptr) throw FrameError::compatibility_rejected("missing column: " + name);
  return *column;
}

// The rows of every value column, block after block, under their common dtype (object
// when they have none).
Column stacked_values(std::span<const Column* const> columns, std::uint64_t rows) {
  // One block is the column itself, whatever its dtype (categoricals included).
  if (columns.size() == 1) return *columns.front();
  // Booleans beside other dtypes keep their own values in an object column: a numeric
  // common dtype would turn True into 1.
  auto is_bool = [](const Column* c) {
    return c->dtype().is(DTypeKind::Bool) || c->dtype().is(DTypeKind::BoolNullable);
  };
  if (std::any_of(columns.begin(), columns.end(), is_bool) && !std::all_of(columns.begin(), columns.end(), is_bool)) {
    std::vector<Scalar> cells;
    cells.reserve(rows * columns.size());
    for (const Column* c : columns) {
      auto values = columnar::column_values(*c);
      cells.insert(cells.end(), values.begin(), values.end());
    }
    return columnar::column_object_from_scalars(std::move(cells));
  }
  if (auto typed = columnar::column_concat(columns)) return std::move(*typed);
  std::optional<DType> common;
  bool all_i64 = true;
  for (const Column* c : columns) {
    all_i64 = all_i64 && columnar::column_i64_slice(*c).has_value();
    if (!common) {
      common = c->dtype();
      continue;
    }
    try {
      common = types::common_dtype(*common, c->dtype());
    } catch (const qv::Error&) {
      common.reset();
      break;
    }
  }
  if (all_i64 && common && common->is(DTypeKind::Int64)) {
    std::vector<std::int64_t> out;
    out.reserve(rows * columns.size());
    for (const Column* c : columns) {
      auto slice = *columnar::column_i64_slice(*c);
      out.insert(out.end(), slice.begin(), slice.end());
    }
    return columnar::column_from_i64_vec(std::move(out));
  }
  std::vector<Scalar> cells;
  cells.reserve(rows * columns.size());
  for (const Column* c : columns) {
    auto values = columnar::column_values(*c);
    cells.insert(cells.end(), values.begin(), values.end());
  }
  if (common && !common->is(DTypeKind::Categorical)) {
    try {
      return columnar::column_new(*common, cells);
    } catch (const qv::Error&) {
    }
  }
  return columnar::column_object_from_scalars(std::move(cells));
}

// Int64 and Float64 columns without missing cells repeated block after block by copies of
// their span; none for any other column.
std::optional<Column> tiled_plain(const Column& column, std::uint64_t blocks) {
  if (columnar::column_has_nulls(column)) return std::nullopt;
  auto tile = [&](auto span) {
    using T = typename decltype(span)::value_type;
    std::vector<std::remove_const_t<T>> out(span.size() * blocks);
    for (std::uint64_t b = 0; b < blocks; ++b) std::copy(span.begin(), span.end(), out.begin() + b * span.size());
    return out;
  };
  if (column.dtype().kind() == DTypeKind::Int64) {
    if (auto s = columnar::column_i64_slice(column)) return columnar::column_from_i64_vec(tile(*s));
  } else if (column.dtype().kind() == DTypeKind::Float64) {
    if (auto s = columnar::column_f64_slice(column)) return columnar::column_from_f64_vec(tile(*s));
  }
  return std::nullopt;
}

}  // namespace frame_melt_local
}  // namespace

DataFrame frame_melt(const DataFrame& frame, const std::vector<std::string>& ids,
                     const std::vector<std::string>& values, std::optional<std::string> var_name,
                     std::optional<std::string> value_name) {
  using namespace frame_melt_local;
  std::vector<const Column*> id_columns;
  for (const auto& name : ids) id_columns.push_back(&melt_column(frame, name));
  std::vector<std::string> value_names;
  std::vector<const Column*> value_columns;
  if (values.empty()) {
    // By position: a repeated label gives each of its columns a block of its own cells.
    absl::flat_hash_set<std::string_view> id_set(ids.begin(), ids.end());
    const auto all = frame_column_names(frame);
    for (std::uint64_t i = 0; i < all.size(); ++i) {
      if (id_set.contains(all[i])) continue;
      value_names.emplace_back(all[i]);
      value_columns.push_back(frame_column_at(frame, i));
    }
  } else {
    value_names = values;
    for (const auto& name : value_names) value_columns.push_back(&melt_column(frame, name));
  }

  const std::uint64_t rows = index::index_len(frame.index);
  const std::uint64_t blocks = value_columns.size();
  const std::uint64_t total = rows * blocks;

  std::vector<std::pair<std::string, Column>> pairs;
  NameList names;
  if (!id_columns.empty()) {
    std::vector<std::uint64_t> positions;
    for (std::size_t i = 0; i < id_columns.size(); ++i) {
      std::optional<Column> tiled = tiled_plain(*id_columns[i], blocks);
      if (!tiled) {
        if (positions.empty() && total != 0) {
          positions.resize(total);
          for (std::uint64_t b = 0; b < blocks; ++b) {
            for (std::uint64_t r = 0; r < rows; ++r) positions[b * rows + r] = r;
          }
        }
        tiled = columnar::column_take(*id_columns[i], positions);
      }
      pairs.emplace_back(ids[i], std::move(*tiled));
      names.push_back(ids[i]);
    }
  }
  // Each block repeats one name: written by copies into buffers sized once.
  std::uint64_t name_bytes = 0;
  for (const std::string& name : value_names) name_bytes += name.size();
  std::vector<char> bytes(name_bytes * rows);
  std::vector<std::uint64_t> offsets(total + 1);
  std::uint64_t at = 0;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    const std::string& name = value_names[b];
    for (std::uint64_t r = 0; r < rows; ++r) {
      std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      at += name.size();
      offsets[b * rows + r + 1] = at;
    }
  }
  std::string var = var_name.value_or("variable");
  std::string val = value_name.value_or("value");
  pairs.emplace_back(var, columnar::column_from_engine_utf8(std::move(bytes), std::move(offsets)));
  names.push_back(var);
  Column stacked = blocks == 0 ? columnar::column_object_from_scalars({})
                               : stacked_values(value_columns, rows);
  pairs.emplace_back(val, std::move(stacked));
  names.push_back(val);
  return frame_from_store(index::default_range_index(static_cast<std::int64_t>(total)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
}

DataFrame frame_from_columns_and_index(std::vector<std::pair<std::string, std::vector<types::Scalar>>> entries,
                                       std::optional<Index> index) {
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(entries.size());
  for (auto& [name, values] : entries) pairs.emplace_back(name, columnar::column_from_scalars(std::move(values)));
  std::uint64_t rows = 0;
  if (index) {
    rows = index::index_len(*index);
  } else if (!pairs.empty()) {
    rows = columnar::column_len(pairs.front().second);
  }
  for (const auto& [name, column] : pairs) {
    if (columnar::column_len(column) != rows) throw FrameError::length_mismatch(rows, columnar::column_len(column));
  }
  NameList names;
  names.reserve(pairs.size());
  for (const auto& [name, column] : pairs) names.push_back(name);
  Index row_index = index ? std::move(*index) : index::default_range_index(static_cast<std::int64_t>(rows));
  return frame_from_store(std::move(row_index), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

}  // namespace qv::frame
