#include "columnar/sort/sort_perm.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "columnar/storage/backing_reads.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/sort/position_sort.h"
#include "columnar/sort/radix_sort.h"
#include "columnar/sort/sort_internal.h"
#include "columnar/compare/scalar_compare.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/sort/text_sort.h"
#include "columnar/parallel/worker_pool.h"
#include "types/error.h"

namespace qv::columnar {

using sort_detail::deal_tasks;
using sort_detail::iota_positions;
using sort_detail::kTopBuckets;
using sort_detail::SortTask;

namespace {

using types::DTypeKind;
using types::kNaT;

// Least-significant byte first over all eight bytes, skipping bytes every key shares.
std::vector<std::uint64_t> radix_serial(std::span<const std::uint64_t> keys) {
  std::vector<std::uint64_t> positions = iota_positions(keys.size());
  // Written by the first pass that moves anything, read only after that.
  auto scratch_buf = std::make_unique_for_overwrite<std::uint64_t[]>(keys.size());
  const std::span<std::uint64_t> scratch(scratch_buf.get(), keys.size());
  const std::span<const std::uint64_t> columns[] = {keys};
  radix_sort_positions(positions, scratch, columns, 64, true);
  return positions;
}

// Runs body(w) for w in [0, workers) on scoped workers; a failure in any of them is
// the panic "a scoped thread panicked" once every worker has ended.
template <class Body>
void run_workers(std::uint64_t workers, const Body& body) {
  FanOutScope<Done> scope(workers, WorkerErrors::AsPanics);
  for (std::uint64_t w = 0; w < workers; ++w) scope.start([&body, w] { body(w); });
  scope.finish();
}

// Contiguous share w of [0, n) among `parts` workers.
struct Share {
  std::uint64_t begin;
  std::uint64_t end;
};
Share share_of(std::uint64_t n, std::uint64_t parts, std::uint64_t w) {
  const std::uint64_t step = ceil_div(n, parts);
  const std::uint64_t begin = std::min(n, w * step);
  return {begin, std::min(n, begin + step)};
}

// Workers for the parallel parts of a sort of n keys; below 2 the sort stays serial.
std::uint64_t split_workers(std::uint64_t n) {
  if (serial_mode_active() || n < kRadixParallelMinKeys) return 1;
  return std::min(worker_pool_size(), kRadixMaxWorkers);
}

// Splits the keys by their top 16 bits and sorts the buckets on workers by their low
// 48 bits; none when at most one bucket holds two or more keys. The scatter runs in
// position-ordered shares, one per worker, each with its own slots in every bucket:
// the buckets keep position order, as one pass over the keys would leave them.
std::optional<std::vector<std::uint64_t>> radix_split_parallel(std::span<const std::uint64_t> keys,
                                                               std::uint64_t pool) {
  const std::uint64_t n = keys.size();
  const std::uint64_t shares = std::clamp<std::uint64_t>(std::min(pool, n), 1, kRadixMaxWorkers);
  // One counting pass over the keys, kept per share.
  std::vector<std::vector<std::uint64_t>> offsets(shares, std::vector<std::uint64_t>(kTopBuckets, 0));
  for (std::uint64_t w = 0; w < shares; ++w) {
    std::vector<std::uint64_t>& counts = offsets[w];
    const Share s = share_of(n, shares, w);
    for (std::uint64_t i = s.begin; i < s.end; ++i) ++counts[keys[i] >> 48];
  }

  // Bucket starts, then each share's first slot in every bucket.
  std::vector<SortTask> tasks;
  std::uint64_t next = 0;
  for (std::uint64_t b = 0; b < kTopBuckets; ++b) {
    const std::uint64_t first = next;
    for (std::vector<std::uint64_t>& c : offsets) {
      const std::uint64_t here = c[b];
      c[b] = next;
      next += here;
    }
    if (next - first >= 2) tasks.push_back({first, next - first});
  }
  QV_CHECK(next == n, "radix buckets cover every key");
  if (tasks.size() <= 1) return std::nullopt;

  // Every slot of both buffers is written before it is read.
  auto scattered_buf = std::make_unique_for_overwrite<RadixItem[]>(n);
  auto other_buf = std::make_unique_for_overwrite<RadixItem[]>(n);
  const std::span<RadixItem> scattered(scattered_buf.get(), n);
  const std::span<RadixItem> other(other_buf.get(), n);
  run_workers(shares, [&](std::uint64_t w) {
    std::vector<std::uint64_t>& slot = offsets[w];
    const Share s = share_of(n, shares, w);
    for (std::uint64_t i = s.begin; i < s.end; ++i) {
      const std::uint64_t k = keys[i];
      const std::uint64_t at = slot[k >> 48]++;
      if (at >= n) [[unlikely]]
        panic_index_oob(at, n);
      scattered[at] = RadixItem{k, i};
    }
  });

  const std::uint64_t workers = std::clamp<std::uint64_t>(std::min({pool, n, std::uint64_t{tasks.size()}}), 1,
                                                          kRadixMaxWorkers);
  const std::vector<std::vector<SortTask>> lists = deal_tasks(std::move(tasks), workers);
  std::vector<std::vector<RadixBucket>> buckets(lists.size());
  for (std::size_t w = 0; w < lists.size(); ++w) {
    for (const SortTask& t : lists[w]) {
      checked_range_end(t.start, t.length, n);
      buckets[w].push_back({scattered.subspan(t.start, t.length), other.subspan(t.start, t.length)});
    }
  }
  run_workers(buckets.size(), [&](std::uint64_t w) { radix_bucket_sort_low48(std::move(buckets[w])); });

  std::vector<std::uint64_t> permutation(n);
  run_workers(shares, [&](std::uint64_t w) {
    const Share s = share_of(n, shares, w);
    for (std::uint64_t i = s.begin; i < s.end; ++i) permutation[i] = scattered[i].payload;
  });
  return permutation;
}

// keys[i] = key(values[i]), in shares on workers for large inputs; the buffer is
// left uninitialised so that its pages are first touched by the workers.
template <class T, class Key>
std::unique_ptr<std::uint64_t[]> make_keys(std::span<const T> values, Key key) {
  const std::uint64_t n = values.size();
  auto keys = std::make_unique_for_overwrite<std::uint64_t[]>(n);
  std::uint64_t* out = keys.get();
  const std::uint64_t shares = split_workers(n);
  const auto fill = [&](std::uint64_t w) {
    const Share s = share_of(n, shares, w);
    for (std::uint64_t i = s.begin; i < s.end; ++i) out[i] = key(values[i]);
  };
  if (shares < 2) {
    fill(0);
  } else {
    run_workers(shares, fill);
  }
  return keys;
}

// Rows 0 .. values.size()-1: a row is present when the mask marks it valid (rows past
// the mask's end are missing) and `missing` does not reject its value. Present rows are
// radix-sorted by `key`; missing rows follow in position order.
template <class T, class Missing, class Key>
std::vector<std::uint64_t> sort_present_then_missing(std::span<const T> values, const ValidityMask& mask,
                                                     Missing missing, Key key) {
  const std::uint64_t n = values.size();
  const std::uint64_t covered = std::min(n, mask.len());
  WordVec words;
  const bool all_valid_form = mask.is_all_valid_form();
  if (!all_valid_form) words = validity_to_bitmap(mask);
  std::vector<std::uint64_t> keys;
  std::vector<std::uint64_t> present;
  std::vector<std::uint64_t> absent;
  keys.reserve(n);
  present.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    const bool valid = r < covered && (all_valid_form || ((words[r >> 6] >> (r & 63)) & 1) != 0);
    if (valid && !missing(values[r])) {
      keys.push_back(key(values[r]));
      present.push_back(r);
    } else {
      absent.push_back(r);
    }
  }
  std::vector<std::uint64_t> order = radix_sort_permutation(keys);
  for (std::uint64_t& p : order) p = present[p];
  order.insert(order.end(), absent.begin(), absent.end());
  return order;
}

std::vector<std::uint64_t> i64_keys_permutation(std::span<const std::int64_t> values, bool ascending) {
  const auto keys = make_keys(values, [ascending](std::int64_t x) { return i64_sort_key(x, ascending); });
  return radix_sort_permutation(std::span<const std::uint64_t>(keys.get(), values.size()));
}

std::vector<std::uint64_t> f64_keys_permutation(std::span<const double> values, bool ascending) {
  const auto keys = make_keys(values, [ascending](double x) { return f64_sort_key(x, ascending); });
  return radix_sort_permutation(std::span<const std::uint64_t>(keys.get(), values.size()));
}

// The nanoseconds of a date-like column, NaT included: a typed slice, else the raw
// vector of its nullable backing.
std::optional<std::span<const std::int64_t>> time_nanos(const Column& column) {
  if (column.dtype().is(DTypeKind::Timedelta64)) {
    if (auto v = column_timedelta_i64_slice(column)) return v;
    if (const auto* b = column.storage().get_if<TimedeltaNullableVec>()) return std::span<const std::int64_t>(b->data);
  } else if (column.dtype().is(DTypeKind::Datetime64)) {
    if (auto v = column_datetime_i64_slice(column)) return v;
    if (const auto* b = column.storage().get_if<DatetimeNullableVec>()) return std::span<const std::int64_t>(b->data);
  }
  return std::nullopt;
}

std::vector<std::uint64_t> generic_sort_permutation(const Column& column, bool ascending) {
  const std::span<const types::Scalar> values = column_values(column);
  std::vector<std::uint64_t> positions = iota_positions(values.size());
  if (values.size() < 2) return positions;
  const types::Scalar* v = values.data();
  stable_sort_positions(positions, [v, ascending](std::uint64_t a, std::uint64_t b) {
    return scalar_sort_cmp(v[a], v[b], ascending) < 0;
  });
  return positions;
}

}  // namespace

