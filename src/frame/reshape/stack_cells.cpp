#include "frame/reshape/stack_cells.h"

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "columnar/gather/gather.h"
#include "columnar/gather/typed_concat.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "index/multi_flatten.h"

namespace qv::frame {

namespace {
namespace stack_cells_local {

using index::RowTuple;

struct TupleHash {
  std::size_t operator()(const RowTuple& t) const {
    types::LabelHasher h;
    h.feed(t.size());
    for (const IndexLabel& l : t) types::label_hash(l, h);
    return static_cast<std::size_t>(h.state);
  }
};
struct TupleEq {
  bool operator()(const RowTuple& a, const RowTuple& b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!types::label_eq(a[i], b[i])) return false;
    }
    return true;
  }
};

int tuple_cmp(const RowTuple& a, const RowTuple& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (const int c = index::level_value_cmp(a[i], b[i]); c != 0) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Distinct tuples of the given levels, sorted, and each row's number among them.
struct TupleCodes {
  std::vector<RowTuple> tuples;
  std::vector<std::uint32_t> codes;
};

// First-appearance codes and their count for Int64 labels spanning a narrow range, read
// through a table indexed by value rather than a hash map; none for any other level.
std::optional<std::pair<std::vector<std::uint32_t>, std::uint64_t>> dense_int_codes(std::span<const IndexLabel> level) {
  if (level.empty()) return std::nullopt;
  std::int64_t lo = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi = std::numeric_limits<std::int64_t>::min();
  for (const IndexLabel& l : level) {
    if (!l.is(types::IndexLabelKind::Int64)) return std::nullopt;
    lo = std::min(lo, l.as_int64());
    hi = std::max(hi, l.as_int64());
  }
  const auto width = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  if (width >= level.size() * 4 + 1024) return std::nullopt;
  constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> table(width + 1, kUnseen);
  std::vector<std::uint32_t> codes(level.size());
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < level.size(); ++i) {
    std::uint32_t& slot = table[static_cast<std::uint64_t>(level[i].as_int64()) - static_cast<std::uint64_t>(lo)];
    if (slot == kUnseen) slot = next++;
    codes[i] = slot;
  }
  return std::pair{std::move(codes), std::uint64_t{next}};
}

// Each row's tuple number by first appearance, from each level numbered on its own and the
// codes combined into one integer key: no tuple is built or hashed per row. None when the
// combined key would not fit 64 bits.
std::optional<TupleCodes> first_tuple_codes(const index::Levels& levels, std::span<const std::size_t> which,
                                            std::uint64_t rows) {
  std::vector<std::vector<std::uint32_t>> level_codes;
  std::vector<std::uint64_t> cards;
  std::uint64_t product = 1;
  for (std::size_t l : which) {
    const std::span<const IndexLabel> level(std::span<const IndexLabel>(levels[l]).first(rows));
    if (auto dense = dense_int_codes(level)) {
      const std::uint64_t card = std::max<std::uint64_t>(dense->second, 1);
      if (product > std::numeric_limits<std::uint64_t>::max() / card) return std::nullopt;
      product *= card;
      cards.push_back(card);
      level_codes.push_back(std::move(dense->first));
      continue;
    }
    const std::span<const IndexLabel> arrays[] = {level};
    auto numbering = index::number_labels(arrays, std::uint64_t{1} << 32);
    if (!numbering) return std::nullopt;
    const std::uint64_t card = std::max<std::uint64_t>(numbering->distinct.size(), 1);
    if (product > std::numeric_limits<std::uint64_t>::max() / card) return std::nullopt;
    product *= card;
    cards.push_back(card);
    level_codes.push_back(std::move(numbering->codes[0]));
  }
  TupleCodes out;
  out.codes.resize(rows);
  auto add_tuple = [&](std::uint64_t r) {
    RowTuple t;
    t.reserve(which.size());
    for (std::size_t l : which) t.push_back(levels[l][r]);
    out.tuples.push_back(std::move(t));
  };
  auto key_of = [&](std::uint64_t r) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < level_codes.size(); ++i) key = key * cards[i] + level_codes[i][r];
    return key;
  };
  constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
  if (product <= std::max<std::uint64_t>(rows, 1) * 4) {
    std::vector<std::uint32_t> seen(product, kUnseen);
    for (std::uint64_t r = 0; r < rows; ++r) {
      std::uint32_t& slot = seen[key_of(r)];
      if (slot == kUnseen) {
        slot = static_cast<std::uint32_t>(out.tuples.size());
        add_tuple(r);
      }
      out.codes[r] = slot;
    }
  } else {
    absl::flat_hash_map<std::uint64_t, std::uint32_t> seen;
    for (std::uint64_t r = 0; r < rows; ++r) {
      auto [it, fresh] = seen.try_emplace(key_of(r), static_cast<std::uint32_t>(out.tuples.size()));
      if (fresh) add_tuple(r);
      out.codes[r] = it->second;
    }
  }
  return out;
}

