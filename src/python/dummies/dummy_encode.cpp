#include "python/dummies/dummy_encode.h"

#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include "columnar/cast/cast.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/sort/position_sort.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_convert.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace dummy_encode_local {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::IndexLabel;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

constexpr std::uint32_t kMissing = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxRows = 4294967294ULL;

// The value key of a level: numbers by their float bits (so true, 1 and 1.0 meet), integers
// a float cannot hold exactly by themselves, texts by bytes, other kinds as labels.
struct ValueKey {
  enum class Kind : std::uint8_t { Number, ExactInt, Text, Label } kind = Kind::Number;
  std::uint64_t bits = 0;
  std::string text;
  IndexLabel label;

  friend bool operator==(const ValueKey& a, const ValueKey& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::Number:
      case Kind::ExactInt: return a.bits == b.bits;
      case Kind::Text: return a.text == b.text;
      case Kind::Label: return types::label_eq(a.label, b.label);
    }
    return false;
  }
  template <class H>
  friend H AbslHashValue(H h, const ValueKey& k) {
    h = H::combine(std::move(h), static_cast<std::uint8_t>(k.kind));
    switch (k.kind) {
      case Kind::Number:
      case Kind::ExactInt: return H::combine(std::move(h), k.bits);
      case Kind::Text: return H::combine(std::move(h), k.text);
      case Kind::Label: return H::combine(std::move(h), types::IndexLabelHash{}(k.label));
    }
    return h;
  }
};

ValueKey number_key(double x) {
  if (x == 0.0) x = 0.0;  // -0.0 meets 0.0
  ValueKey k;
  k.bits = std::bit_cast<std::uint64_t>(x);
  return k;
}

ValueKey value_key(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Bool: return number_key(v.as_bool() ? 1.0 : 0.0);
    case ScalarTag::Int64: {
      const std::int64_t i = v.as_int64();
      const double d = static_cast<double>(i);
      if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<std::int64_t>(d) == i) {
        return number_key(d);
      }
      ValueKey k;
      k.kind = ValueKey::Kind::ExactInt;
      k.bits = static_cast<std::uint64_t>(i);
      return k;
    }
    case ScalarTag::Float64: return number_key(v.as_f64());
    case ScalarTag::Utf8: {
      ValueKey k;
      k.kind = ValueKey::Kind::Text;
      k.text = v.as_utf8();
      return k;
    }
    default: {
      ValueKey k;
      k.kind = ValueKey::Kind::Label;
      k.label = py::scalar_to_index_label(v);
      return k;
    }
  }
}

struct Factors {
  std::vector<std::uint32_t> codes;
  std::vector<Scalar> levels;
};

Factors factorize_categorical(const Column& column, const columnar::CategoricalMeta& meta) {
  Factors f;
  absl::flat_hash_map<ValueKey, std::uint32_t> map;
  for (const Scalar& c : meta.categories) {
    map.try_emplace(value_key(c), static_cast<std::uint32_t>(f.levels.size()));
    f.levels.push_back(c);
  }
  const auto values = columnar::column_values(column);
  f.codes.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is_missing() || map.empty()) {
      f.codes.push_back(kMissing);
      continue;
    }
    auto it = map.find(value_key(v));
    f.codes.push_back(it == map.end() ? kMissing : it->second);
  }
  return f;
}

// Codes in order of first appearance, then remapped to the levels' sorted order.
void sort_levels(Factors& f) {
  const std::size_t n = f.levels.size();
  if (n < 2) return;
  std::vector<int> group(n);
  std::vector<IndexLabel> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Scalar& v = f.levels[i];
    if (v.is(ScalarTag::Bool)) {
      group[i] = 0;
      keys[i] = IndexLabel::int64(v.as_bool() ? 1 : 0);
    } else {
      group[i] = v.is(ScalarTag::Int64) || v.is(ScalarTag::Float64) ? 0 : v.is(ScalarTag::Utf8) ? 2 : 1;
      keys[i] = py::scalar_to_index_label(v);
    }
  }
  std::vector<std::uint64_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  auto less = [&](std::uint64_t a, std::uint64_t b) {
    if (group[a] != group[b]) return group[a] < group[b];
    return types::label_cmp(keys[a], keys[b]) < 0;
  };
  columnar::stable_sort_positions(order, less);
  std::vector<std::uint32_t> rank(n);
  std::vector<Scalar> sorted;
  sorted.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    rank[order[i]] = static_cast<std::uint32_t>(i);
    sorted.push_back(std::move(f.levels[order[i]]));
  }
  f.levels = std::move(sorted);
  for (auto& c : f.codes) {
    if (c != kMissing) c = rank[c];
  }
}