std::vector<std::uint64_t> radix_sort_permutation(std::span<const std::uint64_t> keys) {
  const std::uint64_t n = keys.size();
  if (n == 0) return {};
  if (n == 1) return {0};
  if (!serial_mode_active() && n >= kRadixParallelMinKeys) {
    const std::uint64_t pool = worker_pool_size();
    if (pool >= 2) {
      if (auto split = radix_split_parallel(keys, pool)) return std::move(*split);
    }
  }
  return radix_serial(keys);
}

std::vector<std::uint64_t> sort_permutation(std::span<const std::int64_t> values, bool ascending) {
  return i64_keys_permutation(values, ascending);
}

std::vector<std::uint64_t> sort_permutation_f64(std::span<const double> values, bool ascending) {
  return f64_keys_permutation(values, ascending);
}

std::optional<std::vector<std::uint64_t>> column_numeric_sort_permutation(const Column& column, bool ascending) {
  if (auto v = column_i64_slice(column)) return i64_keys_permutation(*v, ascending);
  // A NaN left in an all-valid column takes the largest key: last in both directions.
  if (auto v = column_f64_slice(column)) return f64_keys_permutation(*v, ascending);

  const auto i64_key = [ascending](std::int64_t x) { return i64_sort_key(x, ascending); };
  const types::DType& dtype = column.dtype();
  if (dtype.is(DTypeKind::Int64)) {
    if (auto v = column_i64_with_validity(column))
      return sort_present_then_missing(v->values, *v->validity, [](std::int64_t) { return false; }, i64_key);
    return std::nullopt;
  }
  if (dtype.is(DTypeKind::Float64)) {
    if (auto v = column_f64_with_validity(column))
      return sort_present_then_missing(
          v->values, *v->validity, [](double x) { return x != x; },
          [ascending](double x) { return f64_sort_key(x, ascending); });
    return std::nullopt;
  }
  if (!dtype.is(DTypeKind::Datetime64) && !dtype.is(DTypeKind::Timedelta64)) return std::nullopt;
  const std::optional<std::span<const std::int64_t>> nanos = time_nanos(column);
  if (!nanos || nanos->size() != column_len(column)) return std::nullopt;
  const auto is_nat = [](std::int64_t x) { return x == kNaT; };
  if (validity_all_valid(column.validity()) && column.validity().len() == nanos->size() &&
      std::none_of(nanos->begin(), nanos->end(), is_nat))
    return i64_keys_permutation(*nanos, ascending);
  return sort_present_then_missing(*nanos, column.validity(), is_nat, i64_key);
}