// Tuples built and hashed row by row: the fallback for keys past 64 bits.
TupleCodes first_tuple_codes_by_rows(const index::Levels& levels, std::span<const std::size_t> which,
                                     std::uint64_t rows) {
  absl::flat_hash_map<RowTuple, std::uint32_t, TupleHash, TupleEq> seen;
  TupleCodes out;
  out.codes.resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    RowTuple t;
    t.reserve(which.size());
    for (std::size_t l : which) t.push_back(levels[l][r]);
    auto [it, fresh] = seen.try_emplace(t, static_cast<std::uint32_t>(out.tuples.size()));
    if (fresh) out.tuples.push_back(std::move(t));
    out.codes[r] = it->second;
  }
  return out;
}

TupleCodes sorted_tuple_codes(const index::Levels& levels, std::span<const std::size_t> which, std::uint64_t rows) {
  std::optional<TupleCodes> numbered = first_tuple_codes(levels, which, rows);
  TupleCodes out = numbered ? std::move(*numbered) : first_tuple_codes_by_rows(levels, which, rows);
  std::vector<std::uint32_t> order(out.tuples.size());
  std::iota(order.begin(), order.end(), 0U);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return tuple_cmp(out.tuples[a], out.tuples[b]) < 0;
  });
  std::vector<std::uint32_t> rank(order.size());
  std::vector<RowTuple> sorted;
  sorted.reserve(order.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) {
    rank[order[k]] = k;
    sorted.push_back(std::move(out.tuples[order[k]]));
  }
  out.tuples = std::move(sorted);
  for (std::uint32_t& c : out.codes) c = rank[c];
  return out;
}

std::optional<index::LabelName> level_name(const index::MultiIndex& mi, std::size_t level) {
  if (level < mi.names.size() && mi.names[level]) return index::label_name_clone(*mi.names[level]);
  return std::nullopt;
}

// The labels of column j: its column MultiIndex row, else its one typed label.
RowTuple column_tuple(const DataFrame& frame, std::uint64_t j) {
  if (frame.column_multiindex) {
    if (auto row = index::multiindex_row(*frame.column_multiindex, j)) return *row;
  }
  const std::optional<std::string> name = column_name_at(frame, j);
  return {name ? frame_column_label(frame, *name) : IndexLabel::null()};
}

// The column axis names: the column MultiIndex's, else the axis name.
index::LevelNames column_axis_names(const DataFrame& frame, std::size_t count) {
  index::LevelNames names;
  if (frame.column_multiindex) {
    for (std::size_t l = 0; l < count; ++l) names.push_back(level_name(*frame.column_multiindex, l));
  } else {
    names.push_back(frame.columns.name ? std::optional(index::label_name_clone(*frame.columns.name)) : std::nullopt);
  }
  return names;
}

std::string joined_text(const RowTuple& t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i) out += '_';
    out += types::label_to_string(t[i]);
  }
  return out;
}

// The row index of the rows left: a flat index for one level, else the MultiIndex
// installed beside its "/"-joined flat form.
std::pair<Index, OptMultiIndex> row_axis(std::vector<RowTuple> tuples, index::LevelNames names) {
  if (names.size() == 1) {
    index::LabelVec labels;
    labels.reserve(tuples.size());
    for (RowTuple& t : tuples) labels.push_back(std::move(t.front()));
    Index idx = index::index_new(std::move(labels));
    idx.set_name(std::move(names.front()));
    return {std::move(idx), std::nullopt};
  }
  index::MultiIndex mi = index::multiindex_with_names(index::multiindex_from_tuples(std::move(tuples)), std::move(names));
  Index flat = index::multiindex_to_flat_index(mi, "/");
  return {std::move(flat), std::move(mi)};
}