// First-seen codes renumbered so that levels come in ascending value order.
template <class T, class MakeLevel>
Factors ranked_factors(const std::vector<T>& seen, std::vector<std::uint32_t> codes, MakeLevel make_level) {
  std::vector<std::uint32_t> order(seen.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return seen[a] < seen[b]; });
  std::vector<std::uint32_t> rank(order.size());
  Factors f;
  f.levels.reserve(order.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    rank[order[i]] = i;
    f.levels.push_back(make_level(seen[order[i]]));
  }
  for (auto& c : codes) c = rank[c];
  f.codes = std::move(codes);
  return f;
}

// Texts straight from the column's buffer, keyed by their bytes; levels sorted by bytes.
Factors factorize_text(const columnar::Utf8View& view) {
  const std::uint64_t rows = view.rows();
  absl::flat_hash_map<std::string_view, std::uint32_t> map;
  std::vector<std::string_view> seen;
  std::vector<std::uint32_t> codes(rows);
  const char* base = view.bytes.data();
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::string_view text(base + view.offsets[r], view.offsets[r + 1] - view.offsets[r]);
    auto [it, inserted] = map.try_emplace(text, static_cast<std::uint32_t>(seen.size()));
    if (inserted) seen.push_back(text);
    codes[r] = it->second;
  }
  return ranked_factors(seen, std::move(codes), [](std::string_view v) { return Scalar::utf8(std::string(v)); });
}

Factors factorize_int(std::span<const std::int64_t> values) {
  absl::flat_hash_map<std::int64_t, std::uint32_t> map;
  std::vector<std::int64_t> seen;
  std::vector<std::uint32_t> codes(values.size());
  for (std::size_t r = 0; r < values.size(); ++r) {
    auto [it, inserted] = map.try_emplace(values[r], static_cast<std::uint32_t>(seen.size()));
    if (inserted) seen.push_back(values[r]);
    codes[r] = it->second;
  }
  return ranked_factors(seen, std::move(codes), [](std::int64_t v) { return Scalar::int64(v); });
}

Factors factorize_scalars(const Column& column) {
  Factors f;
  absl::flat_hash_map<ValueKey, std::uint32_t> map;
  const auto values = columnar::column_values(column);
  f.codes.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is_missing()) {
      f.codes.push_back(kMissing);
      continue;
    }
    auto [it, inserted] = map.try_emplace(value_key(v), static_cast<std::uint32_t>(f.levels.size()));
    if (inserted) f.levels.push_back(v);
    f.codes.push_back(it->second);
  }
  sort_levels(f);
  return f;
}

// One vector per kept level (levels from `first`), filled over row ranges in parallel:
// each row writes `one` into at most one vector.
template <class T>
std::vector<std::vector<T>> indicator_vectors(std::span<const std::uint32_t> codes, std::uint32_t first,
                                              std::uint32_t levels, T one) {
  const std::uint64_t rows = codes.size();
  std::vector<std::vector<T>> out(levels - first);
  for (auto& v : out) v.assign(rows, T{});
  auto fill = [&](std::uint64_t start, std::uint64_t end) {
    for (std::uint64_t r = start; r < end; ++r) {
      const std::uint32_t c = codes[r];
      if (c != kMissing && c >= first) out[c - first][r] = one;
    }
    return 0;
  };
  const columnar::RowRangePlan plan = columnar::row_range_plan(rows);
  if (plan.workers < 2 || out.empty()) {
    fill(0, rows);
  } else {
    columnar::par_row_ranges_scope(rows, plan.step, fill, "get_dummies");
  }
  return out;
}

template <class T, class Make>
std::vector<Column> build_columns(std::span<const std::uint32_t> codes, std::uint32_t first, std::uint32_t levels,
                                  T one, const Make& make) {
  auto vectors = indicator_vectors<T>(codes, first, levels, one);
  std::vector<Column> out;
  out.reserve(vectors.size());
  for (auto& v : vectors) out.push_back(make(std::move(v)));
  return out;
}

