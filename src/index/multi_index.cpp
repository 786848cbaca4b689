#include "index/multi_index.h"

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <numeric>
#include <string_view>

#include "columnar/sort/position_sort.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::index {

namespace {

using types::label_cmp;
using types::label_is_missing;

constexpr std::uint64_t kMaxCodes = std::uint64_t{1} << 32;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// Numbers arrays of labels whose keys the map understands; false past max_distinct.
template <class Map, class KeyOf>
bool number_with(Map& map, std::span<const std::span<const IndexLabel>> arrays, std::uint64_t max_distinct,
                 LabelNumbering& out, KeyOf key_of) {
  out.codes.resize(arrays.size());
  for (std::size_t a = 0; a < arrays.size(); ++a) {
    const std::span<const IndexLabel> labels = arrays[a];
    std::vector<std::uint32_t>& codes = out.codes[a];
    codes.resize(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const auto next = static_cast<std::uint32_t>(out.distinct.size());
      auto [it, inserted] = map.try_emplace(key_of(labels[i]), next);
      if (inserted) {
        if (out.distinct.size() >= max_distinct) return false;
        out.distinct.push_back(&labels[i]);
      }
      codes[i] = it->second;
    }
  }
  return true;
}

bool all_of_kind(std::span<const std::span<const IndexLabel>> arrays, IndexLabelKind kind) {
  for (const auto& labels : arrays) {
    for (const IndexLabel& l : labels) {
      if (l.kind() != kind) return false;
    }
  }
  return true;
}

std::optional<PairCodes> build_pair_codes(const Levels& levels) {
  if (levels.size() != 2) return std::nullopt;
  const std::uint64_t h = levels[0].size();
  if (h == 0 || levels[1].size() != h) return std::nullopt;
  const std::uint64_t limit = multiindex_pair_cell_limit(h);
  const std::span<const IndexLabel> level0[] = {levels[0]};
  auto first = number_labels(level0, std::min(limit, kMaxCodes));
  if (!first) return std::nullopt;
  const std::uint64_t card0 = first->distinct.size();
  // A new level-1 code c is admitted only while card0 * (c + 1) stays within the limit.
  const std::span<const IndexLabel> level1[] = {levels[1]};
  auto second = number_labels(level1, std::min(limit / card0, kMaxCodes));
  if (!second) return std::nullopt;
  PairCodes codes;
  codes.push_back(std::move(first->codes[0]));
  codes.push_back(std::move(second->codes[0]));
  return codes;
}

bool numeric_like(IndexLabelKind k) {
  return k == IndexLabelKind::Int64 || k == IndexLabelKind::Float64 || k == IndexLabelKind::Bool;
}

double numeric_value(const IndexLabel& l) {
  switch (l.kind()) {
    case IndexLabelKind::Int64: return static_cast<double>(l.as_int64());
    case IndexLabelKind::Float64: return l.as_f64();
    default: return l.as_bool() ? 1.0 : 0.0;
  }
}

// IEEE total order of the bit patterns: -0.0 before 0.0, NaN by sign at the ends.
std::uint64_t total_order_key(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

int value_group(IndexLabelKind k) {
  if (numeric_like(k)) return 0;
  return k == IndexLabelKind::Utf8 ? 1 : 2;
}

LabelVec copy_level(const LabelVec& level) { return level; }

const char* asof_type_name(const IndexLabel& l) {
  switch (l.kind()) {
    case IndexLabelKind::Int64: return "int";
    case IndexLabelKind::Utf8: return "str";
    case IndexLabelKind::Timedelta64: return "Timedelta";
    case IndexLabelKind::Datetime64: return "Timestamp";
    case IndexLabelKind::Float64: return "float";
    case IndexLabelKind::Bool: return "bool";
    case IndexLabelKind::Object: return "object";
    case IndexLabelKind::Period: return "Period";
    case IndexLabelKind::Interval: return "Interval";
    case IndexLabelKind::Null:
      switch (l.null_kind()) {
        case types::NullKind::Null: return "NoneType";
        case types::NullKind::NaN: return "float";
        case types::NullKind::NaT: return "NaTType";
      }
  }
  return "object";
}

std::uint64_t label_nbytes(const IndexLabel& l, bool deep) {
  switch (l.kind()) {
    case IndexLabelKind::Utf8: return deep ? sat_add(24, l.as_utf8().size()) : 24;
    case IndexLabelKind::Bool: return 1;
    default: return 8;
  }
}

LevelNames absent_names(std::size_t n) { return LevelNames(n); }

}  // namespace

// ---- shared helpers ----

std::uint64_t multiindex_pair_cell_limit(std::uint64_t height) {
  return std::max<std::uint64_t>(1024, sat_mul(8, height));
}

std::optional<LabelNumbering> number_labels(std::span<const std::span<const IndexLabel>> arrays,
                                            std::uint64_t max_distinct) {
  max_distinct = std::min(max_distinct, kMaxCodes);
  LabelNumbering out;
  bool ok = false;
  if (all_of_kind(arrays, IndexLabelKind::Int64)) {
    absl::flat_hash_map<std::int64_t, std::uint32_t> map;
    ok = number_with(map, arrays, max_distinct, out, [](const IndexLabel& l) { return l.as_int64(); });
  } else if (all_of_kind(arrays, IndexLabelKind::Utf8)) {
    absl::flat_hash_map<std::string_view, std::uint32_t> map;
    ok = number_with(map, arrays, max_distinct, out,
                     [](const IndexLabel& l) { return std::string_view(l.as_utf8()); });
  } else {
    absl::flat_hash_map<const IndexLabel*, std::uint32_t, IndexLabelRefHash, IndexLabelRefEq> map;
    ok = number_with(map, arrays, max_distinct, out, [](const IndexLabel& l) { return &l; });
  }
  if (!ok) return std::nullopt;
  return out;
}

int level_value_cmp(const IndexLabel& a, const IndexLabel& b) {
  const IndexLabelKind ka = a.kind();
  const IndexLabelKind kb = b.kind();
  if (ka == IndexLabelKind::Int64 && kb == IndexLabelKind::Int64) {
    return a.as_int64() < b.as_int64() ? -1 : (a.as_int64() > b.as_int64() ? 1 : 0);
  }
  if (numeric_like(ka) && numeric_like(kb)) {
    const std::uint64_t x = total_order_key(numeric_value(a));
    const std::uint64_t y = total_order_key(numeric_value(b));
    if (x != y) return x < y ? -1 : 1;
    return label_cmp(a, b);
  }
  const int ga = value_group(ka);
  const int gb = value_group(kb);
  if (ga != gb) return ga < gb ? -1 : 1;
  return label_cmp(a, b);
}

LevelValues level_values(std::span<const IndexLabel> level) {
  const std::span<const IndexLabel> arrays[] = {level};
  auto numbering = number_labels(arrays, kMaxCodes);
  QV_CHECK(numbering.has_value(), "level distinct values fit 32-bit codes");
  const std::vector<const IndexLabel*>& distinct = numbering->distinct;

  std::vector<std::uint64_t> order;
  order.reserve(distinct.size());
  for (std::uint64_t c = 0; c < distinct.size(); ++c) {
    if (!label_is_missing(*distinct[c])) order.push_back(c);
  }
  columnar::stable_sort_positions(order, [&](std::uint64_t x, std::uint64_t y) {
    return level_value_cmp(*distinct[x], *distinct[y]) < 0;
  });

  LevelValues out;
  std::vector<std::int64_t> rank(distinct.size(), -1);
  out.values.reserve(order.size());
  for (std::uint64_t k = 0; k < order.size(); ++k) {
    rank[order[k]] = static_cast<std::int64_t>(k);
    out.values.push_back(*distinct[order[k]]);
  }
  const std::vector<std::uint32_t>& codes = numbering->codes[0];
  out.codes.resize(codes.size());
  for (std::size_t r = 0; r < codes.size(); ++r) out.codes[r] = rank[codes[r]];
  return out;
}

Levels gather_levels(const Levels& levels, std::span<const std::uint64_t> positions) {
  check_index_output_size(sat_mul(positions.size(), levels.size()), sizeof(IndexLabel));
  Levels out;
  out.reserve(levels.size());
  for (const LabelVec& level : levels) {
    LabelVec gathered;
    gathered.reserve(positions.size());
    for (const std::uint64_t p : positions) {
      QV_CHECK(p < level.size(), "MultiIndex row position within its level");
      gathered.push_back(level[p]);
    }
    out.push_back(std::move(gathered));
  }
  return out;
}

MultiIndex multiindex_select_rows(const MultiIndex& mi, std::span<const std::uint64_t> positions) {
  MultiIndex out = multiindex_new(gather_levels(mi.levels, positions), mi.names);
  out.aux_flag = mi.aux_flag;
  return out;
}

// ---- construction ----

MultiIndex multiindex_new(Levels levels, LevelNames names) {
  MultiIndex mi;
  mi.pair_codes = build_pair_codes(levels);
  mi.levels = std::move(levels);
  mi.names = std::move(names);
  mi.aux_flag = false;
  return mi;
}

MultiIndex multiindex_from_arrays(std::vector<LabelVec> arrays) {
  if (arrays.empty()) return multiindex_new({}, {});
  const std::uint64_t first = arrays[0].size();
  for (std::size_t i = 1; i < arrays.size(); ++i) {
    if (arrays[i].size() != first)
      throw IndexEngineError::length_mismatch(first, arrays[i].size(), fmt::format("level {} array length mismatch", i));
  }
  const std::size_t n = arrays.size();
  return multiindex_new(std::move(arrays), absent_names(n));
}

MultiIndex multiindex_from_tuples(std::vector<RowTuple> tuples) {
  if (tuples.empty()) return multiindex_new({}, {});
  const std::size_t arity = tuples[0].size();
  for (std::size_t r = 1; r < tuples.size(); ++r) {
    if (tuples[r].size() != arity)
      throw IndexEngineError::length_mismatch(arity, tuples[r].size(),
                                              fmt::format("tuple at position {} has wrong number of levels", r));
  }
  Levels levels(arity);
  for (LabelVec& level : levels) level.reserve(tuples.size());
  for (RowTuple& t : tuples) {
    for (std::size_t i = 0; i < arity; ++i) levels[i].push_back(std::move(t[i]));
  }
  return multiindex_new(std::move(levels), absent_names(arity));
}

MultiIndex multiindex_from_tuples_named(std::vector<RowTuple> tuples, LevelNames names) {
  return multiindex_with_names(multiindex_from_tuples(std::move(tuples)), std::move(names));
}

MultiIndex multiindex_from_named_arrays(std::vector<NamedLabelArray> columns) {
  if (columns.empty()) return multiindex_new({}, {});
  const std::uint64_t first = columns[0].second.size();
  for (std::size_t i = 1; i < columns.size(); ++i) {
    if (columns[i].second.size() != first)
      throw IndexEngineError::length_mismatch(first, columns[i].second.size(),
                                              fmt::format("from_frame column {} length mismatch", i));
  }
  Levels levels;
  LevelNames names;
  levels.reserve(columns.size());
  names.reserve(columns.size());
  for (NamedLabelArray& c : columns) {
    if (c.first) {
      names.emplace_back(label_name_from_string(*c.first));
    } else {
      names.emplace_back(std::nullopt);
    }
    levels.push_back(std::move(c.second));
  }
  return multiindex_new(std::move(levels), std::move(names));
}

MultiIndex multiindex_from_product(std::vector<LabelVec> lists) {
  if (lists.empty()) return multiindex_new({}, {});
  const std::size_t n = lists.size();
  const bool any_empty = std::any_of(lists.begin(), lists.end(), [](const LabelVec& l) { return l.empty(); });
  if (any_empty) return multiindex_new(Levels(n), absent_names(n));

  std::uint64_t product = 1;
  for (const LabelVec& l : lists) {
    if (__builtin_mul_overflow(product, l.size(), &product))
      throw IndexEngineError::invalid_argument("MultiIndex product cardinality overflow");
  }
  // Refuse before allocating: product labels per level, n levels.
  check_index_output_size(sat_mul(product, n), sizeof(IndexLabel));

  Levels levels(n);
  // Level j repeats each value `inner` times (the product of the later lengths) and
  // tiles that block until the product is reached.
  std::uint64_t inner = 1;
  for (std::size_t j = n; j-- > 0;) {
    const LabelVec& values = lists[j];
    LabelVec& level = levels[j];
    level.reserve(product);
    const std::uint64_t block = inner * values.size();
    for (std::uint64_t start = 0; start < product; start += block) {
      for (const IndexLabel& v : values) level.insert(level.end(), inner, v);
    }
    inner = block;
  }
  return multiindex_new(std::move(levels), absent_names(n));
}

MultiIndex multiindex_with_names(MultiIndex mi, LevelNames names) {
  names.resize(mi.levels.size());
  mi.names = std::move(names);
  return mi;
}

// ---- queries ----

void check_rectangular(const Levels& levels) {
  const std::uint64_t h = levels.empty() ? 0 : levels[0].size();
  for (std::size_t i = 1; i < levels.size(); ++i) {
    if (levels[i].size() != h)
      QV_PANIC(fmt::format("MultiIndex level {} holds {} labels, the height is {}", i, levels[i].size(), h));
  }
}

std::optional<RowTuple> multiindex_row(const MultiIndex& mi, std::uint64_t i) {
  if (mi.levels.empty() || i >= multiindex_height(mi)) return std::nullopt;
  multiindex_check_levels(mi);
  RowTuple row;
  row.reserve(mi.levels.size());
  for (const LabelVec& level : mi.levels) row.push_back(level[i]);
  return row;
}

Index multiindex_level_index(const MultiIndex& mi, std::uint64_t i) {
  if (i >= mi.levels.size()) throw IndexEngineError::out_of_bounds(i, mi.levels.size());
  Index out = index_new(copy_level(mi.levels[i]));
  if (i < mi.names.size() && mi.names[i]) out.set_name(mi.names[i]);
  return out;
}

MultiIndex multiindex_take(const MultiIndex& mi, std::span<const std::uint64_t> positions) {
  const std::uint64_t h = multiindex_height(mi);
  for (const std::uint64_t p : positions) {
    if (p >= h) throw IndexEngineError::out_of_bounds(p, h);
  }
  multiindex_check_levels(mi);
  return multiindex_select_rows(mi, positions);
}

std::vector<Index> multiindex_levels(const MultiIndex& mi) {
  std::vector<Index> out;
  out.reserve(mi.levels.size());
  for (std::size_t i = 0; i < mi.levels.size(); ++i) {
    Index level = index_new(level_values(mi.levels[i]).values);
    if (i < mi.names.size() && mi.names[i]) level.set_name(mi.names[i]);
    out.push_back(std::move(level));
  }
  return out;
}

std::vector<std::vector<std::int64_t>> multiindex_codes(const MultiIndex& mi) {
  std::vector<std::vector<std::int64_t>> out;
  out.reserve(mi.levels.size());
  for (const LabelVec& level : mi.levels) out.push_back(level_values(level).codes);
  return out;
}

std::vector<std::uint64_t> multiindex_levshape(const MultiIndex& mi) {
  std::vector<std::uint64_t> out;
  out.reserve(mi.levels.size());
  for (const LabelVec& level : mi.levels) out.push_back(level_values(level).values.size());
  return out;
}

std::vector<std::string> multiindex_dtypes(const MultiIndex& mi) {
  std::vector<std::string> out;
  out.reserve(mi.levels.size());
  for (const LabelVec& level : mi.levels) out.emplace_back(index_dtype_name(index_new(copy_level(level))));
  return out;
}

std::vector<std::string> multiindex_format(const MultiIndex& mi) {
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);
  std::vector<std::string> out;
  out.reserve(h);
  for (std::uint64_t r = 0; r < h; ++r) {
    std::string text = "(";
    for (std::size_t i = 0; i < mi.levels.size(); ++i) {
      if (i != 0) text += ", ";
      types::label_display(mi.levels[i][r], text);
    }
    text += ')';
    out.push_back(std::move(text));
  }
  return out;
}