// Int64 and Float64 columns without missing cells gathered straight from their spans, holes
// NaN or the numeric fill; none for any other column or fill.
std::optional<Column> typed_spread(const Column& column, std::span<const std::uint64_t> source, std::uint64_t none,
                                   const std::optional<types::Scalar>& fill) {
  if (columnar::column_has_nulls(column)) return std::nullopt;
  std::optional<double> f64_fill;
  std::optional<std::int64_t> i64_fill;
  if (fill) {
    if (fill->is(types::ScalarTag::Int64)) {
      i64_fill = fill->as_int64();
      f64_fill = static_cast<double>(fill->as_int64());
    } else if (fill->is(types::ScalarTag::Float64)) {
      f64_fill = fill->as_f64();
    } else {
      return std::nullopt;
    }
  }
  const types::DTypeKind kind = column.dtype().kind();
  if (kind == types::DTypeKind::Int64 && i64_fill) {
    const auto values = columnar::column_i64_slice(column);
    if (!values) return std::nullopt;
    std::vector<std::int64_t> out(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) out[i] = source[i] == none ? *i64_fill : (*values)[source[i]];
    return columnar::column_from_i64_vec(std::move(out));
  }
  const double hole = f64_fill.value_or(std::numeric_limits<double>::quiet_NaN());
  std::vector<double> out(source.size());
  if (kind == types::DTypeKind::Int64) {
    const auto values = columnar::column_i64_slice(column);
    if (!values) return std::nullopt;
    for (std::size_t i = 0; i < source.size(); ++i) {
      out[i] = source[i] == none ? hole : static_cast<double>((*values)[source[i]]);
    }
  } else if (kind == types::DTypeKind::Float64) {
    const auto values = columnar::column_f64_slice(column);
    if (!values) return std::nullopt;
    for (std::size_t i = 0; i < source.size(); ++i) out[i] = source[i] == none ? hole : (*values)[source[i]];
  } else {
    return std::nullopt;
  }
  return columnar::column_from_f64_vec_hinted(std::move(out), true);
}

template <class T>
std::vector<T> interleave(const std::vector<std::span<const T>>& spans, std::uint64_t rows) {
  const std::uint64_t cols = spans.size();
  std::vector<T> out(rows * cols);
  auto fill = [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t r = begin; r < end; ++r) {
      for (std::uint64_t c = 0; c < cols; ++c) out[r * cols + c] = spans[c][r];
    }
    return columnar::Done{};
  };
  const std::uint64_t workers = rows * cols >= (std::uint64_t{1} << 18) ? columnar::worker_pool_size() : 1;
  if (workers > 1) {
    columnar::par_row_ranges_scope(rows, columnar::ceil_div(rows, workers), fill, columnar::fan_out_text::kStackValue);
  } else {
    fill(0, rows);
  }
  return out;
}

// Columns all float64 or all int64 without missing cells, row-major; none otherwise.
std::optional<Column> interleaved_plain(const std::vector<const Column*>& columns, std::uint64_t rows) {
  const types::DTypeKind kind = columns.front()->dtype().kind();
  if (kind != types::DTypeKind::Float64 && kind != types::DTypeKind::Int64) return std::nullopt;
  for (const Column* c : columns) {
    if (c->dtype().kind() != kind || columnar::column_has_nulls(*c)) return std::nullopt;
  }
  if (kind == types::DTypeKind::Float64) {
    std::vector<std::span<const double>> spans;
    for (const Column* c : columns) {
      auto s = columnar::column_f64_slice(*c);
      if (!s) return std::nullopt;
      spans.push_back(*s);
    }
    return columnar::column_from_f64_vec(interleave(spans, rows));
  }
  std::vector<std::span<const std::int64_t>> spans;
  for (const Column* c : columns) {
    auto s = columnar::column_i64_slice(*c);
    if (!s) return std::nullopt;
    spans.push_back(*s);
  }
  return columnar::column_from_i64_vec(interleave(spans, rows));
}

