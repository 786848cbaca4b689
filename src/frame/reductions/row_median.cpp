#include "frame/reductions/row_median.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/reductions/order_stats.h"
#include "frame/reductions/row_dense.h"
#include "frame/reductions/row_reduce.h"
#include "frame/reductions/series_order_stats.h"
#include "index/index.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace row_median_local {

constexpr std::uint64_t kNetworkMax = 20;
// Rows per block of the network: each comparator runs across the block, so the loop
// vectorises over rows; 20 x 128 floats stay in the L1 cache.
constexpr std::uint64_t kBlockRows = 128;

using Network = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// Equal values leave both positions holding the value that was at b, which fixes the
// sign of a zero median when 0.0 and -0.0 meet.
inline void compare_exchange(double* lo, double* hi, std::uint64_t rows) {
  for (std::uint64_t r = 0; r < rows; ++r) {
    const double x = lo[r];
    const double y = hi[r];
    lo[r] = x < y ? x : y;
    hi[r] = x > y ? x : y;
  }
}

std::vector<double> network_medians(std::span<const std::span<const double>> views, std::uint64_t nrows) {
  const std::uint64_t n = views.size();
  const Network network = median_sort_network(n);
  std::vector<double> work(kNetworkMax * kBlockRows, 0.0);
  std::vector<double> out(nrows, 0.0);
  for (std::uint64_t start = 0; start < nrows; start += kBlockRows) {
    const std::uint64_t rows = std::min(kBlockRows, nrows - start);
    for (std::uint64_t c = 0; c < n; ++c) {
      QV_CHECK(views[c].size() >= start + rows, "row in bounds of its dense view");
      std::copy_n(views[c].data() + start, rows, work.data() + c * kBlockRows);
    }
    for (const auto& [a, b] : network) compare_exchange(&work[a * kBlockRows], &work[b * kBlockRows], rows);
    const double* mid = &work[(n / 2) * kBlockRows];
    if (n % 2 == 1) {
      std::copy_n(mid, rows, out.data() + start);
    } else {
      const double* below = &work[(n / 2 - 1) * kBlockRows];
      for (std::uint64_t r = 0; r < rows; ++r) out[start + r] = (below[r] + mid[r]) * 0.5;
    }
  }
  return out;
}

}  // namespace row_median_local
}  // namespace

std::vector<std::pair<std::uint16_t, std::uint16_t>> median_sort_network(std::uint64_t n) {
  QV_CHECK(n >= 2 && n <= row_median_local::kNetworkMax, "network width between 2 and 20");
  std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
  for (std::uint64_t p = 1; p < n; p *= 2) {
    for (std::uint64_t k = p; k >= 1; k /= 2) {
      for (std::uint64_t j = k % p; j + k < n; j += 2 * k) {
        const std::uint64_t span = std::min(k, n - j - k);
        for (std::uint64_t i = 0; i < span; ++i) {
          const std::uint64_t a = i + j;
          const std::uint64_t b = i + j + k;
          if (a / (2 * p) == b / (2 * p)) pairs.emplace_back(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b));
        }
      }
    }
  }
  return pairs;
}

double median_f64_sorted(std::span<const double> values) {
  QV_CHECK(!values.empty(), "median of at least one value");
  if (values.size() == 1) return values[0];
  std::vector<double> copy(values.begin(), values.end());
  sort_f64_ascending(copy);
  const std::size_t k = copy.size();
  if (k % 2 == 1) return copy[k / 2];
  return (copy[k / 2 - 1] + copy[k / 2]) * 0.5;
}

Series frame_row_median(const DataFrame& frame) {
  using namespace row_median_local;
  if (std::optional<DenseF64Columns> dense = dense_row_views(frame)) {
    const std::uint64_t n = dense->views.size();
    if (n >= 2 && n <= kNetworkMax) {
      std::vector<double> medians = network_medians(dense->views, frame_row_count(frame));
      return row_result_series(frame, columnar::column_from_f64_vec(std::move(medians)));
    }
  }
  std::vector<double> scratch;
  std::optional<Series> selected = reduce_rows_dense(frame, [&scratch](std::span<const double> row) {
    scratch.assign(row.begin(), row.end());
    return median_f64_select(scratch);
  });
  if (selected) return std::move(*selected);
  const std::vector<const Column*> listed = frame_numeric_columns(frame);
  return frame_reduce_rows_generic(
      frame, listed, [](std::span<const double> row) { return types::Scalar::float64(median_f64_sorted(row)); },
      types::Scalar::null(types::NullKind::NaN));
}

}  // namespace qv::frame
