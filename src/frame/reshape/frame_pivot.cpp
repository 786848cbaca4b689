#include "frame/reshape/frame_pivot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "columnar/gather/gather.h"
#include "columnar/sort/position_sort.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "index/label_name.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace frame_pivot_local {

using types::IndexLabel;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

// A missing value becomes the null label of its kind, so it can key a row or column.
IndexLabel cell_label(const Scalar& value) {
  if (!value.is_missing()) return types::scalar_to_index_label(value);
  switch (value.tag()) {
    case ScalarTag::Null: return IndexLabel::null(value.null_kind());
    case ScalarTag::Float64: return IndexLabel::null(NullKind::NaN);
    default: return IndexLabel::null(NullKind::NaT);
  }
}

struct Factorized {
  std::vector<IndexLabel> labels;   // distinct, sorted, missing last
  std::vector<std::uint32_t> codes;  // per row, position in labels
};

// Distinct labels to sorted order, missing last; codes renumbered to match.
Factorized sorted_factorized(Factorized out) {
  std::vector<std::uint64_t> order(out.labels.size());
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  auto less = [&](std::uint64_t a, std::uint64_t b) {
    const bool ma = types::label_is_missing(out.labels[a]);
    const bool mb = types::label_is_missing(out.labels[b]);
    if (ma != mb) return mb;
    if (ma) return false;
    return types::label_cmp(out.labels[a], out.labels[b]) < 0;
  };
  columnar::stable_sort_positions(order, less);
  std::vector<std::uint32_t> rank(order.size());
  std::vector<IndexLabel> sorted;
  sorted.reserve(order.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    rank[order[i]] = i;
    sorted.push_back(std::move(out.labels[order[i]]));
  }
  out.labels = std::move(sorted);
  for (auto& c : out.codes) c = rank[c];
  return out;
}


// Typed keys straight from the column's span: one integer key per row, no Scalar or label
// per row. key_of(i) gives the row's key, label_of(i) the label of its first row.
template <class KeyOf, class LabelOf>
Factorized factorize_keys(std::uint64_t rows, const KeyOf& key_of, const LabelOf& label_of) {
  absl::flat_hash_map<std::uint64_t, std::uint32_t> seen;
  Factorized out;
  out.codes.resize(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    auto [it, inserted] = seen.try_emplace(key_of(i), static_cast<std::uint32_t>(out.labels.size()));
    if (inserted) out.labels.push_back(label_of(i));
    out.codes[i] = it->second;
  }
  return out;
}

// Integers spanning a narrow range: first-appearance codes through a table indexed by value.
std::optional<Factorized> factorize_narrow(std::span<const std::int64_t> v) {
  if (v.empty()) return std::nullopt;
  const auto [lo_it, hi_it] = std::minmax_element(v.begin(), v.end());
  const std::int64_t lo = *lo_it;
  const auto width = static_cast<std::uint64_t>(*hi_it) - static_cast<std::uint64_t>(lo);
  if (width >= v.size() * 4 + 1024) return std::nullopt;
  constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> table(width + 1, kUnseen);
  Factorized out;
  out.codes.resize(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::uint32_t& slot = table[static_cast<std::uint64_t>(v[i]) - static_cast<std::uint64_t>(lo)];
    if (slot == kUnseen) {
      slot = static_cast<std::uint32_t>(out.labels.size());
      out.labels.push_back(IndexLabel::int64(v[i]));
    }
    out.codes[i] = slot;
  }
  return out;
}

std::optional<Factorized> factorize_typed(const Column& column) {
  if (columnar::column_has_nulls(column)) return std::nullopt;
  const types::DTypeKind kind = column.dtype().kind();
  if (kind == types::DTypeKind::Int64) {
    const auto values = columnar::column_i64_slice(column);
    if (!values) return std::nullopt;
    const std::span<const std::int64_t> v = *values;
    if (auto dense = factorize_narrow(v)) return dense;
    return factorize_keys(
        v.size(), [&](std::uint64_t i) { return static_cast<std::uint64_t>(v[i]); },
        [&](std::uint64_t i) { return IndexLabel::int64(v[i]); });
  }
  if (kind == types::DTypeKind::Float64) {
    const auto values = columnar::column_f64_slice(column);
    if (!values) return std::nullopt;
    const std::span<const double> v = *values;
    // -0.0 keys as 0.0 and every NaN as one missing label, as the label rules have it.
    constexpr std::uint64_t kNaNKey = 0x7ff8000000000001ULL;
    return factorize_keys(
        v.size(),
        [&](std::uint64_t i) {
          const double x = v[i];
          return std::isnan(x) ? kNaNKey : std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x);
        },
        [&](std::uint64_t i) {
          const double x = v[i];
          return std::isnan(x) ? IndexLabel::null(NullKind::NaN) : IndexLabel::float64(x == 0.0 ? 0.0 : x);
        });
  }
  return std::nullopt;
}

Factorized factorize_sorted(const Column& column) {
  if (auto typed = factorize_typed(column)) return sorted_factorized(std::move(*typed));
  using Map = absl::flat_hash_map<IndexLabel, std::uint32_t, types::IndexLabelHash, types::IndexLabelEq>;
  Map seen;
  Factorized out;
  const auto values = columnar::column_values(column);
  out.codes.reserve(values.size());
  for (const Scalar& v : values) {
    IndexLabel label = cell_label(v);
    auto [it, inserted] = seen.try_emplace(label, static_cast<std::uint32_t>(out.labels.size()));
    if (inserted) out.labels.push_back(std::move(label));
    out.codes.push_back(it->second);
  }
  return sorted_factorized(std::move(out));
}

const Column& require_column(const DataFrame& frame, std::string_view name) {
  const Column* column = frame_column(frame, name);
  if (column == nullptr) {
    throw FrameError::compatibility_rejected("pivot: column '" + std::string(name) + "' not found",
                                             ErrorCategory::KeyError);
  }
  return *column;
}

}  // namespace frame_pivot_local
}  // namespace

DataFrame frame_pivot(const DataFrame& frame, std::string_view index, std::string_view columns,
                      std::string_view values) {
  using namespace frame_pivot_local;
  const Column& index_column = require_column(frame, index);
  const Column& columns_column = require_column(frame, columns);
  const Column& values_column = require_column(frame, values);

  Factorized rows = factorize_sorted(index_column);
  Factorized cols = factorize_sorted(columns_column);
  const std::uint64_t n_rows = rows.labels.size();
  const std::uint64_t n_cols = cols.labels.size();

  // Cell (r, c) at c * n_rows + r: the source row, column by column for the gathers.
  std::vector<columnar::OptPosition> cells(n_rows * n_cols);
  for (std::uint64_t i = 0; i < rows.codes.size(); ++i) {
    auto& cell = cells[cols.codes[i] * n_rows + rows.codes[i]];
    if (cell) throw FrameError::compatibility_rejected("pivot: duplicate entries, use pivot_table for aggregation");
    cell = i;
  }

  std::vector<std::pair<std::string, Column>> pairs;
  NameList names;
  pairs.reserve(n_cols);
  for (std::uint64_t c = 0; c < n_cols; ++c) {
    std::span<const columnar::OptPosition> positions(cells.data() + c * n_rows, n_rows);
    std::string name = types::label_to_string(cols.labels[c]);
    names.push_back(name);
    pairs.emplace_back(std::move(name), columnar::column_take_or_null(values_column, positions));
  }
  Index row_index = index::index_new(std::move(rows.labels));
  row_index.set_name(index::label_name_from_label(frame_column_label(frame, index)));
  return frame_from_store(std::move(row_index), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

}  // namespace qv::frame