// Text columns without missing cells, row-major, copied from their byte buffers; none
// otherwise. Like the cells gathered one by one, the result carries no text flag.
std::optional<Column> interleaved_texts(const std::vector<const Column*>& columns, std::uint64_t rows) {
  std::vector<columnar::Utf8View> views;
  std::uint64_t nbytes = 0;
  for (const Column* c : columns) {
    auto v = columnar::column_utf8_view(*c);
    if (!v || v->rows() != rows) return std::nullopt;
    nbytes += v->offsets[rows] - v->offsets[0];
    views.push_back(*v);
  }
  const std::uint64_t cols = views.size();
  std::vector<char> bytes(nbytes);
  std::vector<std::uint64_t> offsets(rows * cols + 1);
  std::uint64_t at = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      const columnar::Utf8View& v = views[c];
      const std::uint64_t begin = v.offsets[r];
      const std::uint64_t len = v.offsets[r + 1] - begin;
      std::copy_n(v.bytes.data() + begin, len, bytes.data() + at);
      at += len;
      offsets[r * cols + c + 1] = at;
    }
  }
  return columnar::column_from_engine_utf8(std::move(bytes), std::move(offsets));
}

}  // namespace stack_cells_local
}  // namespace

DataFrame frame_stack_cells(const DataFrame& frame) {
  const auto [rows, cols] = frame_shape(frame);
  if (cols == 0) {
    return frame_from_store(index::default_range_index(0), std::nullopt, empty_eager_parts(), {}, std::nullopt);
  }
  std::vector<const Column*> columns;
  columns.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) columns.push_back(frame_column_at(frame, j));
  const std::uint64_t total = rows * cols;
  std::optional<Column> cells;
  // Plain float64 or int64 columns: interleaved straight from their spans, rows side by side.
  if (auto interleaved = stack_cells_local::interleaved_plain(columns, rows)) {
    cells = std::move(interleaved);
  } else if (auto texts = stack_cells_local::interleaved_texts(columns, rows)) {
    cells = std::move(texts);
  } else if (auto stacked = columnar::column_concat(columns)) {
    std::vector<std::uint64_t> positions(total);
    for (std::uint64_t r = 0; r < rows; ++r) {
      for (std::uint64_t c = 0; c < cols; ++c) positions[r * cols + c] = c * rows + r;
    }
    cells = columnar::column_take(*stacked, positions);
  } else {
    bool all_i64 = true;
    std::vector<std::span<const std::int64_t>> spans;
    for (const Column* c : columns) {
      auto s = c->dtype().kind() == types::DTypeKind::Int64 && !columnar::column_has_nulls(*c)
                   ? columnar::column_i64_slice(*c)
                   : std::nullopt;
      if (!s) {
        all_i64 = false;
        break;
      }
      spans.push_back(*s);
    }
    if (all_i64) {
      std::vector<std::int64_t> out(total);
      for (std::uint64_t c = 0; c < cols; ++c) {
        for (std::uint64_t r = 0; r < rows; ++r) out[r * cols + c] = spans[c][r];
      }
      cells = columnar::column_from_i64_vec(std::move(out));
    } else {
      std::vector<std::span<const types::Scalar>> values;
      for (const Column* c : columns) values.push_back(columnar::column_values(*c));
      std::vector<types::Scalar> out;
      out.reserve(total);
      for (std::uint64_t r = 0; r < rows; ++r) {
        for (std::uint64_t c = 0; c < cols; ++c) out.push_back(values[c][r]);
      }
      cells = columnar::column_from_scalars(std::move(out));
    }
  }
  return frame_from_store(index::default_range_index(static_cast<std::int64_t>(total)), std::nullopt,
                          column_store_from_pairs({{"values", std::move(*cells)}}), {"values"}, std::nullopt);
}

