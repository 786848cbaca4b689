#include "python/groupby/groupby_combine.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

#include "columnar/gather/gather.h"
#include "columnar/gather/typed_concat.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/series_row_select.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_column.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace groupby_combine_local {

using columnar::Column;
using types::IndexLabel;
using types::Scalar;

constexpr std::string_view kLevelsRefusal = "concat(keys=...) of objects whose indexes have different numbers of levels";

// The labels of row `row` across the levels of an index (its MultiIndex, or its label).
std::vector<IndexLabel> row_labels(const index::Index& idx, const index::MultiIndex* mi, std::uint64_t row) {
  if (mi) {
    std::vector<IndexLabel> out;
    out.reserve(mi->levels.size());
    for (const auto& level : mi->levels) out.push_back(level[row]);
    return out;
  }
  return {idx.labels().label_at(row)};
}

// The name shared by every item, else none.
template <class Get>
std::optional<index::LabelName> common_name(std::size_t n, Get get) {
  if (n == 0) return std::nullopt;
  std::optional<index::LabelName> first = get(0);
  for (std::size_t i = 1; i < n && first; ++i) {
    const std::optional<index::LabelName> other = get(i);
    if (!other || !index::label_name_eq(*first, *other)) first.reset();
  }
  return first;
}

// Plain Int64 chunks without missing values appended by block copies; none otherwise.
std::optional<Column> concat_plain_int64(const std::vector<const Column*>& chunks) {
  std::vector<std::span<const std::int64_t>> spans;
  std::uint64_t total = 0;
  for (const Column* c : chunks) {
    if (!c->dtype().is(types::DTypeKind::Int64) || c->narrow_width() || c->categories() ||
        columnar::column_has_nulls(*c)) {
      return std::nullopt;
    }
    auto span = columnar::column_i64_slice(*c);
    if (!span) return std::nullopt;
    spans.push_back(*span);
    total += span->size();
  }
  std::vector<std::int64_t> values;
  values.reserve(total);
  for (const auto& span : spans) values.insert(values.end(), span.begin(), span.end());
  return columnar::column_from_i64_vec(std::move(values));
}

// One column from per-chunk columns (null: the chunk lacks it and gives missing values).
Column concat_column_chunks(const std::vector<const Column*>& chunks, const std::vector<std::uint64_t>& rows) {
  bool all_present = true;
  for (const Column* c : chunks) all_present = all_present && c != nullptr;
  if (all_present) {
    if (chunks.size() == 1) return *chunks.front();
    if (auto typed = columnar::column_concat(std::span<const Column* const>(chunks.data(), chunks.size()))) {
      return std::move(*typed);
    }
    if (auto ints = concat_plain_int64(chunks)) return std::move(*ints);
  }
  std::uint64_t total = 0;
  for (std::uint64_t r : rows) total += r;
  std::vector<Scalar> values;
  values.reserve(total);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (!chunks[i]) {
      values.insert(values.end(), rows[i], Scalar::null(types::NullKind::NaN));
      continue;
    }
    const auto span = columnar::column_values(*chunks[i]);
    values.insert(values.end(), span.begin(), span.end());
  }
  // One shared dtype is kept where the values allow it; categories are not merged here.
  if (all_present && !chunks.empty()) {
    const types::DType dtype = columnar::column_dtype(*chunks.front());
    bool same = !dtype.is(types::DTypeKind::Categorical) && !dtype.is(types::DTypeKind::Sparse);
    for (const Column* c : chunks) same = same && columnar::column_dtype(*c) == dtype;
    if (same) {
      try {
        return columnar::column_new(dtype, values);
      } catch (const qv::Error&) {
        // falls back to inference below
      }
    }
  }
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// The row labels of the chunks end to end, with their common name, and the row MultiIndex
// when every chunk has one of the same depth.
struct GluedRows {
  index::Index index = index::index_new({});
  std::optional<index::MultiIndex> multi;
};

