#include "frame/model/frame_from_series.h"

#include <absl/container/flat_hash_map.h>

#include <optional>
#include <string>
#include <utility>

#include "columnar/cast/cast.h"
#include "columnar/gather/gather.h"
#include "frame/model/column_meta.h"
#include "frame/model/series_utils.h"
#include "index/alignment.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::frame {

namespace {

// Outer join of two indexes; repeated labels take the duplicate-aware path.
index::IndexAlignment outer_alignment(const Index& left, const Index& right, bool unique_all) {
  if (unique_all) return index::index_align(left, right, index::JoinHow::Outer);
  index::IndexAlignment a = index::index_align_nonunique(left, right, index::JoinHow::Outer);
  index::validate_alignment(a);
  return a;
}

}  // namespace

DataFrame frame_from_named_series(std::vector<Series> series) {
  if (series.empty()) return frame_from_column_map(index::index_new({}), ColumnMap{});

  for (Series& s : series)
    if (s.categorical) s = series_decode_categories(s);

  // The store is keyed by name text: two different labels with one text would collapse
  // into one column, so they are refused rather than one of them dropped.
  {
    std::vector<IndexLabel> all;
    all.reserve(series.size());
    for (const Series& s : series) all.push_back(index::name_to_label(s.name));
    check_column_label_texts(all);
  }

  // One column per name text, where it first occurs, holding the last Series of it.
  std::vector<std::string> order;
  absl::flat_hash_map<std::string, std::size_t> by_name;
  for (std::size_t i = 0; i < series.size(); ++i) {
    auto [it, fresh] = by_name.try_emplace(series[i].name.text, i);
    if (fresh)
      order.push_back(series[i].name.text);
    else
      it->second = i;
  }
  std::vector<Series*> cols;
  cols.reserve(order.size());
  for (const std::string& text : order) {
    auto it = by_name.find(text);
    QV_CHECK(it != by_name.end(), "name present");
    cols.push_back(&series[it->second]);
  }

  const std::size_t n = cols.size();
  bool unique_all = true;
  for (const Series* s : cols)
    if (index::index_has_duplicates(s->index)) {
      unique_all = false;
      break;
    }
  bool same = true;
  for (std::size_t k = 1; k < n && same; ++k) same = index::index_equals(cols[k]->index, cols[0]->index);
  Index joined = index_clone(cols[0]->index);
  if (!same)
    for (std::size_t k = 1; k < n; ++k) joined = outer_alignment(joined, cols[k]->index, unique_all).joined;

  std::vector<IndexLabel> labels;
  NameList names;
  ColumnMap columns;
  labels.reserve(n);
  names.reserve(n);
  for (Series* s : cols) {
    labels.push_back(index::name_to_label(s->name));
    names.push_back(s->name.text);
    Column column = s->values;
    if (!same) {
      index::IndexAlignment a = index::index_align_nonunique(joined, s->index, index::JoinHow::Outer);
      std::vector<columnar::OptPosition> rows;
      rows.reserve(a.right.size());
      bool any_absent = false;
      for (std::int64_t p : a.right) {
        if (p < 0) {
          rows.emplace_back(std::nullopt);
          any_absent = true;
        } else {
          rows.emplace_back(static_cast<std::uint64_t>(p));
        }
      }
      column = columnar::column_take_or_null(s->values, rows);
      // A missing row cannot live in an Int64 column.
      if (any_absent && columnar::column_dtype(column).kind() == types::DTypeKind::Int64)
        column = columnar::column_astype(column, types::DType(types::DTypeKind::Float64));
    }
    columns.insert_or_assign(s->name.text, std::move(column));
  }

  DataFrame frame = frame_new(std::move(joined), std::nullopt, std::move(columns), std::move(names), std::nullopt);
  rebuild_column_label_map(frame.columns, std::move(labels));
  return frame;
}

}  // namespace qv::frame
