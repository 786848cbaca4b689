// A frame combined with a Series along the columns (axis 1) or the rows (axis 0).
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/decision_ledger.h"
#include "frame/binary/frame_arith.h"
#include "frame/binary/frame_maps.h"
#include "frame/binary/series_arith.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "index/label_name.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace frame_series_arith_local {

using types::Scalar;

constexpr std::string_view kDuplicateLabels = "cannot reindex on an axis with duplicate labels";

// n missing Float64 rows, or n copies of the value (dtype inferred).
Column value_column(const Scalar& value, std::uint64_t n) {
  if (value.is_missing())
    return columnar::column_new(types::DType(types::DTypeKind::Float64),
                                std::vector<Scalar>(n, Scalar::null(types::NullKind::NaN)));
  return columnar::column_from_scalars(std::vector<Scalar>(n, value));
}

bool has_repeats(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return std::adjacent_find(texts.begin(), texts.end()) != texts.end();
}

std::vector<std::string> label_texts(const Index& index) {
  std::vector<std::string> out;
  for (const auto& label : index::index_values_slice(index)) out.push_back(types::label_to_string(label));
  return out;
}

// Same labels in the same order: column i with value i, position by position.
DataFrame along_same_columns(const DataFrame& frame, const NameList& names, std::span<const Scalar> values,
                             ArithOp op, bool reversed) {
  const std::uint64_t rows = frame_row_count(frame);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(names.size());
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const Column* c = frame_column_at(frame, i);
    if (c == nullptr) QV_PANIC("column in bounds");
    const Series column = series_new_named_str(names[i], index_clone(frame.index), *c);
    const Series value = series_new_named_str(names[i], index_clone(frame.index), value_column(values[i], rows));
    const RuntimePolicy policy;
    DecisionLedger ledger;
    Series result = reversed ? series_binary_arith(value, column, op, policy, ledger)
                             : series_binary_arith(column, value, op, policy, ledger);
    pairs.emplace_back(names[i], std::move(result.values));
  }
  return frame_with_index_and_store(frame, index_clone(frame.index),
                                    column_store_from_parts(column_store_from_pairs(std::move(pairs))));
}

// Different labels: the union of the column and Series label texts, sorted byte-wise.
DataFrame along_other_columns(const DataFrame& frame, const Series& series, const NameList& frame_names,
                              const std::vector<std::string>& series_texts, std::span<const Scalar> values,
                              ArithOp op, bool reversed) {
  if (has_repeats(frame_names) || has_repeats(series_texts))
    throw FrameError::compatibility_rejected(std::string(kDuplicateLabels));
  const auto series_labels = index::index_values_slice(series.index);
  NameList names = frame_names;
  std::vector<IndexLabel> labels;
  for (const auto& name : frame_names) labels.push_back(frame_column_label(frame, name));
  for (std::size_t k = 0; k < series_texts.size(); ++k) {
    if (std::find(frame_names.begin(), frame_names.end(), series_texts[k]) != frame_names.end()) continue;
    names.push_back(series_texts[k]);
    labels.push_back(series_labels[k]);
  }
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (names.size() >= 2)
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });

  const std::uint64_t rows = frame_row_count(frame);
  ColumnMap columns;
  NameList sorted_names;
  std::vector<IndexLabel> sorted_labels;
  for (std::size_t k : order) {
    const std::string& name = names[k];
    const Column* own = column_lookup_materialized(frame.store, name);
    const Column frame_column =
        own != nullptr ? *own : value_column(Scalar::null(types::NullKind::NaN), rows);
    const auto at = std::find(series_texts.begin(), series_texts.end(), name);
    const Scalar value = at == series_texts.end() ? Scalar::null(types::NullKind::NaN)
                                                  : values[static_cast<std::size_t>(at - series_texts.begin())];
    const Series left = series_new_named_str(name, index_clone(frame.index), frame_column);
    const Series right = series_new_named_str(name, index_clone(frame.index), value_column(value, rows));
    columns.emplace(name, series_arith_by_op(reversed, op, left, right).values);
    sorted_names.push_back(name);
    sorted_labels.push_back(labels[k]);
  }
  DataFrame out = frame_new(index_clone(frame.index), std::nullopt, std::move(columns), std::move(sorted_names),
                            std::nullopt);
  // Keep the label kinds (integer column labels stay integers).
  rebuild_column_label_map(out.columns, std::move(sorted_labels));
  if (frame.columns.name && index::label_name_eq(series.name, *frame.columns.name)) out.columns.name = frame.columns.name;
  return out;
}

DataFrame along_rows(const DataFrame& frame, const Series& series, ArithOp op, bool reversed) {
  const NameList names = frame_column_names_owned(frame);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(names.size());
  std::optional<Index> joint;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const Column* c = frame_column_at(frame, i);
    if (c == nullptr) QV_PANIC("column in bounds");
    Series result = series_arith_by_op(reversed, op, series_new_named_str(names[i], index_clone(frame.index), *c),
                                       series);
    if (!joint) joint = index_clone(result.index);
    pairs.emplace_back(names[i], std::move(result.values));
  }
  return frame_with_index_and_store(frame, joint ? std::move(*joint) : index_clone(frame.index),
                                    column_store_from_parts(column_store_from_pairs(std::move(pairs))));
}

}  // namespace frame_series_arith_local
}  // namespace

DataFrame frame_series_arith(const DataFrame& frame, const Series& series, ArithOp op, std::int64_t axis,
                             bool reversed) {
  using namespace frame_series_arith_local;
  if (axis == 0) return along_rows(frame, series, op, reversed);
  if (axis != 1)
    throw FrameError::compatibility_rejected(fmt::format("No axis named {} for object type DataFrame", axis));
  const NameList names = frame_column_names_owned(frame);
  const std::vector<std::string> texts = label_texts(series.index);
  const auto values = columnar::column_values(series.values);
  if (values.size() != texts.size()) throw FrameError::length_mismatch(texts.size(), values.size());
  if (names == texts) return along_same_columns(frame, names, values, op, reversed);
  return along_other_columns(frame, series, names, texts, values, op, reversed);
}

}  // namespace qv::frame