GluedRows glue_row_indexes(const std::vector<const index::Index*>& idx, const std::vector<const index::MultiIndex*>& mis) {
  GluedRows out;
  index::LabelVec labels;
  std::uint64_t total = 0;
  for (const auto* i : idx) total += index::index_len(*i);
  labels.reserve(total);
  for (const auto* i : idx) {
    const auto span = index::index_values_slice(*i);
    labels.insert(labels.end(), span.begin(), span.end());
  }
  out.index = index::index_new(std::move(labels));
  out.index.set_name(common_name(idx.size(), [&](std::size_t i) { return idx[i]->name(); }));
  bool all_multi = !mis.empty();
  for (const auto* m : mis) all_multi = all_multi && m && m->levels.size() == mis.front()->levels.size();
  if (all_multi) {
    const std::size_t depth = mis.front()->levels.size();
    index::Levels levels(depth);
    for (auto& level : levels) level.reserve(total);
    for (const auto* m : mis) {
      for (std::size_t l = 0; l < depth; ++l) levels[l].insert(levels[l].end(), m->levels[l].begin(), m->levels[l].end());
    }
    index::LevelNames names;
    for (std::size_t l = 0; l < depth; ++l) {
      names.push_back(common_name(mis.size(), [&](std::size_t i) { return mis[i]->names[l]; }));
    }
    out.multi = index::multiindex_new(std::move(levels), std::move(names));
  }
  return out;
}

// The flat labels and the MultiIndex of results laid out under their group keys.
struct KeyedIndex {
  index::LabelVec flat;
  index::MultiIndex multi;
};

KeyedIndex keyed_concat_index(const std::vector<std::vector<IndexLabel>>& keys,
                              const std::vector<std::optional<index::LabelName>>& key_names,
                              const std::vector<const index::Index*>& idx,
                              const std::vector<const index::MultiIndex*>& mis) {
  const std::size_t n = keys.empty() ? 1 : keys.front().size();
  for (const auto& k : keys) {
    if (k.size() != n) raise_not_supported(kLevelsRefusal);
  }
  const std::size_t depth = idx.empty() ? 1 : (mis.front() ? mis.front()->levels.size() : 1);
  for (std::size_t i = 0; i < idx.size(); ++i) {
    if ((mis[i] ? mis[i]->levels.size() : 1) != depth) raise_not_supported(kLevelsRefusal);
  }
  std::uint64_t total = 0;
  for (const auto* i : idx) total += index::index_len(*i);
  KeyedIndex out;
  out.flat.reserve(total);
  index::Levels levels(n + depth);
  for (auto& level : levels) level.reserve(total);
  const std::size_t pairs = std::min(idx.size(), keys.size());
  std::string prefix;
  std::string text;
  for (std::size_t p = 0; p < pairs; ++p) {
    prefix.clear();
    for (const auto& label : keys[p]) {
      types::label_display(label, prefix);
      prefix += '|';
    }
    const std::uint64_t rows = index::index_len(*idx[p]);
    const auto own = index::index_values_slice(*idx[p]);
    for (std::uint64_t r = 0; r < rows; ++r) {
      for (std::size_t k = 0; k < n; ++k) levels[k].push_back(keys[p][k]);
      if (mis[p]) {
        for (std::size_t l = 0; l < depth; ++l) levels[n + l].push_back(mis[p]->levels[l][r]);
      } else {
        levels[n].push_back(own[r]);
      }
      text = prefix;
      types::label_display(own[r], text);
      out.flat.push_back(IndexLabel::utf8(text));
    }
  }
  // Key names first, then each own level's name when every chunk agrees on it.
  index::LevelNames names;
  for (std::size_t k = 0; k < n; ++k) names.push_back(k < key_names.size() ? key_names[k] : std::nullopt);
  for (std::size_t l = 0; l < depth; ++l) {
    names.push_back(common_name(idx.size(), [&](std::size_t i) -> std::optional<index::LabelName> {
      if (mis[i]) return mis[i]->names[l];
      return idx[i]->name();
    }));
  }
  try {
    out.multi = index::multiindex_new(std::move(levels), std::move(names));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  return out;
}

// Row numbers of the glued rows ordered by their recorded positions.
std::vector<std::uint64_t> row_order(const std::vector<std::uint64_t>& positions, std::uint64_t rows) {
  std::vector<std::uint64_t> order(rows);
  std::iota(order.begin(), order.end(), 0);
  if (positions.size() != rows) return order;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint64_t a, std::uint64_t b) { return positions[a] < positions[b]; });
  return order;
}

