#include "columnar/storage/typed_column_views.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

#include "columnar/storage/storage_checks.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;

namespace {

using u128 = unsigned __int128;

bool all_finite(std::span<const double> x) {
  // No early exit: the loop stays branch-free and vectorises.
  bool finite = true;
  for (double v : x) finite &= std::isfinite(v);
  return finite;
}

// The first n values of a buffer that holds at least n, with its finite flag when it
// holds exactly n.
std::optional<F64ColumnSlice> prefix_if_finite(const SharedBuf<double>& data, const FiniteFlag& flag,
                                               std::uint64_t n) {
  const auto all = span_of(data);
  if (!data || all.size() < n) return std::nullopt;
  const bool finite = all.size() == n ? flag.get_or_init([&] { return all_finite(all); }) : all_finite(all.first(n));
  if (!finite) return std::nullopt;
  return F64ColumnSlice{data, 0};
}

// Rows of the column whose storage kind the finite view knows; none when the kind is
// another one.
std::optional<std::optional<F64ColumnSlice>> storage_finite_view(const Column& column, std::uint64_t n) {
  using Result = std::optional<std::optional<F64ColumnSlice>>;
  return std::visit(
      [&](const auto& b) -> Result {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, F64Buffer> || std::is_same_v<B, F64SharedVec>) {
          return Result(prefix_if_finite(b.data, b.finite, n));
        } else if constexpr (std::is_same_v<B, ConcatF64Slices>) {
          if (n != column_len(column)) return Result(std::nullopt);
          const auto& copy = backing_typed_values(b);
          if (!b.finite.get_or_init([&] { return all_finite(copy); })) return Result(std::nullopt);
          return Result(F64ColumnSlice{*b.typed.get(), 0});
        } else if constexpr (std::is_same_v<B, F64Window>) {
          const auto all = span_of(b.data);
          std::uint64_t end = 0;
          if (n != b.length || __builtin_add_overflow(b.offset, b.length, &end) || end > all.size())
            return Result(std::nullopt);
          if (!b.finite.get_or_init([&] { return all_finite(all.subspan(b.offset, b.length)); }))
            return Result(std::nullopt);
          return Result(F64ColumnSlice{b.data, b.offset});
        } else {
          return std::nullopt;
        }
      },
      column.storage().backing);
}

MaskProgression progression_of_backing(const ColumnStorage& s) {
  if (const auto* b = s.get_if<BoolShifted>())
    return b->progression.get_or_init([&] { return bool_true_progression(backing_typed_values(*b)); });
  const auto* b = s.get_if<BoolStrided>();
  return b->progression.get_or_init([&] { return bool_true_progression(backing_typed_values(*b)); });
}

// 10^e as a 128-bit number from the binary digits of e (e <= 38).
u128 pow10_u128(std::uint32_t e) {
  static constexpr u128 kFactors[] = {
      10u,
      100u,
      10'000u,
      100'000'000u,
      u128{10'000'000'000'000'000u},
      u128{10'000'000'000'000'000u} * u128{10'000'000'000'000'000u},
  };
  u128 p = 1;
  for (int bit = 0; bit < 6; ++bit) {
    if (e & (1u << bit)) p *= kFactors[bit];
  }
  return p;
}

}  // namespace

std::optional<F64ColumnSlice> column_f64_finite_view(const Column& column, std::uint64_t n) {
  if (!column.dtype().is(DTypeKind::Float64) || !validity_all_valid(column.validity())) return std::nullopt;
  if (auto known = storage_finite_view(column, n)) return *known;
  const DenseCache* cache = column.dense_cache();
  if (!cache || cache->kind != DenseKind::F64 || !cache->f64 || cache->f64->size() < n) return std::nullopt;
  if (!all_finite(span_of(cache->f64).first(n))) return std::nullopt;
  return F64ColumnSlice{cache->f64, 0};
}

std::optional<F64WithValidity> column_f64_values_with_validity(const Column& column) {
  if (!column.dtype().is(DTypeKind::Float64)) return std::nullopt;
  const ColumnStorage& s = column.storage();
  std::span<const double> values;
  if (const auto* b = s.get_if<F64Buffer>()) {
    values = span_of(b->data);
  } else if (const auto* b = s.get_if<F64SharedVec>()) {
    values = span_of(b->data);
  } else if (const auto* b = s.get_if<F64Window>()) {
    checked_range_end(b->offset, b->length, span_of(b->data).size());
    values = span_of(b->data).subspan(b->offset, b->length);
  } else if (const auto* b = s.get_if<F64NullableVec>()) {
    checked_range_end(b->offset, b->length, span_of(b->data).size());
    values = span_of(b->data).subspan(b->offset, b->length);
  } else {
    return std::nullopt;
  }
  if (values.size() != column.validity().len()) return std::nullopt;
  return F64WithValidity{values, &column.validity()};
}

