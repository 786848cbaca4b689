#include "frame/reductions/dot_kernels.h"

#include <fmt/format.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "dot_kernel/dot.h"
#include "frame/model/column_meta.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame {

using columnar::Column;

namespace {
namespace dot_kernels_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Multiply-adds from which the product splits its rows over workers.
constexpr unsigned __int128 kParallelWork = static_cast<unsigned __int128>(1) << 20;
constexpr std::uint64_t kMaxWorkers = 64;

void check_range(std::uint64_t first, std::uint64_t end, std::uint64_t len) {
  if (first > end || end > len)
    QV_PANIC(fmt::format("row range {}..{} out of bounds for length {}", first, end, len));
}

void check_slots(std::uint64_t slot, std::uint64_t count, std::uint64_t out_len) {
  if (slot > out_len || out_len - slot < count)
    QV_PANIC(fmt::format("output slots {}..{} out of bounds for length {}", slot, slot + count, out_len));
}

// acc[r][c] is the result of tile row r and panel column c.
using Tile = double[kDotTile][kDotTile];

// Rows rb .. rb + rows - 1 against one panel; the padded panel columns are computed
// and never stored.
void tile_portable(const double* const* cols, const double* panel, std::uint64_t inner, std::uint64_t rb,
                   std::uint64_t rows, Tile& acc) {
  for (auto& row : acc)
    for (double& a : row) a = 0.0;
  for (std::uint64_t l = 0; l < inner; ++l) {
    const double* y = panel + l * kDotTile;
    for (std::uint64_t r = 0; r < rows; ++r) {
      const double x = cols[l][rb + r];
      for (std::uint64_t c = 0; c < kDotTile; ++c) acc[r][c] = acc[r][c] + x * y[c];
    }
  }
}

// A full tile with one register per row: lane c of row r is acc[r][c]; the multiply
// and the add stay two rounded steps, as in the portable form.
__attribute__((target("avx2"))) void tile_avx2(const double* const* cols, const double* panel, std::uint64_t inner,
                                               std::uint64_t rb, Tile& acc) {
  __m256d c0 = _mm256_setzero_pd(), c1 = _mm256_setzero_pd(), c2 = _mm256_setzero_pd(), c3 = _mm256_setzero_pd();
  for (std::uint64_t l = 0; l < inner; ++l) {
    const __m256d y = _mm256_loadu_pd(panel + l * kDotTile);
    const double* x = cols[l] + rb;
    c0 = _mm256_add_pd(c0, _mm256_mul_pd(_mm256_broadcast_sd(x), y));
    c1 = _mm256_add_pd(c1, _mm256_mul_pd(_mm256_broadcast_sd(x + 1), y));
    c2 = _mm256_add_pd(c2, _mm256_mul_pd(_mm256_broadcast_sd(x + 2), y));
    c3 = _mm256_add_pd(c3, _mm256_mul_pd(_mm256_broadcast_sd(x + 3), y));
  }
  _mm256_storeu_pd(acc[0], c0);
  _mm256_storeu_pd(acc[1], c1);
  _mm256_storeu_pd(acc[2], c2);
  _mm256_storeu_pd(acc[3], c3);
}

// The blocks must follow one another from row 0 to the total.
void check_blocks_tile(std::span<const DotBlock> blocks, std::uint64_t total_rows) {
  std::uint64_t next = 0;
  for (const DotBlock& b : blocks) {
    if (b.first_row != next || b.rows > total_rows - std::min(next, total_rows))
      QV_PANIC(fmt::format("dot block at row {} of {} rows does not follow row {}", b.first_row, b.rows, next));
    next += b.rows;
  }
  if (next != total_rows) QV_PANIC(fmt::format("dot blocks cover {} rows of {}", next, total_rows));
}

Column assemble_one(std::span<const DotBlock> blocks, std::uint64_t total_rows, std::uint64_t j) {
  bool any_nan = false;
  for (const DotBlock& b : blocks) {
    if (j >= b.nan_flags.size())
      QV_PANIC(fmt::format("result column {} beyond the block's {} flags", j, b.nan_flags.size()));
    if (columnar::span_of(b.values).size() / std::max<std::uint64_t>(b.rows, 1) < (b.rows ? j + 1 : 0))
      QV_PANIC(fmt::format("result column {} beyond the block's values", j));
    any_nan |= b.nan_flags[j] != 0;
  }
  if (any_nan) {
    std::vector<double> values;
    values.reserve(total_rows);
    for (const DotBlock& b : blocks) {
      const auto segment = columnar::span_of(b.values).subspan(j * b.rows, b.rows);
      values.insert(values.end(), segment.begin(), segment.end());
    }
    return columnar::column_from_f64_vec(std::move(values));
  }
  std::vector<columnar::F64SliceRecord> segments;
  segments.reserve(blocks.size());
  for (const DotBlock& b : blocks)
    if (b.rows > 0) segments.push_back({b.values, j * b.rows, b.rows});
  if (segments.empty()) return columnar::column_from_f64_vec({});
  return columnar::column_from_f64_chunks(std::move(segments), total_rows);
}

}  // namespace dot_kernels_local
}  // namespace

