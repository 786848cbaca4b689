#include "index/searchsorted.h"

#include <fmt/format.h>

#include <algorithm>

#include "index/index_internal.h"
#include "index/get_loc.h"
#include "index/index_edit.h"
#include "index/index_errors.h"
#include "index/index_meta.h"

namespace qv::index {

namespace {

using types::label_cmp;
using types::label_is_missing;

enum class Side : std::uint8_t { Left, Right };

std::optional<Side> parse_side(std::string_view side) {
  if (side == "left") return Side::Left;
  if (side == "right") return Side::Right;
  return std::nullopt;
}

// Reads label i from the materialised labels when they exist, else from the source
// (ranges and typed values by arithmetic), so a lazy index is never expanded here.
class LabelReader {
 public:
  explicit LabelReader(const Index& index) : labels_(index.labels()), span_(labels_.values_if_available()) {}
  std::uint64_t size() const { return span_ ? span_->size() : labels_.len(); }
  template <class F>
  decltype(auto) with(std::uint64_t i, F&& f) const {
    if (span_) return f((*span_)[i]);
    const IndexLabel label = labels_.label_at(i);
    return f(label);
  }

 private:
  const IndexLabels& labels_;
  std::optional<std::span<const IndexLabel>> span_;
};

std::optional<std::uint64_t> range_searchsorted(std::int64_t start, std::int64_t step, std::uint64_t len,
                                                std::int64_t v, Side side) {
  if (len == 0) return 0;
  if (len == 1) return (v > start || (v == start && side == Side::Right)) ? 1 : 0;
  if (step <= 0) return std::nullopt;
  if (v < start) return 0;
  const __int128 q = (static_cast<__int128>(v) - start) / step;
  const __int128 n = static_cast<__int128>(len);
  __int128 pos = q + 1;
  if (side == Side::Left && static_cast<__int128>(start) + q * step == v) pos = q;
  return static_cast<std::uint64_t>(std::min(n, pos));
}

// Written out rather than std::lower_bound: the values need not be sorted, and the
// answer is then wherever this bisection ends.
// value_at(i) reads element i, so a range is bisected by arithmetic as its values would be.
template <class ValueAt>
std::uint64_t bisect_int64_by(std::uint64_t n, ValueAt value_at, std::int64_t v, Side side) {
  std::uint64_t lo = 0;
  std::uint64_t hi = n;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const std::int64_t at = value_at(mid);
    if (at < v || (at == v && side == Side::Right))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::uint64_t bisect_int64(std::span<const std::int64_t> values, std::int64_t v, Side side) {
  return bisect_int64_by(values.size(), [&](std::uint64_t i) { return values[i]; }, v, side);
}

// The positions equal to the label; a range holds at most one and answers by arithmetic.
std::vector<std::uint64_t> positions_of(const Index& index, const IndexLabel& label) {
  const IndexLabels& labels = index.labels();
  const std::optional<AffineRun> run = int64_range_of(labels);
  if (!run) return index_positions_of_label(index, label);
  std::vector<std::uint64_t> out;
  const std::optional<std::int64_t> key = types::label_as_exact_i64(label);
  if (!key) return out;
  if (const std::optional<std::uint64_t> at = range_position(run->start, run->step, run->len, *key)) out.push_back(*at);
  return out;
}

// Int64 values are the cheapest form for an Int64 needle: the two-run and strided
// sources, and indexes whose typed values exist.
SharedI64 typed_values_for_bisect(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (labels.source_as<TwoRunSource>() || labels.source_as<StridedViewSource>() ||
      labels.source_as<TypedValuesSource>())
    return labels.int64_values();
  const std::optional<SharedI64> built = labels.int64_values_if_built();
  return built ? *built : nullptr;
}

std::uint64_t bisect_labels(const Index& index, const IndexLabel& needle, Side side) {
  const LabelReader reader(index);
  std::uint64_t lo = 0;
  std::uint64_t hi = reader.size();
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const int c = reader.with(mid, [&](const IndexLabel& m) { return label_is_missing(m) ? 1 : label_cmp(m, needle); });
    if (c < 0 || (c == 0 && side == Side::Right))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::uint64_t searchsorted_checked(const Index& index, const IndexLabel& needle, Side side) {
  if (needle.is(IndexLabelKind::Int64)) {
    const std::int64_t v = needle.as_int64();
    const IndexLabels& labels = index.labels();
    if (const std::optional<AffineRun> run = int64_range_of(labels)) {
      if (const auto pos = range_searchsorted(run->start, run->step, run->len, v, side)) return *pos;
      // A range that does not rise: the same bisection over its values, computed as read
      // (the storage checked that every value fits).
      const auto start = static_cast<std::uint64_t>(run->start);
      const auto step = static_cast<std::uint64_t>(run->step);
      return bisect_int64_by(
          run->len, [&](std::uint64_t i) { return static_cast<std::int64_t>(start + i * step); }, v, side);
    }
    if (const SharedI64 values = typed_values_for_bisect(index)) return bisect_int64(*values, v, side);
  }
  return bisect_labels(index, needle, side);
}

std::string quoted_label_text(const IndexLabel& label) {
  if (label.is(IndexLabelKind::Utf8)) return fmt::format("'{}'", label.as_utf8());
  return types::label_to_string(label);
}

}  // namespace

std::uint64_t index_searchsorted_position(const Index& index, const IndexLabel& needle, std::string_view side) {
  const std::optional<Side> s = parse_side(side);
  if (!s)
    throw IndexEngineError::invalid_argument(fmt::format("searchsorted: side must be 'left' or 'right', got {}", side));
  if (label_is_missing(needle)) throw IndexEngineError::invalid_argument("searchsorted: needle cannot be missing");
  return searchsorted_checked(index, needle, *s);
}

std::uint64_t index_slice_bound(const Index& index, const IndexLabel& label, std::string_view side) {
  const std::optional<Side> s = parse_side(side);
  if (!s)
    throw IndexEngineError::invalid_argument(
        fmt::format("Invalid value for side kwarg, must be either 'left' or 'right': {}", side));
  if (index_is_monotonic_increasing(index)) return index_searchsorted_position(index, label, side);

  const std::vector<std::uint64_t> found = positions_of(index, label);
  if (!found.empty()) {
    if (found.back() - found.front() + 1 != found.size())
      throw IndexEngineError::key_error(
          fmt::format("Cannot get {} slice bound for non-unique label: {}", side, quoted_label_text(label)));
    return *s == Side::Left ? found.front() : found.back() + 1;
  }
  if (index_is_monotonic_decreasing(index) && !label_is_missing(label)) {
    const LabelReader reader(index);
    std::uint64_t count = 0;
    const int threshold = *s == Side::Left ? 1 : 0;
    for (std::uint64_t i = 0; i < reader.size(); ++i)
      count += reader.with(i, [&](const IndexLabel& m) { return label_cmp(m, label) >= threshold ? 1 : 0; });
    return count;
  }
  throw IndexEngineError::label_not_found(label);
}

std::pair<std::uint64_t, std::uint64_t> index_slice_locs(const Index& index, const std::optional<IndexLabel>& start,
                                                         const std::optional<IndexLabel>& end) {
  const std::uint64_t from = start ? index_slice_bound(index, *start, "left") : 0;
  const std::uint64_t to = end ? index_slice_bound(index, *end, "right") : index_len(index);
  return {from, to};
}

}  // namespace qv::index