// The frames' rows end to end; columns unioned by name in first-seen order (kept by
// position when every frame has the same column list, so repeated names stay apart).
frame::DataFrame concat_frames(const std::vector<frame::DataFrame>& frames) {
  if (frames.empty()) return frame::empty_frame();
  std::vector<const index::Index*> idx;
  std::vector<const index::MultiIndex*> mis;
  std::vector<std::uint64_t> rows;
  for (const auto& f : frames) {
    idx.push_back(&f.index);
    mis.push_back(f.row_multiindex ? &*f.row_multiindex : nullptr);
    rows.push_back(frame::frame_row_count(f));
  }
  GluedRows glued = glue_row_indexes(idx, mis);
  const std::vector<std::string_view> first_names = frame::frame_column_names(frames.front());
  bool same_lists = true;
  for (const auto& f : frames) same_lists = same_lists && frame::frame_column_names(f) == first_names;
  frame::NamedColumns columns;
  if (same_lists) {
    for (std::size_t c = 0; c < first_names.size(); ++c) {
      std::vector<const Column*> chunks;
      for (const auto& f : frames) chunks.push_back(frame::frame_column_at(f, c));
      columns.emplace_back(std::string(first_names[c]), concat_column_chunks(chunks, rows));
    }
  } else {
    std::vector<std::string> names;
    for (const auto& f : frames) {
      for (std::string_view name : frame::frame_column_names(f)) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
      }
    }
    for (const auto& name : names) {
      std::vector<const Column*> chunks;
      for (const auto& f : frames) chunks.push_back(frame::frame_column(f, name));
      columns.emplace_back(name, concat_column_chunks(chunks, rows));
    }
  }
  frame::DataFrame out = frame::frame_of_named_columns(std::move(glued.index), std::move(glued.multi), std::move(columns));
  for (const auto& f : frames) out = frame::inherit_column_metadata(std::move(out), f);
  return out;
}

frame::Series concat_series(const std::vector<frame::Series>& series) {
  std::vector<const index::Index*> idx;
  std::vector<const index::MultiIndex*> mis;
  std::vector<const Column*> chunks;
  std::vector<std::uint64_t> rows;
  for (const auto& s : series) {
    idx.push_back(&s.index);
    mis.push_back(s.index.row_multiindex().get());
    chunks.push_back(&s.values);
    rows.push_back(columnar::column_len(s.values));
  }
  GluedRows glued = glue_row_indexes(idx, mis);
  Column values = series.empty() ? columnar::column_from_f64_vec({}) : concat_column_chunks(chunks, rows);
  index::Index index = std::move(glued.index);
  if (glued.multi) index = index::index_with_row_multiindex(std::move(index), std::move(*glued.multi));
  const std::optional<index::LabelName> name =
      common_name(series.size(), [&](std::size_t i) -> std::optional<index::LabelName> { return series[i].name; });
  return frame::series_from_parts(name ? *name : index::LabelName{}, std::move(index), std::move(values));
}

}  // namespace groupby_combine_local
}  // namespace

ApplyResult classify_apply_result(nb::handle value) {
  if (value.is_none()) return ApplyMissing{};
  if (auto* f = downcast<PyDataFrame>(value)) {
    SharedRef<PyDataFrame> ref = borrow_shared(*f);
    return frame::frame_clone(ref->value);
  }
  if (auto* s = downcast<PySeries>(value)) {
    SharedRef<PySeries> ref = borrow_shared(*s);
    return frame::series_clone(ref->value);
  }
  return py_to_cell_value(value);
}

std::vector<std::vector<types::IndexLabel>> result_key_labels(bool as_index, const index::Index& key_index,
                                                              const std::vector<std::uint64_t>& groups) {
  using namespace groupby_combine_local;
  std::vector<std::vector<types::IndexLabel>> out;
  out.reserve(groups.size());
  const index::MultiIndex* mi = key_index.row_multiindex().get();
  for (std::uint64_t g : groups) {
    if (as_index) {
      out.push_back(row_labels(key_index, mi, g));
    } else {
      out.push_back({types::IndexLabel::int64(static_cast<std::int64_t>(g))});
    }
  }
  return out;
}

std::vector<std::optional<index::LabelName>> result_key_names(bool as_index, const index::Index& key_index) {
  if (!as_index) return {std::nullopt};
  if (const auto& mi = key_index.row_multiindex()) return mi->names;
  return {key_index.name()};
}

frame::DataFrame combine_group_frames(std::vector<frame::DataFrame> frames, CombineMode mode,
                                      const std::vector<std::vector<types::IndexLabel>>& keys,
                                      const std::vector<std::optional<index::LabelName>>& names,
                                      const std::vector<std::uint64_t>& positions) {
  using namespace groupby_combine_local;
  return with_engine_errors([&]() -> frame::DataFrame {
    if (mode == CombineMode::UnderKeys) {
      std::vector<const index::Index*> idx;
      std::vector<const index::MultiIndex*> mis;
      for (const auto& f : frames) {
        idx.push_back(&f.index);
        mis.push_back(f.row_multiindex ? &*f.row_multiindex : nullptr);
      }
      KeyedIndex keyed = keyed_concat_index(keys, names, idx, mis);
      frame::DataFrame glued = concat_frames(frames);
      if (frames.empty()) return glued;
      const bool allows = glued.allows_duplicate_labels;
      frame::DataFrame out =
          frame::frame_from_store_with_labels(index::index_new(std::move(keyed.flat)), std::move(keyed.multi),
                                              std::move(glued.store), std::move(glued.columns),
                                              std::move(glued.column_multiindex));
      out.allows_duplicate_labels = allows;
      return out;
    }
    frame::DataFrame glued = concat_frames(frames);
    if (mode == CombineMode::GroupOrder) return glued;
    const std::vector<std::uint64_t> order = row_order(positions, frame::frame_row_count(glued));
    return frame::frame_take_rows_checked(glued, order);
  });
}