std::vector<double> column_f64_or_nan(std::span<const types::Scalar> values, std::uint64_t first, std::uint64_t end) {
  dot_kernels_local::check_range(first, end, values.size());
  std::vector<double> out;
  out.reserve(end - first);
  for (std::uint64_t i = first; i < end; ++i)
    out.push_back(types::scalar_to_number(values[i]).value_or(dot_kernels_local::kNaN));
  return out;
}

std::vector<double> column_f64_or_nan(const Column& column, std::uint64_t first, std::uint64_t end) {
  using dot_kernels_local::kNaN;
  dot_kernels_local::check_range(first, end, columnar::column_len(column));
  // Typed roads for the plain numeric dtypes; they give what the values would.
  const auto fill = [&](auto values, const columnar::ValidityMask* validity) {
    std::vector<double> out(values.begin() + first, values.begin() + end);
    if (validity && !columnar::validity_all_valid(*validity))
      for (std::uint64_t i = first; i < end; ++i)
        if (!columnar::validity_is_valid(*validity, i)) out[i - first] = kNaN;
    return out;
  };
  if (const auto v = columnar::column_f64_with_validity(column)) return fill(v->values, v->validity);
  if (const auto v = columnar::column_i64_with_validity(column)) return fill(v->values, v->validity);
  if (const auto v = columnar::column_bool_slice(column)) return fill(*v, nullptr);
  return column_f64_or_nan(columnar::column_values(column), first, end);
}

std::uint64_t dot_prepare_columns(const DataFrame& frame, std::uint64_t first, std::uint64_t end, std::uint64_t rows,
                                  std::span<DotLeftColumn> out, std::uint64_t slot) {
  if (first > end) QV_PANIC(fmt::format("column range {}..{} is reversed", first, end));
  dot_kernels_local::check_slots(slot, end - first, out.size());
  std::uint64_t written = 0;
  for (std::uint64_t k = first; k < end; ++k) {
    const Column* column = frame_column_at(frame, k);
    QV_CHECK(column != nullptr, "column in bounds");
    const auto slice = columnar::column_f64_slice(*column);
    if (slice && slice->size() >= rows) {
      out[slot + written] = DotLeftColumn::borrowed(slice->first(rows));
    } else {
      out[slot + written] = DotLeftColumn::owned(column_f64_or_nan(*column, 0, rows));
    }
    ++written;
  }
  return written;
}

std::vector<double> dot_pack_right_panels(std::span<const std::span<const double>> right, std::uint64_t inner) {
  const std::uint64_t panels = (right.size() + kDotTile - 1) / kDotTile;
  std::vector<double> packed(panels * inner * kDotTile, 0.0);
  for (std::uint64_t j = 0; j < right.size(); ++j) {
    if (right[j].size() < inner)
      QV_PANIC(fmt::format("right column {} holds {} values, expected {}", j, right[j].size(), inner));
    double* base = packed.data() + (j / kDotTile) * inner * kDotTile + j % kDotTile;
    for (std::uint64_t l = 0; l < inner; ++l) base[l * kDotTile] = right[j][l];
  }
  return packed;
}