DataFrame unstack_levels(const DataFrame& frame, std::vector<std::size_t> levels, std::optional<types::Scalar> fill) {
  using namespace stack_cells_local;
  const index::MultiIndex* mi = frame_row_multiindex(frame);
  if (mi == nullptr) throw FrameError::compatibility_rejected("unstack of index levels needs a row MultiIndex");
  const auto [rows, cols] = frame_shape(frame);
  if (cols == 0) throw FrameError::compatibility_rejected("unstack of a frame without columns");
  const std::size_t nlevels = index::multiindex_nlevels(*mi);
  std::vector<std::size_t> kept;
  for (std::size_t l = 0; l < nlevels; ++l) {
    if (std::find(levels.begin(), levels.end(), l) == levels.end()) kept.push_back(l);
  }
  if (levels.empty() || kept.empty() ||
      std::any_of(levels.begin(), levels.end(), [&](std::size_t l) { return l >= nlevels; })) {
    throw FrameError::compatibility_rejected("unstack needs a level left for the rows and one for the columns");
  }
  index::multiindex_check_levels(*mi);
  const TupleCodes row_codes = sorted_tuple_codes(mi->levels, kept, rows);
  const TupleCodes col_codes = sorted_tuple_codes(mi->levels, levels, rows);
  const std::uint64_t out_rows = row_codes.tuples.size();
  const std::uint64_t width = col_codes.tuples.size();
  // source row of each (result row, moved tuple) cell; rows is "none"
  std::vector<std::uint64_t> source(out_rows * width, rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::uint64_t& slot = source[row_codes.codes[r] * width + col_codes.codes[r]];
    if (slot != rows) throw FrameError::compatibility_rejected("Index contains duplicate entries, cannot reshape");
    slot = r;
  }
  const bool full = std::none_of(source.begin(), source.end(), [&](std::uint64_t s) { return s == rows; });

  std::vector<std::pair<std::string, Column>> pairs;
  NameList names;
  std::vector<RowTuple> column_tuples;
  std::size_t head_levels = 1;
  for (std::uint64_t j = 0; j < cols; ++j) {
    const Column& column = *frame_column_at(frame, j);
    const RowTuple head = column_tuple(frame, j);
    head_levels = head.size();
    std::span<const types::Scalar> values;
    std::vector<std::uint64_t> positions(out_rows);
    for (std::uint64_t k = 0; k < width; ++k) {
      for (std::uint64_t i = 0; i < out_rows; ++i) positions[i] = source[i * width + k];
      Column out = [&] {
        if (full || std::find(positions.begin(), positions.end(), rows) == positions.end()) {
          return columnar::column_take(column, positions);
        }
        if (auto typed = typed_spread(column, positions, rows, fill)) return std::move(*typed);
        if (values.empty()) values = columnar::column_values(column);
        std::vector<types::Scalar> cells;
        cells.reserve(out_rows);
        for (std::uint64_t i = 0; i < out_rows; ++i) {
          const std::uint64_t s = positions[i];
          if (s != rows) {
            cells.push_back(values[s]);
          } else {
            cells.push_back(fill ? *fill : types::Scalar::null(types::NullKind::NaN));
          }
        }
        return columnar::column_from_scalars(std::move(cells));
      }();
      RowTuple tuple = head;
      for (const IndexLabel& l : col_codes.tuples[k]) tuple.push_back(l);
      std::string name = joined_text(tuple);
      names.push_back(name);
      pairs.emplace_back(std::move(name), std::move(out));
      column_tuples.push_back(std::move(tuple));
    }
  }
  index::LevelNames column_names = column_axis_names(frame, head_levels);
  for (std::size_t l : levels) column_names.push_back(level_name(*mi, l));
  index::MultiIndex column_mi =
      index::multiindex_with_names(index::multiindex_from_tuples(std::move(column_tuples)), std::move(column_names));
  index::LevelNames row_names;
  for (std::size_t l : kept) row_names.push_back(level_name(*mi, l));
  auto [row_index, row_mi] = row_axis(row_codes.tuples, std::move(row_names));
  return frame_from_store(std::move(row_index), std::move(row_mi), column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::move(column_mi));
}

DataFrame frame_unstack_flat(const DataFrame& frame) {
  using namespace stack_cells_local;
  const auto [rows, cols] = frame_shape(frame);
  if (cols != 1) throw FrameError::compatibility_rejected("unstack requires exactly one value column");
  const RowTuple head = column_tuple(frame, 0);
  std::vector<RowTuple> tuples;
  tuples.reserve(rows);
  const auto labels = index::index_values_slice(frame.index);
  for (std::uint64_t r = 0; r < rows; ++r) {
    RowTuple t = head;
    t.push_back(labels[r]);
    tuples.push_back(std::move(t));
  }
  index::LevelNames names = column_axis_names(frame, head.size());
  names.push_back(frame.index.name() ? std::optional(index::label_name_clone(*frame.index.name())) : std::nullopt);
  auto [row_index, row_mi] = row_axis(std::move(tuples), std::move(names));
  DataFrame out = frame_from_store(std::move(row_index), std::move(row_mi),
                                   column_store_from_pairs({{"0", *frame_column_at(frame, 0)}}), {"0"}, std::nullopt);
  merge_column_label_map(out.columns, std::vector<IndexLabel>{IndexLabel::int64(0)});
  return out;
}

}  // namespace qv::frame
