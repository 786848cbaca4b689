#include "frame/binary/frame_dot.h"

#include <fmt/format.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "columnar/arith/dot_columns.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/typed_buffers.h"
#include "columnar/storage/validity.h"
#include "dot_kernel/dot.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "index/index_meta.h"
#include "types/scalar_convert.h"

namespace qv::frame {

using columnar::Column;
using columnar::SharedBuf;
using columnar::u128;
using types::DTypeKind;

namespace {
namespace frame_dot_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Rows and columns of one register block of the fallback kernel.
constexpr std::uint64_t kBlock = 4;
// Multiply-adds from which the fallback splits its rows over workers.
constexpr u128 kFallbackParallelWork = u128{1} << 20;
constexpr std::uint64_t kMaxFallbackWorkers = 64;

std::atomic<bool> force_fallback_flag{false};

DotF64Column column_as_f64(const Column& column) {
  DotF64Column out;
  if (auto s = columnar::column_f64_slice(column)) {
    out.values = *s;
    return out;
  }
  if (auto view = columnar::column_f64_with_validity_widened(column)) {
    const auto values = view->values.span();
    out.owned.assign(values.begin(), values.end());
    if (!columnar::validity_all_valid(view->validity)) {
      for (std::uint64_t i = 0; i < out.owned.size(); ++i)
        if (!columnar::validity_is_valid(view->validity, i)) out.owned[i] = kNaN;
    }
  } else {
    // Texts, dates and other non-numbers count as NaN; a bool as 1.0 or 0.0.
    const auto values = columnar::column_values(column);
    out.owned.reserve(values.size());
    for (const types::Scalar& v : values) out.owned.push_back(types::scalar_to_number(v).value_or(kNaN));
  }
  out.values = out.owned;
  return out;
}

// A shared buffer of `len` finite floats for the pooled path: a finite Float64 column as
// it is, an Int64 column without missing rows converted once; none otherwise.
std::optional<columnar::SharedF64Start> pooled_operand(const Column& column, std::uint64_t len) {
  if (auto b = column_finite_f64_buffer(column, len)) return b;
  if (auto ints = columnar::column_i64_slice(column); ints && ints->size() == len) {
    std::vector<double> v(ints->begin(), ints->end());
    return columnar::SharedF64Start{columnar::share_vec(std::move(v)), 0};
  }
  return std::nullopt;
}

const Column& column_at(const DataFrame& frame, std::uint64_t j) {
  const Column* c = frame_column_at(frame, j);
  QV_CHECK(c != nullptr, "column in bounds");
  return *c;
}

// Position in other's rows of each of self's columns; none when they pair as they stand.
std::optional<std::vector<std::uint64_t>> pair_rows_by_label(const DataFrame& self, const DataFrame& other) {
  const std::vector<IndexLabel> columns = frame_column_labels(self);
  const auto rows = index::index_values_slice(other.index);
  QV_CHECK(columns.size() == rows.size(), "shape checked before pairing");
  bool same_order = true;
  for (std::uint64_t k = 0; k < columns.size() && same_order; ++k) same_order = types::label_eq(columns[k], rows[k]);
  if (same_order) return std::nullopt;
  const auto not_aligned = [] { return FrameError::compatibility_rejected("matrices are not aligned"); };
  // A repeated label cannot be paired one to one once the orders differ.
  if (index::index_has_duplicates(other.index)) throw not_aligned();
  const index::LabelPositionMap positions = index::index_label_first_positions(other.index);
  std::vector<std::uint64_t> order;
  order.reserve(columns.size());
  std::vector<std::uint8_t> taken(rows.size(), 0);
  for (const IndexLabel& label : columns) {
    const auto it = positions.find(label);
    if (it == positions.end() || taken[it->second]) throw not_aligned();
    taken[it->second] = 1;
    order.push_back(it->second);
  }
  return order;
}

// ---- the pooled path ----

std::vector<Column> pooled_product(std::vector<columnar::DotColumnView> left,
                                   std::vector<columnar::SharedF64Start> right, std::uint64_t n, std::uint64_t m,
                                   const std::optional<std::vector<std::uint64_t>>& order) {
  std::vector<SharedBuf<double>> weights;
  weights.reserve(right.size());
  for (const auto& r : right) {
    const std::span<const double> all = columnar::span_of(r.buffer);
    if (!order && r.start == 0) {
      weights.push_back(r.buffer);
      continue;
    }
    std::vector<double> w(m);
    for (std::uint64_t k = 0; k < m; ++k) w[k] = all[r.start + (order ? (*order)[k] : k)];
    weights.push_back(columnar::share_vec(std::move(w)));
  }
  auto products = columnar::dot_multi_vector_pooled_with(columnar::share_vec(std::move(left)), std::move(weights), n,
                                                         columnar::dot_settings());
  std::vector<Column> out;
  out.reserve(products.size());
  for (auto& v : products) out.push_back(columnar::column_from_f64_vec_nan_scan(std::move(v)));
  return out;
}

// ---- the fallback ----

// Other's columns packed in panels of 4 (entry (k, c) of panel q at q * 4m + 4k + c)
// and self's rows, per worker, in blocks of 4 (entry (r, k) at 4k + r of its block),
// both zero-padded at the edges. Padding only adds rows and columns that are never
// stored, so no stored sum changes.
struct FallbackOperands {
  std::vector<const double*> left;  // m column pointers, n rows each
  std::vector<double> panels;
  std::uint64_t n = 0;
  std::uint64_t m = 0;
  std::uint64_t p = 0;
  double* out = nullptr;  // column-major n x p
};

// Row blocks [b0, b1) of self, packed; each worker packs the rows it computes.
std::vector<double> pack_row_blocks(const FallbackOperands& a, std::uint64_t b0, std::uint64_t b1) {
  std::vector<double> packed((b1 - b0) * a.m * kBlock, 0.0);
  for (std::uint64_t b = b0; b < b1; ++b) {
    const std::uint64_t i = b * kBlock;
    const std::uint64_t rows = std::min(kBlock, a.n - i);
    double* dst = packed.data() + (b - b0) * a.m * kBlock;
    for (std::uint64_t k = 0; k < a.m; ++k)
      for (std::uint64_t r = 0; r < rows; ++r) dst[k * kBlock + r] = a.left[k][i + r];
  }
  return packed;
}

std::vector<double> pack_panels(const std::vector<DotF64Column>& right, std::uint64_t m,
                                const std::optional<std::vector<std::uint64_t>>& order) {
  const std::uint64_t p = right.size();
  const std::uint64_t panels = columnar::ceil_div(p, kBlock);
  std::vector<double> packed(panels * m * kBlock, 0.0);
  for (std::uint64_t j = 0; j < p; ++j) {
    double* base = packed.data() + (j / kBlock) * m * kBlock + j % kBlock;
    const std::span<const double> col = right[j].values;
    for (std::uint64_t k = 0; k < m; ++k) base[k * kBlock] = col[order ? (*order)[k] : k];
  }
  return packed;
}

// acc[r][c] is cell (4b + r, 4q + c); only cells inside the frame are stored.
void store_block(const FallbackOperands& a, const double (&acc)[kBlock][kBlock], std::uint64_t b, std::uint64_t q,
                 std::uint8_t* has_nan) {
  const std::uint64_t i = b * kBlock;
  const std::uint64_t rows = std::min(kBlock, a.n - i);
  const std::uint64_t cols = std::min(kBlock, a.p - q * kBlock);
  for (std::uint64_t c = 0; c < cols; ++c) {
    const std::uint64_t j = q * kBlock + c;
    double* dst = a.out + j * a.n + i;
    for (std::uint64_t r = 0; r < rows; ++r) {
      dst[r] = acc[r][c];
      if (std::isnan(acc[r][c])) has_nan[j] = 1;
    }
  }
}

// One 4 x 4 block: sixteen sums over k in increasing order.
void block_portable(const FallbackOperands& a, const double* left, std::uint64_t b, std::uint64_t q,
                    std::uint8_t* has_nan) {
  double acc[kBlock][kBlock] = {};
  const double* panel = a.panels.data() + q * a.m * kBlock;
  for (std::uint64_t k = 0; k < a.m; ++k) {
    const double* x = left + k * kBlock;
    const double* y = panel + k * kBlock;
    for (std::uint64_t r = 0; r < kBlock; ++r)
      for (std::uint64_t c = 0; c < kBlock; ++c) acc[r][c] = acc[r][c] + x[r] * y[c];
  }
  store_block(a, acc, b, q, has_nan);
}

// Two blocks side by side, four lanes at a time: lane c of row r's register is
// acc[r][c]; the multiply and the add stay two rounded steps.
__attribute__((target("avx2"))) void block_pair_avx2(const FallbackOperands& a, const double* left, std::uint64_t b,
                                                     std::uint64_t q, std::uint8_t* has_nan) {
  const double* p0 = a.panels.data() + q * a.m * kBlock;
  const double* p1 = p0 + a.m * kBlock;
  __m256d c00 = _mm256_setzero_pd(), c10 = _mm256_setzero_pd(), c20 = _mm256_setzero_pd(), c30 = _mm256_setzero_pd();
  __m256d c01 = _mm256_setzero_pd(), c11 = _mm256_setzero_pd(), c21 = _mm256_setzero_pd(), c31 = _mm256_setzero_pd();
  for (std::uint64_t k = 0; k < a.m; ++k) {
    const __m256d y0 = _mm256_loadu_pd(p0 + k * kBlock);
    const __m256d y1 = _mm256_loadu_pd(p1 + k * kBlock);
    const double* x = left + k * kBlock;
    const __m256d x0 = _mm256_broadcast_sd(x);
    const __m256d x1 = _mm256_broadcast_sd(x + 1);
    const __m256d x2 = _mm256_broadcast_sd(x + 2);
    const __m256d x3 = _mm256_broadcast_sd(x + 3);
    c00 = _mm256_add_pd(c00, _mm256_mul_pd(x0, y0));
    c10 = _mm256_add_pd(c10, _mm256_mul_pd(x1, y0));
    c20 = _mm256_add_pd(c20, _mm256_mul_pd(x2, y0));
    c30 = _mm256_add_pd(c30, _mm256_mul_pd(x3, y0));
    c01 = _mm256_add_pd(c01, _mm256_mul_pd(x0, y1));
    c11 = _mm256_add_pd(c11, _mm256_mul_pd(x1, y1));
    c21 = _mm256_add_pd(c21, _mm256_mul_pd(x2, y1));
    c31 = _mm256_add_pd(c31, _mm256_mul_pd(x3, y1));
  }
  double acc[kBlock][kBlock];
  _mm256_storeu_pd(acc[0], c00);
  _mm256_storeu_pd(acc[1], c10);
  _mm256_storeu_pd(acc[2], c20);
  _mm256_storeu_pd(acc[3], c30);
  store_block(a, acc, b, q, has_nan);
  _mm256_storeu_pd(acc[0], c01);
  _mm256_storeu_pd(acc[1], c11);
  _mm256_storeu_pd(acc[2], c21);
  _mm256_storeu_pd(acc[3], c31);
  store_block(a, acc, b, q + 1, has_nan);
}

// Row blocks [b0, b1) against every panel: a panel (or pair) stays in the core's cache
// while every row block of the range passes it.
void fallback_blocks(const FallbackOperands& a, std::uint64_t b0, std::uint64_t b1, std::uint8_t* has_nan) {
  const std::uint64_t panels = columnar::ceil_div(a.p, kBlock);
  const bool wide = dot::dot_wide_enabled();
  const std::vector<double> blocks = pack_row_blocks(a, b0, b1);
  const auto left = [&](std::uint64_t b) { return blocks.data() + (b - b0) * a.m * kBlock; };
  std::uint64_t q = 0;
  if (wide)
    for (; q + 2 <= panels; q += 2)
      for (std::uint64_t b = b0; b < b1; ++b) block_pair_avx2(a, left(b), b, q, has_nan);
  for (; q < panels; ++q)
    for (std::uint64_t b = b0; b < b1; ++b) block_portable(a, left(b), b, q, has_nan);
}

std::vector<Column> fallback_product(const DataFrame& self, const DataFrame& other, std::uint64_t n, std::uint64_t m,
                                     std::uint64_t p, const std::optional<std::vector<std::uint64_t>>& order) {
  std::vector<DotF64Column> left;
  left.reserve(m);
  for (std::uint64_t k = 0; k < m; ++k) {
    left.push_back(dot_left_as_f64(self, k));
    QV_CHECK(left.back().values.size() == n, "left column holds every row");
  }
  std::vector<DotF64Column> right;
  right.reserve(p);
  for (std::uint64_t j = 0; j < p; ++j) {
    right.push_back(column_as_f64(column_at(other, j)));
    QV_CHECK(right.back().values.size() == m, "right column holds every row");
  }

  FallbackOperands a;
  a.n = n;
  a.m = m;
  a.p = p;
  a.left.reserve(m);
  for (const auto& l : left) a.left.push_back(l.values.data());
  a.panels = pack_panels(right, m, order);
  right.clear();
  std::vector<double> buffer(n * p);
  a.out = buffer.data();

  const u128 work = u128{p} * m * n;
  const std::uint64_t row_blocks = columnar::ceil_div(n, kBlock);
  const std::uint64_t workers =
      std::min({columnar::worker_pool_size(), std::max<std::uint64_t>(1, row_blocks), kMaxFallbackWorkers});
  std::vector<std::uint8_t> has_nan(p, 0);
  const bool parallel = n > 0 && work >= kFallbackParallelWork && workers >= 2;
  if (parallel) {
    // Whole blocks of 4 rows per worker: each writes only its own rows.
    const auto flags = columnar::par_row_ranges_scope(
        row_blocks, columnar::ceil_div(row_blocks, workers),
        [&a](std::uint64_t b0, std::uint64_t b1) {
          std::vector<std::uint8_t> mine(a.p, 0);
          fallback_blocks(a, b0, b1, mine.data());
          return mine;
        },
        columnar::fan_out_text::kDot);
    for (const auto& f : flags)
      for (std::uint64_t j = 0; j < p; ++j) has_nan[j] |= f[j];
  } else {
    fallback_blocks(a, 0, row_blocks, has_nan.data());
  }

  if (parallel && p >= 2) {
    const std::uint64_t builders = std::min(columnar::worker_pool_size(), p);
    return columnar::par_column_map_scope(
        builders, p, [&](std::uint64_t j) { return std::move(dot_result_columns(buffer, n, j, j + 1, has_nan)[0]); },
        columnar::column_fan_out::kDotAssembly);
  }
  return dot_result_columns(buffer, n, 0, p, has_nan);
}

}  // namespace frame_dot_local
}  // namespace