std::optional<F64BufferWithValidity> column_f64_buffer_with_validity(const Column& column) {
  if (!column.dtype().is(DTypeKind::Float64)) return std::nullopt;
  const auto* b = column.storage().get_if<F64Buffer>();
  if (!b || !b->data || b->data->size() != column.validity().len()) return std::nullopt;
  return F64BufferWithValidity{b->data, span_of(b->data), &column.validity()};
}

MaskProgression bool_true_progression(std::span<const std::uint8_t> values) {
  MaskProgression p;
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    if (p.count == 0) {
      p = MaskProgression{.found = true, .first = i, .step = 1, .count = 1};
    } else if (p.count == 1) {
      p.step = i - p.first;
      p.count = 2;
    } else if (i - (p.first + (p.count - 1) * p.step) == p.step) {
      ++p.count;
    } else {
      return MaskProgression{};
    }
  }
  return p;
}

std::optional<MaskProgression> column_bool_true_progression(const Column& column) {
  if (!column.dtype().is(DTypeKind::Bool) || !validity_all_valid(column.validity())) return std::nullopt;
  const StorageTag tag = column.storage().tag();
  if (tag != StorageTag::BoolShifted && tag != StorageTag::BoolStrided) return std::nullopt;
  return progression_of_backing(column.storage());
}

Column column_f64_coalesce_lazy(SharedBuf<double> first, SharedBuf<double> second, const ValidityMask& first_mask) {
  const std::uint64_t rows = first_mask.len();
  const std::uint64_t first_len = span_of(first).size();
  const std::uint64_t second_len = span_of(second).size();
  if (first_len < rows || second_len < rows)
    QV_PANIC(fmt::format("coalesce sources hold {} and {} values, the column {} rows", first_len, second_len, rows));
  StoragePtr storage = make_storage(F64FillMissing{.rows = rows,
                                                   .primary = std::move(first),
                                                   .fallback = std::move(second),
                                                   .primary_words = share_vec(validity_to_bitmap(first_mask))});
  return Column(DType(DTypeKind::Float64), std::move(storage), validity_new_all_valid(rows));
}

std::vector<Column> columns_from_shared_block(std::vector<F64ColumnSlice> items, std::uint64_t rows,
                                              std::uint64_t min_periods, bool covariance) {
  const std::uint64_t n = items.size();
  auto block = std::make_shared<CovCorrInput>();
  block->columns = share_vec(std::move(items));
  block->ncols = n;
  block->nrows = rows;
  block->min_periods = min_periods;
  block->covariance = covariance;
  const std::shared_ptr<const CovCorrInput> shared = std::move(block);
  std::vector<Column> out;
  out.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    out.emplace_back(DType(DTypeKind::Float64), make_storage(MatrixColumn{.column = j, .stride = n, .input = shared}),
                     validity_new_all_valid(n));
  }
  return out;
}

SharedViewBlock shared_block_from_views(std::vector<F64ColumnSlice> views, std::uint64_t rows) {
  for (const F64ColumnSlice& v : views) checked_range_end(v.offset, rows, span_of(v.buffer).size());
  const std::uint64_t count = views.size();
  return SharedViewBlock{.views = share_vec(std::move(views)), .count = count, .rows = rows};
}

Column column_f64_block_row(const SharedViewBlock& block, std::uint64_t row) {
  if (row >= block.rows) panic_index_oob(row, block.rows);
  return Column(DType(DTypeKind::Float64), make_storage(RowAcrossColumns{.row = row, .slices = block.views}),
                validity_new_all_valid(block.count));
}

bool validity_any_valid(const ValidityMask& mask) {
  const std::uint64_t len = mask.len();
  if (len == 0) return false;
  if (mask.has_runs()) {
    std::uint64_t missing = 0;
    for (const NullRun& r : *mask.null_runs()) {
      if (__builtin_add_overflow(missing, r.length, &missing)) return false;
    }
    return missing < len;
  }
  const WordVec& words = mask.words();
  if (words.empty()) return true;
  return std::any_of(words.begin(), words.end(), [](std::uint64_t w) { return w != 0; });
}

std::int64_t round_i64_to_pow10(std::int64_t value, std::int32_t d) {
  const std::uint32_t e = d < 0 ? 0u - static_cast<std::uint32_t>(d) : static_cast<std::uint32_t>(d);
  if (e >= 39) return 0;
  const u128 p = pow10_u128(e);
  const bool negative = value < 0;
  const u128 a = negative ? u128{0 - static_cast<std::uint64_t>(value)} : u128{static_cast<std::uint64_t>(value)};
  u128 q = a / p;
  const u128 r = a - q * p;
  if (2 * r > p || (2 * r == p && (q & 1) != 0)) ++q;
  const u128 m = q * p;  // at most a + p, far below 2^128
  constexpr u128 kMaxPositive = static_cast<u128>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (m > kMaxPositive + 1) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(m));
  }
  if (m > kMaxPositive) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(m));
}

}  // namespace qv::columnar
