#include "frame/reductions/cumulative_kernels.h"

#include <fmt/format.h>

#include <optional>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "types/error.h"

namespace qv::frame {

using columnar::Column;

namespace {
namespace cumulative_kernels_local {

// Cells from which the column bodies run on workers.
constexpr std::uint64_t kParallelCells = 16384;

using Claimed = std::vector<std::pair<std::uint64_t, Column>>;

}  // namespace cumulative_kernels_local
}  // namespace

Column frame_cum_column(const DataFrame& frame, bool skipna, std::uint64_t position, SeriesCumOp op) {
  const Series source = frame_column_series_at(frame, position);
  const Series result = op(source, skipna);
  return columnar::column_clone(result.values);
}

std::vector<Column> frame_cum_columns_serial(const DataFrame& frame, bool skipna, SeriesCumOp op) {
  const std::uint64_t n = frame_shape(frame).second;
  std::vector<Column> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(frame_cum_column(frame, skipna, i, op));
  return out;
}

std::vector<std::pair<std::uint64_t, Column>> frame_cum_column_worker(const DataFrame& frame, bool skipna,
                                                                      std::atomic<std::uint64_t>& counter,
                                                                      std::uint64_t columns, SeriesCumOp op) {
  cumulative_kernels_local::Claimed built;
  for (;;) {
    const std::uint64_t i = counter.fetch_add(1, std::memory_order_relaxed);
    if (i >= columns) return built;
    built.emplace_back(i, frame_cum_column(frame, skipna, i, op));
  }
}

std::vector<Column> frame_cum_columns(const DataFrame& frame, bool skipna, SeriesCumOp op) {
  using namespace cumulative_kernels_local;
  const auto [rows, n] = frame_shape(frame);
  const std::uint64_t workers = columnar::column_fan_out_workers(n, rows, kParallelCells);
  if (workers < 2) return frame_cum_columns_serial(frame, skipna, op);
  std::atomic<std::uint64_t> counter{0};
  columnar::FanOutScope<Claimed> scope(workers, columnar::WorkerErrors::AsResults);
  for (std::uint64_t w = 0; w < workers; ++w)
    scope.start([&frame, skipna, &counter, n, op] { return frame_cum_column_worker(frame, skipna, counter, n, op); });
  auto lists = columnar::join_workers_or_reject(scope, columnar::fan_out_text::kColumnMapping);
  return columnar::take_gathered_slots(columnar::place_claimed(std::move(lists), n),
                                       columnar::fan_out_text::kColumnPositionAssigned);
}

std::uint64_t dense_column_views(const DataFrame& frame, std::uint64_t first, std::uint64_t end,
                                 std::span<const std::uint8_t> converted_int,
                                 std::span<const std::vector<double>> converted,
                                 std::span<std::span<const double>> out, std::uint64_t slot) {
  if (first > end || end > converted_int.size())
    QV_PANIC(fmt::format("column range {}..{} out of bounds for {} flags", first, end, converted_int.size()));
  if (slot > out.size() || out.size() - slot < end - first)
    QV_PANIC(fmt::format("output slots {}..{} out of bounds for length {}", slot, slot + (end - first), out.size()));
  std::uint64_t next = 0;
  std::uint64_t written = 0;
  for (std::uint64_t k = first; k < end; ++k) {
    if (converted_int[k] != 0) {
      QV_CHECK(next < converted.size(), "one owned vec per Int64 column");
      out[slot + written] = converted[next++];
    } else {
      const Column* column = frame_column_at(frame, k);
      QV_CHECK(column != nullptr, "column in bounds");
      const auto values = columnar::column_f64_slice(*column);
      QV_CHECK(values.has_value(), "Float64 column checked all-valid above");
      out[slot + written] = *values;
    }
    ++written;
  }
  return written;
}

}  // namespace qv::frame