std::vector<std::uint64_t> column_sort_permutation(const Column& column, bool ascending) {
  if (auto p = column_numeric_sort_permutation(column, ascending)) return std::move(*p);

  if (validity_all_valid(column.validity())) {
    if (auto view = column_utf8_view_shared(column); view && view->rows() == column_len(column))
      return column_argsort(utf8_view_slices(view->bytes, view->offsets), ascending);
  }
  if (auto texts = column_utf8_slices(column)) return column_argsort(*texts, ascending);

  if (const auto* b = column.storage().get_if<Utf8NullableBuffer>()) {
    const std::span<const std::uint64_t> offsets =
        b->offsets ? std::span<const std::uint64_t>(*b->offsets) : std::span<const std::uint64_t>();
    const std::span<const char> bytes = b->bytes ? std::span<const char>(*b->bytes) : std::span<const char>();
    const std::uint64_t rows = offsets.empty() ? 0 : offsets.size() - 1;
    const std::vector<std::uint64_t> present = mask_valid_positions(b->validity, rows);
    std::vector<std::uint64_t> order = column_argsort(utf8_backing_slices(bytes, offsets, present), ascending);
    for (std::uint64_t& p : order) p = present[p];
    append_missing_positions(order, b->validity, rows);
    return order;
  }
  return generic_sort_permutation(column, ascending);
}

}  // namespace qv::columnar
