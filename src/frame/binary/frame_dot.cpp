#include "frame/binary/frame_dot.h"

#include "frame/reductions/dot_kernels.h"

#include <fmt/format.h>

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
using types::DTypeKind;

namespace {
namespace frame_dot_local {


std::atomic<bool> force_fallback_flag{false};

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

// Any column kinds: the tiled kernels over float views (NaN for non-numbers and missing
// values), the same bits whatever the split into blocks and workers.
std::vector<Column> fallback_product(const DataFrame& self, const DataFrame& other, std::uint64_t n, std::uint64_t m,
                                     std::uint64_t p, const std::optional<std::vector<std::uint64_t>>& order) {
  std::vector<DotLeftColumn> left(m);
  dot_prepare_columns(self, 0, m, n, left, 0);
  std::vector<std::vector<double>> right;
  right.reserve(p);
  for (std::uint64_t j = 0; j < p; ++j) {
    std::vector<double> values = column_f64_or_nan(column_at(other, j), 0, m);
    if (order) {
      std::vector<double> paired(m);
      for (std::uint64_t k = 0; k < m; ++k) paired[k] = values[(*order)[k]];
      values = std::move(paired);
    }
    right.push_back(std::move(values));
  }
  std::vector<std::span<const double>> spans(right.begin(), right.end());
  const std::vector<double> panels = dot_pack_right_panels(spans, m);
  right.clear();
  return dot_blocked_product(left, panels, m, p, n);
}

}  // namespace frame_dot_local
}  // namespace

void dot_test_hooks::force_fallback(bool on) { frame_dot_local::force_fallback_flag.store(on); }

columnar::F64View dot_left_as_f64(const DataFrame& self, std::uint64_t position) {
  const Column& column = frame_dot_local::column_at(self, position);
  if (auto values = columnar::column_f64_slice(column)) return columnar::F64View::borrowed(*values);
  return columnar::F64View::owned(column_f64_or_nan(column, 0, columnar::column_len(column)));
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
