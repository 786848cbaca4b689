#include "frame/reductions/series_arg_counts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/idxmax_frame.h"
#include "frame/sort/series_sort.h"
#include "index/index_build.h"
#include "index/value_counts.h"
#include "types/index_label.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace series_arg_counts_local {

using types::DTypeKind;
using types::IndexLabel;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

// The engine's label search over a 0..n index answers the position itself, so the
// ordering rules of idxmax hold for argmax too.
std::optional<std::uint64_t> arg_extreme(const Series& series, bool skipna, bool want_max) {
  const std::uint64_t n = columnar::column_len(series.values);
  if (n == 0) throw FrameError::compatibility_rejected(want_max ? "argmax of empty series" : "argmin of empty series");
  Series positional = series_new(series.name, index::default_range_index(static_cast<std::int64_t>(n)), series.values);
  const std::optional<IndexLabel> label =
      want_max ? series_idxmax_label(positional, skipna) : series_idxmin_label(positional, skipna);
  if (!label) return std::nullopt;
  QV_CHECK(label->is(types::IndexLabelKind::Int64) && label->as_int64() >= 0, "position label");
  return static_cast<std::uint64_t>(label->as_int64());
}

struct Group {
  IndexLabel label;
  std::uint64_t count = 0;
};

// The label a missing row stands under: NaN for float storage, NaT for temporal values,
// Null otherwise.
IndexLabel missing_label(const Scalar& value, const types::DType& dtype) {
  if (value.is(ScalarTag::Float64)) return IndexLabel::float64(value.as_f64());
  if (value.is(ScalarTag::Datetime64)) return IndexLabel::datetime64(value.as_datetime_ns());
  if (value.is(ScalarTag::Timedelta64)) return IndexLabel::timedelta64(value.as_timedelta_ns());
  if (value.is(ScalarTag::Null) && value.null_kind() == NullKind::NaT) {
    if (dtype.is(DTypeKind::Timedelta64)) return IndexLabel::timedelta64(types::kNaT);
    if (dtype.is(DTypeKind::Datetime64)) return IndexLabel::datetime64(types::kNaT);
  }
  if (value.is(ScalarTag::Null) && value.null_kind() == NullKind::NaN) return IndexLabel::float64(std::nan(""));
  return IndexLabel::null(NullKind::Null);
}

// Floats keyed by their bits (-0.0 folded into 0.0); NaN and masked-out rows are the
// missing entry.
std::vector<Group> count_f64_groups(std::span<const double> floats, const columnar::ValidityMask* validity,
                                    bool dropna) {
  std::vector<Group> groups;
  absl::flat_hash_map<std::uint64_t, std::uint64_t> seen;
  std::optional<std::uint64_t> nan_group;
  const bool all_valid = validity == nullptr || columnar::validity_all_valid(*validity);
  for (std::uint64_t i = 0; i < floats.size(); ++i) {
    const double x = all_valid || columnar::validity_is_valid(*validity, i) ? floats[i] : std::nan("");
    if (std::isnan(x)) {
      if (dropna) continue;
      if (!nan_group) {
        nan_group = groups.size();
        groups.push_back({IndexLabel::float64(x), 0});
      }
      ++groups[*nan_group].count;
      continue;
    }
    const double key = x == 0.0 ? 0.0 : x;
    auto [it, inserted] = seen.try_emplace(std::bit_cast<std::uint64_t>(key), groups.size());
    if (inserted) groups.push_back({IndexLabel::float64(key), 0});
    ++groups[it->second].count;
  }
  return groups;
}

// Texts of one contiguous buffer keyed by their bytes; masked-out rows are the missing entry.
std::vector<Group> count_text_groups(const columnar::Utf8View& texts, const columnar::ValidityMask& validity,
                                     bool dropna) {
  std::vector<Group> groups;
  absl::flat_hash_map<std::string_view, std::uint64_t> seen;
  std::optional<std::uint64_t> missing_group;
  const bool all_valid = columnar::validity_all_valid(validity);
  for (std::uint64_t i = 0; i < texts.rows(); ++i) {
    if (!all_valid && !columnar::validity_is_valid(validity, i)) {
      if (dropna) continue;
      if (!missing_group) {
        missing_group = groups.size();
        groups.push_back({IndexLabel::null(NullKind::Null), 0});
      }
      ++groups[*missing_group].count;
      continue;
    }
    const std::string_view text(texts.bytes.data() + texts.offsets[i], texts.offsets[i + 1] - texts.offsets[i]);
    auto [it, inserted] = seen.try_emplace(text, groups.size());
    if (inserted) groups.push_back({IndexLabel::utf8(std::string(text)), 0});
    ++groups[it->second].count;
  }
  return groups;
}