void dot_test_hooks::force_fallback(bool on) { frame_dot_local::force_fallback_flag.store(on); }

DotF64Column dot_left_as_f64(const DataFrame& self, std::uint64_t position) {
  return frame_dot_local::column_as_f64(frame_dot_local::column_at(self, position));
}

std::optional<columnar::SharedF64Start> column_finite_f64_buffer(const Column& column, std::uint64_t len) {
  if (columnar::column_len(column) != len) return std::nullopt;
  auto shared = columnar::column_f64_shared_buffer(column);
  if (!shared) return std::nullopt;
  const std::span<const double> all = columnar::span_of(shared->buffer);
  if (shared->start > all.size() || all.size() - shared->start < len) return std::nullopt;
  // NaN and the infinities fail the same test, without a branch per value.
  bool finite = true;
  for (double x : all.subspan(shared->start, len)) finite &= (x - x) == 0.0;
  if (!finite) return std::nullopt;
  return shared;
}

std::vector<Column> dot_result_columns(std::span<const double> buffer, std::uint64_t n, std::uint64_t first,
                                       std::uint64_t end, std::span<const std::uint8_t> has_nan) {
  QV_CHECK(end >= first && end <= has_nan.size() && buffer.size() / std::max<std::uint64_t>(n, 1) >= (n ? end : 0),
           "result columns within the buffer");
  std::vector<Column> out;
  out.reserve(end - first);
  for (std::uint64_t j = first; j < end; ++j) {
    const auto col = buffer.subspan(j * n, n);
    out.push_back(columnar::column_from_f64_vec_hinted(std::vector<double>(col.begin(), col.end()), has_nan[j] != 0));
  }
  return out;
}