std::vector<Column> indicator_columns(std::span<const std::uint32_t> codes, std::uint32_t first,
                                      std::uint32_t levels, DummyDtype dtype, bool string_flag) {
  const std::uint8_t kind = dtype.kind();
  const std::uint8_t q = dtype.qualifier();
  auto cast_to = [](DTypeKind target) {
    return [target](auto v) { return columnar::column_astype(columnar::column_from_bool_vec(std::move(v)), target); };
  };
  if (kind == 255 || kind == 2 || kind == 3) {
    const bool boolean = kind == 3 || (kind == 255 && string_flag);
    if (boolean) return build_columns<std::uint8_t>(codes, first, levels, 1, cast_to(DTypeKind::BoolNullable));
    return build_columns<std::uint8_t>(codes, first, levels, 1,
                                       [](auto v) { return columnar::column_from_bool_vec(std::move(v)); });
  }
  if (kind == 4) {
    return build_columns<std::int64_t>(codes, first, levels, 1, [q](auto v) {
      Column c = columnar::column_from_i64_vec(std::move(v));
      return q == 1 ? columnar::column_astype(c, DTypeKind::Int64Nullable) : c;
    });
  }
  if (kind == 5) {
    return build_columns<double>(codes, first, levels, 1.0, [q](auto v) {
      Column c = columnar::column_from_f64_vec_nan_scan(std::move(v));
      return q == 1 ? columnar::column_astype(c, DTypeKind::Float64Nullable) : c;
    });
  }
  const std::uint8_t nullable = kind == 1 ? 1 : 0;
  if (q == 7) {
    return build_columns<double>(codes, first, levels, 1.0, [q, nullable](auto v) {
      return frame::column_to_array_kind(columnar::column_from_f64_vec_nan_scan(std::move(v)), q, nullable);
    });
  }
  return build_columns<std::int64_t>(codes, first, levels, 1, [q, nullable](auto v) {
    return frame::column_to_array_kind(columnar::column_from_i64_vec(std::move(v)), q, nullable);
  });
}

}  // namespace dummy_encode_local
}  // namespace

std::vector<LabelledColumn> encode_dummies(const columnar::Column& column, bool dummy_na, bool drop_first,
                                           DummyDtype dtype) {
  using namespace dummy_encode_local;
  const std::uint64_t rows = columnar::column_len(column);
  if (rows > kMaxRows) raise_value_error("get_dummies: too many rows");
  const columnar::CategoricalMeta* meta = column.categories();
  Factors f;
  if (meta != nullptr) {
    f = factorize_categorical(column, *meta);
  } else if (auto view = columnar::column_utf8_view(column); view && !columnar::column_has_nulls(column)) {
    f = factorize_text(*view);
  } else if (auto ints = columnar::column_i64_slice(column)) {
    f = factorize_int(*ints);
  } else {
    f = factorize_scalars(column);
  }

  std::vector<IndexLabel> labels;
  labels.reserve(f.levels.size() + 1);
  bool all_int = meta == nullptr && !f.levels.empty();
  for (const Scalar& v : f.levels) all_int = all_int && v.is(ScalarTag::Int64);
  for (const Scalar& v : f.levels) {
    labels.push_back(dummy_na && all_int ? IndexLabel::float64(static_cast<double>(v.as_int64()))
                                         : py::scalar_to_index_label(v));
  }
  std::uint32_t level_count = static_cast<std::uint32_t>(labels.size());
  if (dummy_na) {
    const DTypeKind k = column.dtype().kind();
    NullKind null_kind = NullKind::NaN;
    if (meta == nullptr) {
      if (k == DTypeKind::Datetime64 || k == DTypeKind::Timedelta64) {
        null_kind = NullKind::NaT;
      } else if (column.utf8_flag()) {
        null_kind = NullKind::Null;
      }
    }
    labels.push_back(IndexLabel::null(null_kind));
    for (auto& c : f.codes) {
      if (c == kMissing) c = level_count;
    }
    ++level_count;
  }
  const std::uint32_t first = drop_first && level_count > 0 ? 1 : 0;
  std::vector<Column> columns = [&] {
    try {
      return indicator_columns(f.codes, first, level_count, dtype, column.utf8_flag());
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  std::vector<LabelledColumn> out;
  out.reserve(columns.size());
  for (std::uint32_t i = first; i < level_count; ++i) out.push_back({std::move(labels[i]), std::move(columns[i - first])});
  return out;
}

}  // namespace qv::py