// Distinct values in first-appearance order, and the missing entry (placed where its
// first row was) unless dropna.
std::vector<Group> count_groups(const Column& values, bool dropna) {
  std::vector<Group> groups;
  if (values.dtype().is(DTypeKind::Int64) && values.categories() == nullptr) {
    if (auto ints = columnar::column_i64_slice(values)) {
      index::LabelCounts counts = index::int64_value_counts(*ints, false, false);
      groups.reserve(counts.groups.size());
      for (index::LabelCount& g : counts.groups) groups.push_back({std::move(g.label), g.count});
      return groups;
    }
  }
  if (values.dtype().is(DTypeKind::Float64) && values.categories() == nullptr) {
    if (auto floats = columnar::column_f64_with_validity(values)) {
      return count_f64_groups(floats->values, floats->validity, dropna);
    }
  }
  if (values.dtype().is(DTypeKind::Utf8) && values.categories() == nullptr) {
    if (auto texts = columnar::column_utf8_view(values)) return count_text_groups(*texts, values.validity(), dropna);
  }
  const auto scalars = columnar::column_values(values);
  const columnar::ValidityMask& validity = values.validity();
  std::unordered_map<IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq> seen;
  std::optional<std::uint64_t> missing_group;
  for (std::uint64_t i = 0; i < scalars.size(); ++i) {
    const Scalar& v = scalars[i];
    if (!validity_is_valid(validity, i) || v.is_missing()) {
      if (dropna) continue;
      if (!missing_group) {
        missing_group = groups.size();
        groups.push_back({missing_label(v, values.dtype()), 0});
      }
      ++groups[*missing_group].count;
      continue;
    }
    IndexLabel label = types::scalar_to_index_label(v);
    auto [it, inserted] = seen.try_emplace(label, groups.size());
    if (inserted) groups.push_back({std::move(label), 0});
    ++groups[it->second].count;
  }
  return groups;
}

// Category order, every category present (count 0 when unused); the missing entry last.
std::vector<Group> in_category_order(std::vector<Group> groups, const columnar::CategoricalMeta& meta) {
  std::unordered_map<IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq> counts;
  std::optional<Group> missing;
  for (Group& g : groups) {
    if (types::label_is_missing(g.label)) {
      missing = std::move(g);
    } else {
      counts.emplace(g.label, g.count);
    }
  }
  std::vector<Group> out;
  out.reserve(meta.categories.size() + 1);
  for (const Scalar& c : meta.categories) {
    if (c.is_missing()) continue;
    IndexLabel label = types::scalar_to_index_label(c);
    auto it = counts.find(label);
    out.push_back({std::move(label), it == counts.end() ? 0 : it->second});
  }
  if (missing) out.push_back(std::move(*missing));
  return out;
}

// A present value as a number; none for a missing one. Other kinds cannot be binned.
std::optional<double> number_of(const Scalar& v) {
  if (v.is_missing()) return std::nullopt;
  if (const auto x = types::scalar_to_number(v)) return x;
  throw FrameError::compatibility_rejected("cut: values must be numeric", ErrorCategory::TypeError);
}

// Every row as a number or NaN for a missing one.
std::vector<double> numbers_of(const Column& values) {
  const std::uint64_t n = columnar::column_len(values);
  const bool all_valid = columnar::validity_all_valid(values.validity());
  if (all_valid && values.dtype().is(DTypeKind::Float64)) {
    if (auto f = columnar::column_f64_slice(values)) return {f->begin(), f->end()};
  }
  std::vector<double> out(n);
  const auto scalars = columnar::column_values(values);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::optional<double> x =
        validity_is_valid(values.validity(), i) ? number_of(scalars[i]) : std::optional<double>();
    out[i] = x ? *x : std::nan("");
  }
  return out;
}

// x rounded to `precision` digits after its leading zeros (for |x| < 1) or after the point.
double round_edge(double x, std::uint32_t precision) {
  if (!std::isfinite(x) || x == 0.0) return x;
  const double whole = std::trunc(x);
  int digits = static_cast<int>(precision);
  if (whole == 0.0) digits = -static_cast<int>(std::floor(std::log10(std::abs(x - whole)))) - 1 + digits;
  const double scale = std::pow(10.0, digits);
  const double rounded = std::round(x * scale) / scale;
  return std::isfinite(rounded) ? rounded : x;
}

}  // namespace series_arg_counts_local
}  // namespace

using namespace series_arg_counts_local;

std::optional<std::uint64_t> series_argmax(const Series& series, bool skipna) {
  return arg_extreme(series, skipna, true);
}
std::optional<std::uint64_t> series_argmin(const Series& series, bool skipna) {
  return arg_extreme(series, skipna, false);
}