std::uint64_t multiindex_memory_usage(const MultiIndex& mi, bool deep) {
  std::uint64_t total = 0;
  for (const LabelVec& level : mi.levels) {
    for (const IndexLabel& l : level) total = sat_add(total, label_nbytes(l, deep));
  }
  return sat_add(total, sat_mul(8, sat_mul(mi.levels.size(), multiindex_height(mi))));
}

std::uint64_t multiindex_nbytes(const MultiIndex& mi) { return multiindex_memory_usage(mi, false); }

void multiindex_asof(const MultiIndex& mi, std::span<const IndexLabel> /*key*/) {
  if (mi.levels.empty() || mi.levels[0].empty()) return;
  throw IndexEngineError::invalid_argument(fmt::format("'<' not supported between instances of 'tuple' and '{}'",
                                                       asof_type_name(mi.levels[0][0])));
}

void multiindex_isna(const MultiIndex& /*mi*/) {
  throw IndexEngineError::invalid_argument("isna is not defined for MultiIndex");
}

Index index_with_row_multiindex(Index index, MultiIndex mi) {
  const std::uint64_t len = index_len(index);
  const std::uint64_t height = multiindex_height(mi);
  if (height != len) throw IndexEngineError::length_mismatch(len, height, "row MultiIndex height vs index length");
  index.set_row_multiindex(std::make_shared<const MultiIndex>(std::move(mi)));
  return index;
}

}  // namespace qv::index
