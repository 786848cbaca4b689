// The modes of every row of a DataFrame.
#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "columnar/sort/position_sort.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/reductions/column_reduce_kernels.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/reductions/mode.h"
#include "frame/reductions/mode_series.h"
#include "index/index.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace mode_rows_local {

using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

enum class Variant : std::uint8_t { Int, Float, NaN, Null, Text, Timedelta, Datetime, Period, Interval, Object };

// The counting key of one cell: numbers of different kinds that are the same number
// share a key, so true, 1 and 1.0 count together.
struct ModeKey {
  Variant variant = Variant::Null;
  std::uint8_t byte = 0;
  std::uint64_t word = 0;
  std::uint64_t word2 = 0;
  std::string_view text;
  const types::ObjectValue* object = nullptr;
  std::uint64_t hash = 0;
};

struct ModeKeyHash {
  std::size_t operator()(const ModeKey& k) const { return static_cast<std::size_t>(k.hash); }
};
struct ModeKeyEq {
  bool operator()(const ModeKey& a, const ModeKey& b) const {
    if (a.variant != b.variant) return false;
    switch (a.variant) {
      case Variant::NaN:
      case Variant::Null: return true;
      case Variant::Text: return a.text == b.text;
      case Variant::Interval: return a.word == b.word && a.word2 == b.word2 && a.byte == b.byte;
      case Variant::Object: return types::object_value_eq(*a.object, *b.object);
      default: return a.word == b.word;
    }
  }
};

constexpr double kTwo63 = 9223372036854775808.0;

ModeKey float_key(double x) {
  ModeKey k;
  if (std::isnan(x)) {
    k.variant = Variant::NaN;
  } else if (std::isfinite(x) && std::trunc(x) == x && std::fabs(x) <= kTwo63) {
    k.variant = Variant::Int;
    const std::int64_t v = x >= kTwo63 ? INT64_MAX : static_cast<std::int64_t>(x);
    k.word = static_cast<std::uint64_t>(v);
  } else {
    k.variant = Variant::Float;
    k.word = std::bit_cast<std::uint64_t>(x);
  }
  return k;
}

ModeKey mode_key(const Scalar& v) {
  ModeKey k;
  switch (v.tag()) {
    case ScalarTag::Null: k.variant = v.null_kind() == NullKind::Null ? Variant::Null : Variant::NaN; break;
    case ScalarTag::Bool:
      k.variant = Variant::Int;
      k.word = v.as_bool() ? 1 : 0;
      break;
    case ScalarTag::Int64:
      k.variant = Variant::Int;
      k.word = static_cast<std::uint64_t>(v.as_int64());
      break;
    case ScalarTag::Float64: k = float_key(v.as_f64()); break;
    case ScalarTag::Utf8:
      k.variant = Variant::Text;
      k.text = v.as_utf8();
      break;
    case ScalarTag::Timedelta64:
      k.variant = Variant::Timedelta;
      k.word = static_cast<std::uint64_t>(v.as_timedelta_ns());
      break;
    case ScalarTag::Datetime64:
      k.variant = Variant::Datetime;
      k.word = static_cast<std::uint64_t>(v.as_datetime_ns());
      break;
    case ScalarTag::Period:
      k.variant = Variant::Period;
      k.word = static_cast<std::uint64_t>(v.as_period().ordinal);
      break;
    case ScalarTag::Interval:
      k.variant = Variant::Interval;
      k.word = std::bit_cast<std::uint64_t>(v.as_interval().left);
      k.word2 = std::bit_cast<std::uint64_t>(v.as_interval().right);
      k.byte = static_cast<std::uint8_t>(v.as_interval().closed);
      break;
    case ScalarTag::Object:
      k.variant = Variant::Object;
      k.object = &v.as_object();
      break;
  }
  if (k.variant == Variant::Object) {
    k.hash = types::hash_label(types::scalar_key(v));
  } else if (k.variant == Variant::Text) {
    k.hash = absl::HashOf(k.variant, k.text);
  } else {
    k.hash = absl::HashOf(k.variant, k.byte, k.word, k.word2);
  }
  return k;
}

struct TallyEntry {
  Scalar value;
  std::uint64_t count;
};