Series series_value_counts(const Series& series, bool normalize, bool sort, bool ascending, bool dropna) {
  std::vector<Group> groups = count_groups(series.values, dropna);
  const columnar::CategoricalMeta* meta =
      series.categorical ? &*series.categorical : series.values.categories();
  if (meta != nullptr) groups = in_category_order(std::move(groups), *meta);
  if (sort) {
    std::stable_sort(groups.begin(), groups.end(), [ascending](const Group& a, const Group& b) {
      return ascending ? a.count < b.count : a.count > b.count;
    });
  }
  std::uint64_t total = 0;
  for (const Group& g : groups) total += g.count;
  index::LabelVec labels;
  labels.reserve(groups.size());
  std::vector<std::int64_t> counts;
  std::vector<double> shares;
  (normalize ? shares.reserve(groups.size()) : counts.reserve(groups.size()));
  for (Group& g : groups) {
    labels.push_back(std::move(g.label));
    if (normalize) {
      shares.push_back(static_cast<double>(g.count) / static_cast<double>(total));
    } else {
      counts.push_back(static_cast<std::int64_t>(g.count));
    }
  }
  Index out_index = index::index_new(std::move(labels));
  if (series.values.dtype().is(DTypeKind::Datetime64)) out_index.set_tz(series.values.dtype().tz());
  if (!series.name.text.empty() || series.name.label) out_index.set_name(series.name);
  Column values = normalize ? columnar::column_from_f64_vec(std::move(shares))
                            : columnar::column_from_i64_vec(std::move(counts));
  return series_new_named_str(normalize ? "proportion" : "count", std::move(out_index), std::move(values));
}

Series series_take_positions(const Series& series, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = columnar::column_len(series.values);
  for (const std::uint64_t p : positions) {
    if (p >= n) {
      throw FrameError::compatibility_rejected(fmt::format("take: position {} is out of bounds for {} rows", p, n),
                                               ErrorCategory::IndexError);
    }
  }
  return series_rows_at_positions(series, positions);
}

}  // namespace qv::frame

namespace qv::frame {

std::optional<std::pair<double, double>> series_numeric_span(const Series& series) {
  std::optional<std::pair<double, double>> span;
  for (const double x : numbers_of(series.values)) {
    if (std::isnan(x)) continue;
    if (!span) {
      span.emplace(x, x);
    } else {
      span->first = std::min(span->first, x);
      span->second = std::max(span->second, x);
    }
  }
  return span;
}

// The edges a count of bins spans over the present values: count + 1 evenly spaced values,
// the outer edge on the closed side widened by 0.1% of the range.
std::vector<double> integer_bin_edges(std::uint64_t count, bool right, double lo, double hi) {
  if (lo == hi) {
    lo -= lo != 0.0 ? 0.001 * std::abs(lo) : 0.001;
    hi += hi != 0.0 ? 0.001 * std::abs(hi) : 0.001;
    std::vector<double> edges(count + 1);
    for (std::uint64_t i = 0; i <= count; ++i) {
      edges[i] = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(count);
    }
    return edges;
  }
  std::vector<double> edges(count + 1);
  for (std::uint64_t i = 0; i <= count; ++i) {
    edges[i] = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(count);
  }
  edges[count] = hi;
  const double widen = (hi - lo) * 0.001;
  if (right) {
    edges[0] -= widen;
  } else {
    edges[count] += widen;
  }
  return edges;
}

Series cut_series_by_edges(const Series& series, std::span<const double> edges, bool include_lowest,
                           std::uint32_t precision) {
  std::vector<Scalar> categories;
  if (!edges.empty()) {
    if (edges.size() < 2) throw FrameError::compatibility_rejected("cut: bins must have at least 2 edges");
    // Category codes are 32-bit.
    if (edges.size() - 1 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw FrameError::compatibility_rejected("cut: too many bins");
    }
    for (std::size_t i = 1; i < edges.size(); ++i) {
      if (!(edges[i] >= edges[i - 1])) throw FrameError::compatibility_rejected("cut: bins must increase monotonically");
    }
    std::vector<double> shown(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) shown[i] = round_edge(edges[i], precision);
    if (include_lowest) shown[0] -= std::pow(10.0, -static_cast<double>(precision));
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
      categories.push_back(Scalar::interval(shown[i], shown[i + 1], types::IntervalClosed::Right));
    }
  }
  const std::vector<double> xs = numbers_of(series.values);
  std::vector<std::int32_t> codes(xs.size(), -1);
  if (!categories.empty()) {
    for (std::size_t r = 0; r < xs.size(); ++r) {
      const double x = xs[r];
      if (std::isnan(x)) continue;
      const auto p = static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), x) - edges.begin());
      if (p == 0) {
        if (include_lowest && x == edges[0]) codes[r] = 0;
      } else if (p < edges.size()) {
        codes[r] = static_cast<std::int32_t>(p - 1);
      }
    }
  }
  Column column = columnar::column_from_codes_and_categories(
      std::move(codes), columnar::CategoricalMeta{std::move(categories), true});
  return series_from_parts(series.name, index::index_clone(series.index), std::move(column));
}

}  // namespace qv::frame