DataFrame frame_dot(const DataFrame& self, const DataFrame& other, DotPairing pairing) {
  using namespace frame_dot_local;
  const auto [n, m] = frame_shape(self);
  const auto [other_rows, p] = frame_shape(other);
  if (other_rows != m)
    throw FrameError::compatibility_rejected(
        fmt::format("dot: self has {} columns but other has {} rows", m, other_rows));
  std::optional<std::vector<std::uint64_t>> order;
  if (pairing == DotPairing::ByLabel) order = pair_rows_by_label(self, other);

  std::vector<Column> columns;
  if (n == 0 || m == 0 || p == 0) {
    // Nothing to multiply: every cell is the empty sum.
    for (std::uint64_t j = 0; j < p; ++j) columns.push_back(columnar::column_from_f64_vec(std::vector<double>(n, 0.0)));
  } else {
    std::vector<columnar::DotColumnView> left;
    std::vector<columnar::SharedF64Start> right;
    bool pooled = !force_fallback_flag.load();
    for (std::uint64_t k = 0; pooled && k < m; ++k) {
      auto b = pooled_operand(column_at(self, k), n);
      pooled = b.has_value();
      if (pooled) left.push_back(columnar::DotColumnView{std::move(b->buffer), b->start});
    }
    for (std::uint64_t j = 0; pooled && j < p; ++j) {
      auto b = pooled_operand(column_at(other, j), m);
      pooled = b.has_value();
      if (pooled) right.push_back(std::move(*b));
    }
    columns = pooled ? pooled_product(std::move(left), std::move(right), n, m, order)
                     : fallback_product(self, other, n, m, p, order);
  }

  NameList names = frame_column_names_owned(other);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(p);
  for (std::uint64_t j = 0; j < p; ++j) pairs.emplace_back(names[j], std::move(columns[j]));
  DataFrame out = frame_from_store(index::index_clone(self.index), copy_multiindex(self.row_multiindex),
                                   column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
  out.allows_duplicate_labels = self.allows_duplicate_labels;
  return inherit_column_metadata(std::move(out), other);
}

}  // namespace qv::frame
