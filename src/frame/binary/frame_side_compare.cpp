#include "frame/binary/frame_side_compare.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/binary/compare_result.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "index/index_meta.h"
#include "index/multi_flatten.h"
#include "index/multi_index.h"
#include "types/scalar.h"

namespace qv::frame {

namespace {
namespace frame_side_compare_local {

using types::Scalar;

// One column of self with the two sides' cells, full height.
struct CompareColumnRecord {
  std::string name;
  std::vector<Scalar> self_values;
  std::vector<Scalar> other_values;
  types::DType self_dtype;
  types::DType other_dtype;
  bool has_difference = false;
  bool has_masked = false;
};

Scalar masked_cell() { return Scalar::null(types::NullKind::NaN); }

std::vector<Scalar> pick(const std::vector<Scalar>& values, const std::vector<std::uint64_t>& rows) {
  std::vector<Scalar> out;
  out.reserve(rows.size());
  for (std::uint64_t r : rows) out.push_back(values[r]);
  return out;
}

IndexLabel text_label(std::string_view text) { return IndexLabel::utf8(std::string(text)); }

}  // namespace frame_side_compare_local
}  // namespace

DataFrame frame_compare(const DataFrame& self, const DataFrame& other, std::string_view self_name,
                        std::string_view other_name, bool keep_shape, bool keep_equal, std::uint64_t align_axis) {
  using namespace frame_side_compare_local;
  const std::vector<std::string_view> names = frame_column_names(self);
  const std::vector<std::string_view> other_names = frame_column_names(other);
  if (!index::index_equals(self.index, other.index) || names != other_names)
    throw FrameError::compatibility_rejected("compare requires DataFrames with identical index and columns");
  if (align_axis > 1)
    throw FrameError::compatibility_rejected(fmt::format("No axis named {} for object type DataFrame", align_axis));

  const std::uint64_t n = index::index_len(self.index);
  std::vector<std::uint8_t> row_differs(n, 0);
  std::vector<CompareColumnRecord> records;
  records.reserve(names.size());
  // Equal name lists: column j of one frame is compared with column j of the other, so
  // a repeated name is not answered by its first namesake twice.
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    const Column* a = frame_column_at(self, j);
    const Column* b = frame_column_at(other, j);
    QV_CHECK(a != nullptr && b != nullptr, "column in bounds");
    const auto av = columnar::column_values(*a);
    const auto bv = columnar::column_values(*b);
    QV_CHECK(av.size() == n && bv.size() == n, "column length matches the index");
    CompareColumnRecord rec{std::string(names[j]), {}, {}, a->dtype(), b->dtype()};
    rec.self_values.reserve(n);
    rec.other_values.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      if (types::scalar_equal_values(av[i], bv[i])) {
        if (keep_equal) {
          rec.self_values.push_back(av[i]);
          rec.other_values.push_back(bv[i]);
        } else {
          rec.self_values.push_back(masked_cell());
          rec.other_values.push_back(masked_cell());
          rec.has_masked = true;
        }
      } else {
        rec.self_values.push_back(av[i]);
        rec.other_values.push_back(bv[i]);
        rec.has_difference = true;
        row_differs[i] = 1;
      }
    }
    records.push_back(std::move(rec));
  }

  bool any_difference = false;
  for (const auto& rec : records) any_difference = any_difference || rec.has_difference;
  if (!any_difference && !keep_shape) {
    return frame_from_column_map(index_with_name(index::index_new({}), self.index.name()), {});
  }

  std::vector<std::uint64_t> rows;
  for (std::uint64_t i = 0; i < n; ++i)
    if (keep_shape || row_differs[i]) rows.push_back(i);
  std::vector<const CompareColumnRecord*> kept;
  for (const auto& rec : records)
    if (keep_shape || rec.has_difference) kept.push_back(&rec);

  std::vector<std::pair<std::string, Column>> pairs;
  NameList order;
  if (align_axis == 1) {
    index::LabelVec row_labels;
    row_labels.reserve(rows.size());
    for (std::uint64_t r : rows) row_labels.push_back(self.index.labels().label_at(r));
    Index row_index = index::index_from_labels_like(self.index, std::move(row_labels));
    index::LabelVec level0;
    index::LabelVec level1;
    for (const CompareColumnRecord* rec : kept) {
      std::string left = fmt::format("{}_{}", rec->name, self_name);
      std::string right = fmt::format("{}_{}", rec->name, other_name);
      order.push_back(left);
      order.push_back(right);
      pairs.emplace_back(std::move(left), compare_result_column(pick(rec->self_values, rows), rec->has_masked,
                                                                rec->self_dtype));
      pairs.emplace_back(std::move(right), compare_result_column(pick(rec->other_values, rows), rec->has_masked,
                                                                 rec->other_dtype));
      level0.push_back(text_label(rec->name));
      level0.push_back(text_label(rec->name));
      level1.push_back(text_label(self_name));
      level1.push_back(text_label(other_name));
    }
    OptMultiIndex column_mi;
    if (!kept.empty()) {
      column_mi = index::multiindex_with_names(index::multiindex_from_arrays({std::move(level0), std::move(level1)}),
                                               {std::nullopt, std::nullopt});
    }
    return frame_from_store(std::move(row_index), std::nullopt, column_store_from_pairs(std::move(pairs)),
                            std::move(order), std::move(column_mi));
  }

  // Stacked: each kept row gives a self row, then an other row.
  index::LabelVec level0;
  index::LabelVec level1;
  level0.reserve(2 * rows.size());
  level1.reserve(2 * rows.size());
  for (std::uint64_t r : rows) {
    const IndexLabel label = self.index.labels().label_at(r);
    level0.push_back(label);
    level0.push_back(label);
    level1.push_back(text_label(self_name));
    level1.push_back(text_label(other_name));
  }
  for (const CompareColumnRecord* rec : kept) {
    std::vector<Scalar> values;
    values.reserve(2 * rows.size());
    for (std::uint64_t r : rows) {
      values.push_back(rec->self_values[r]);
      values.push_back(rec->other_values[r]);
    }
    order.push_back(rec->name);
    pairs.emplace_back(rec->name, compare_result_column(std::move(values), rec->has_masked, rec->self_dtype));
  }
  MultiIndex row_mi = index::multiindex_with_names(
      index::multiindex_from_arrays({std::move(level0), std::move(level1)}), {self.index.name(), std::nullopt});
  Index flat = index::multiindex_to_flat_index(row_mi, "/");
  return frame_from_store(std::move(flat), std::move(row_mi), column_store_from_pairs(std::move(pairs)),
                          std::move(order), std::nullopt);
}

}  // namespace qv::frame