DotBlock dot_block_kernel(std::span<const DotLeftColumn> left, std::span<const double> panels, std::uint64_t inner,
                          std::uint64_t columns, std::uint64_t first_row, std::uint64_t rows) {
  using namespace dot_kernels_local;
  if (left.size() < inner) QV_PANIC(fmt::format("{} left columns for an inner dimension of {}", left.size(), inner));
  const std::uint64_t panel_count = (columns + kDotTile - 1) / kDotTile;
  if (panels.size() / kDotTile / std::max<std::uint64_t>(inner, 1) < (inner ? panel_count : 0))
    QV_PANIC(fmt::format("{} packed values for {} columns over {} inner values", panels.size(), columns, inner));
  std::vector<const double*> cols(inner);
  for (std::uint64_t l = 0; l < inner; ++l) {
    const auto values = left[l].span();
    check_range(first_row, first_row + rows, values.size());
    cols[l] = values.data() + first_row;
  }

  std::vector<double> out(rows * columns, 0.0);
  std::vector<std::uint8_t> flags(columns, 0);
  const bool wide = dot::dot_wide_enabled();
  Tile acc;
  for (std::uint64_t rb = 0; rb < rows; rb += kDotTile) {
    const std::uint64_t rr = std::min(kDotTile, rows - rb);
    for (std::uint64_t b = 0; b < panel_count; ++b) {
      const double* panel = panels.data() + b * inner * kDotTile;
      if (wide && rr == kDotTile) {
        tile_avx2(cols.data(), panel, inner, rb, acc);
      } else {
        tile_portable(cols.data(), panel, inner, rb, rr, acc);
      }
      const std::uint64_t cc = std::min(kDotTile, columns - b * kDotTile);
      for (std::uint64_t c = 0; c < cc; ++c) {
        const std::uint64_t j = b * kDotTile + c;
        double* dst = out.data() + j * rows + rb;
        for (std::uint64_t r = 0; r < rr; ++r) {
          dst[r] = acc[r][c];
          if (std::isnan(acc[r][c])) flags[j] = 1;
        }
      }
    }
  }
  return DotBlock{.nan_flags = std::move(flags),
                  .values = columnar::share_vec(std::move(out)),
                  .first_row = first_row,
                  .rows = rows};
}

void dot_assemble_columns(std::span<const DotBlock> blocks, std::uint64_t total_rows, std::uint64_t first,
                          std::uint64_t end, std::span<std::optional<Column>> out, std::uint64_t slot) {
  using namespace dot_kernels_local;
  if (first > end) QV_PANIC(fmt::format("result column range {}..{} is reversed", first, end));
  check_slots(slot, end - first, out.size());
  check_blocks_tile(blocks, total_rows);
  for (std::uint64_t j = first; j < end; ++j) out[slot + (j - first)] = assemble_one(blocks, total_rows, j);
}

std::vector<std::pair<std::uint64_t, Column>> dot_assemble_columns_worker(std::span<const DotBlock> blocks,
                                                                          std::uint64_t total_rows,
                                                                          std::atomic<std::uint64_t>& counter,
                                                                          std::uint64_t columns) {
  using namespace dot_kernels_local;
  check_blocks_tile(blocks, total_rows);
  std::vector<std::pair<std::uint64_t, Column>> built;
  for (;;) {
    const std::uint64_t j = counter.fetch_add(1, std::memory_order_relaxed);
    if (j >= columns) return built;
    built.emplace_back(j, assemble_one(blocks, total_rows, j));
  }
}

std::vector<Column> dot_blocked_product(std::span<const DotLeftColumn> left, std::span<const double> panels,
                                        std::uint64_t inner, std::uint64_t columns, std::uint64_t rows) {
  using namespace dot_kernels_local;
  const std::uint64_t tiles = columnar::ceil_div(rows, kDotTile);
  const unsigned __int128 work = static_cast<unsigned __int128>(rows) * inner * columns;
  const std::uint64_t workers = std::min({columnar::worker_pool_size(), std::max<std::uint64_t>(tiles, 1), kMaxWorkers});
  std::vector<std::optional<Column>> slots(columns);
  if (work < kParallelWork || workers < 2) {
    const DotBlock block = dot_block_kernel(left, panels, inner, columns, 0, rows);
    dot_assemble_columns(std::span<const DotBlock>(&block, 1), rows, 0, columns, slots, 0);
  } else {
    // Whole tiles per block, so every block but the last fills its tiles.
    const std::uint64_t step = columnar::ceil_div(tiles, workers);
    const std::vector<DotBlock> blocks = columnar::par_row_ranges_scope(
        tiles, step,
        [&](std::uint64_t t0, std::uint64_t t1) {
          const std::uint64_t first = t0 * kDotTile;
          return dot_block_kernel(left, panels, inner, columns, first, std::min(t1 * kDotTile, rows) - first);
        },
        columnar::fan_out_text::kDot);
    const std::uint64_t builders = std::min(workers, columns);
    if (builders < 2) {
      dot_assemble_columns(blocks, rows, 0, columns, slots, 0);
    } else {
      std::atomic<std::uint64_t> counter{0};
      columnar::FanOutScope<std::vector<std::pair<std::uint64_t, Column>>> scope(builders,
                                                                                 columnar::WorkerErrors::AsPanics);
      for (std::uint64_t w = 0; w < builders; ++w)
        scope.start([&blocks, rows, &counter, columns] {
          return dot_assemble_columns_worker(blocks, rows, counter, columns);
        });
      slots = columnar::place_claimed(columnar::join_workers_in_order(scope, columnar::fan_out_text::kDotAssembly),
                                      columns);
    }
  }
  return columnar::take_gathered_slots(std::move(slots), columnar::fan_out_text::kEveryOutputColumnBuilt);
}

}  // namespace qv::frame