frame::Series combine_group_series(std::vector<frame::Series> series, CombineMode mode,
                                   const std::vector<std::vector<types::IndexLabel>>& keys,
                                   const std::vector<std::optional<index::LabelName>>& names,
                                   const std::vector<std::uint64_t>& positions) {
  using namespace groupby_combine_local;
  return with_engine_errors([&]() -> frame::Series {
    frame::Series glued = concat_series(series);
    if (mode == CombineMode::GroupOrder || series.empty()) return glued;
    if (mode == CombineMode::RowOrder) {
      const std::vector<std::uint64_t> order = row_order(positions, columnar::column_len(glued.values));
      return frame::series_take_rows(glued, order);
    }
    std::vector<const index::Index*> idx;
    std::vector<const index::MultiIndex*> mis;
    for (const auto& s : series) {
      idx.push_back(&s.index);
      mis.push_back(s.index.row_multiindex().get());
    }
    KeyedIndex keyed = keyed_concat_index(keys, names, idx, mis);
    index::Index index = [&] {
      try {
        return index::index_with_row_multiindex(index::index_new(std::move(keyed.flat)), std::move(keyed.multi));
      } catch (const qv::Error& e) {
        throw index_error_to_pyerr(e);
      }
    }();
    return frame::series_from_parts(glued.name, std::move(index), columnar::column_clone(glued.values));
  });
}

nb::object group_series_to_frame(const PyDataFrameGroupBy& state, const std::vector<ApplyResult>& results,
                                 std::span<const types::IndexLabel> labels, const index::Index& key_index) {
  using namespace groupby_combine_local;
  const std::size_t m = labels.size();
  std::vector<std::vector<Scalar>> cells(m);
  for (auto& c : cells) c.reserve(results.size());
  for (const ApplyResult& r : results) {
    if (const auto* s = std::get_if<frame::Series>(&r)) {
      const auto values = columnar::column_values(s->values);
      for (std::size_t k = 0; k < m; ++k) cells[k].push_back(k < values.size() ? values[k] : Scalar::null(types::NullKind::NaN));
    } else {
      for (std::size_t k = 0; k < m; ++k) cells[k].push_back(Scalar::null(types::NullKind::NaN));
    }
  }
  const auto build = [](std::vector<Scalar> values) {
    try {
      return columnar::column_from_scalars(std::move(values));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  };
  frame::NamedColumns columns;
  const std::uint64_t groups = results.size();
  if (!state.as_index) {
    const index::MultiIndex* mi = key_index.row_multiindex().get();
    for (std::size_t k = 0; k < state.key_columns.size(); ++k) {
      std::vector<Scalar> values;
      values.reserve(groups);
      for (std::uint64_t g = 0; g < groups && g < index::index_len(key_index); ++g) {
        const IndexLabel label = mi ? (k < mi->levels.size() ? mi->levels[k][g] : IndexLabel::null())
                                    : key_index.labels().label_at(g);
        values.push_back(label_to_scalar(label));
      }
      columns.emplace_back(state.key_columns[k], build(std::move(values)));
    }
  }
  for (std::size_t k = 0; k < m; ++k) columns.emplace_back(types::label_to_string(labels[k]), build(std::move(cells[k])));
  return with_engine_errors([&] {
    frame::DataFrame out = frame::empty_frame();
    if (state.as_index) {
      index::Index rows = key_index;
      std::optional<index::MultiIndex> multi;
      if (const auto& mi = key_index.row_multiindex()) multi = *mi;
      out = frame::frame_of_named_columns(std::move(rows), std::move(multi), std::move(columns));
    } else {
      out = frame::frame_of_named_columns(index::range_index_from_parts(0, static_cast<std::int64_t>(groups), 1),
                                          std::nullopt, std::move(columns));
    }
    return new_dataframe_object(std::move(out));
  });
}

}  // namespace qv::py