std::vector<Scalar> row_modes(std::span<const std::span<const Scalar>> columns, std::uint64_t row, bool dropna) {
  absl::flat_hash_map<ModeKey, std::size_t, ModeKeyHash, ModeKeyEq> position;
  std::vector<TallyEntry> tally;
  for (const auto& column : columns) {
    const Scalar& v = column[row];
    if (dropna && v.is_missing()) continue;
    const auto [it, fresh] = position.try_emplace(mode_key(v), tally.size());
    if (fresh) {
      tally.push_back({v, 1});
    } else {
      ++tally[it->second].count;
    }
  }
  std::uint64_t top = 0;
  for (const auto& e : tally) top = std::max(top, e.count);
  std::vector<std::uint64_t> order;
  for (std::uint64_t i = 0; i < tally.size(); ++i) {
    if (top != 0 && tally[i].count == top) order.push_back(i);
  }
  const auto less = [&tally](std::uint64_t a, std::uint64_t b) { return mode_value_less(tally[a].value, tally[b].value); };
  columnar::stable_sort_positions(order, less);
  std::vector<Scalar> modes;
  modes.reserve(order.size());
  for (const std::uint64_t i : order) modes.push_back(std::move(tally[i].value));
  return modes;
}

DataFrame no_columns(const DataFrame& frame) {
  return frame_from_store(index::index_clone(frame.index), std::nullopt, column_store_from_pairs({}), {},
                          std::nullopt);
}

}  // namespace mode_rows_local
}  // namespace

namespace mrl = mode_rows_local;

DataFrame frame_mode_rows(const DataFrame& frame, bool numeric_only, bool dropna) {
  using types::DTypeKind;
  // By position: a repeated label names each of its columns, not the first one twice.
  const std::uint64_t ncols = column_labels_len(frame.columns);
  const std::uint64_t rows = index::index_len(frame.index);
  std::vector<std::span<const types::Scalar>> taken;
  std::vector<DTypeKind> kinds;
  for (std::uint64_t p = 0; p < ncols; ++p) {
    const Column* column = frame_column_at(frame, p);
    if (column == nullptr) QV_PANIC("column in bounds");
    const DTypeKind kind = column->dtype().kind();
    if (numeric_only && !reduce_numeric_kind(column->dtype())) continue;
    const auto values = columnar::column_values(*column);
    if (values.size() < rows) QV_PANIC("column in bounds");
    taken.push_back(values);
    kinds.push_back(kind);
  }
  if (taken.empty()) return mrl::no_columns(frame);

  std::vector<std::vector<types::Scalar>> lists;
  lists.reserve(rows);
  std::uint64_t width = 0;
  for (std::uint64_t i = 0; i < rows; ++i) {
    lists.push_back(mrl::row_modes(taken, i, dropna));
    width = std::max<std::uint64_t>(width, lists.back().size());
  }
  if (width == 0) return mrl::no_columns(frame);
  bool some_short = false;
  for (auto& list : lists) {
    some_short = some_short || list.size() < width;
    list.resize(width, types::Scalar::null(types::NullKind::NaN));
  }

  const auto all_of = [&kinds](auto pred) { return std::all_of(kinds.begin(), kinds.end(), pred); };
  const auto any_is = [&kinds](DTypeKind k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
  std::optional<DTypeKind> fixed;
  bool ints_to_floats = false;
  if (all_of([](DTypeKind k) { return k == DTypeKind::BoolNullable; })) {
    fixed = DTypeKind::BoolNullable;
  } else if (all_of([](DTypeKind k) { return k == DTypeKind::Int64Nullable || k == DTypeKind::Float64Nullable; })) {
    fixed = any_is(DTypeKind::Float64Nullable) ? DTypeKind::Float64Nullable : DTypeKind::Int64Nullable;
  } else {
    ints_to_floats = any_is(DTypeKind::Float64) ||
                     (some_short && all_of([](DTypeKind k) { return k == DTypeKind::Int64 || k == DTypeKind::Float64; }));
  }

  std::vector<std::pair<std::string, Column>> pairs;
  NameList names;
  for (std::uint64_t j = 0; j < width; ++j) {
    std::vector<types::Scalar> cells;
    cells.reserve(rows);
    for (auto& list : lists) {
      types::Scalar v = std::move(list[j]);
      if (ints_to_floats && v.is(types::ScalarTag::Int64)) v = types::Scalar::float64(static_cast<double>(v.as_int64()));
      cells.push_back(std::move(v));
    }
    Column column = fixed ? columnar::column_new(*fixed, std::move(cells)) : mode_values_column(std::move(cells));
    names.push_back(std::to_string(j));
    pairs.emplace_back(names.back(), std::move(column));
  }
  DataFrame out = frame_from_store(index::index_clone(frame.index), std::nullopt,
                                   column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
  return frame_with_column_range(std::move(out), index::RangeSpan{0, static_cast<std::int64_t>(width), 1});
}

}  // namespace qv::frame
