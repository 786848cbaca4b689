#include "index/index_values_ops.h"

#include <fmt/format.h>

#include <cmath>

#include "index/alignment.h"
#include "index/get_loc.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"

namespace qv::index {

namespace {

using types::NullKind;

bool is_kept(std::span<const std::uint8_t> cond, std::uint64_t i) { return i < cond.size() && cond[i] != 0; }

// The typed values when the labels are known to be Int64 without reading them.
SharedI64 backing_values(const Index& index) {
  if (!index_has_int64_backing(index)) return nullptr;
  return index_int64_values(index);
}

bool replaces_some(std::span<const std::uint8_t> cond, std::uint64_t n) {
  if (cond.size() < n) return true;
  for (std::uint64_t i = 0; i < n; ++i)
    if (cond[i] == 0) return true;
  return false;
}

bool is_nan_like(const IndexLabel& label) {
  return label.is(IndexLabelKind::Float64) ||
         (label.is(IndexLabelKind::Null) && label.null_kind() == NullKind::NaN);
}

// 10^k by repeated squaring (k >= 0); inf once it leaves the double range.
double pow10_by_squaring(std::int64_t k) {
  double result = 1.0;
  double base = 10.0;
  while (k > 0) {
    if (k & 1) result *= base;
    k >>= 1;
    if (k > 0) base *= base;
  }
  return result;
}

double round_f64(double x, std::int32_t decimals) {
  if (!std::isfinite(x)) return x;
  if (decimals >= 0) {
    const double p = pow10_by_squaring(decimals);
    const double scaled = x * p;
    // At this scale x has no digit left to round: keep it instead of inf / inf = NaN
    // or a scaled value that no longer divides back exactly.
    if (!std::isfinite(p) || !std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return x;
    return std::rint(scaled) / p;
  }
  const double p = pow10_by_squaring(-static_cast<std::int64_t>(decimals));
  if (!std::isfinite(p)) return std::copysign(0.0, x);  // every finite value rounds to zero
  return std::rint(x / p) * p;
}

// Half to even at 10^-decimals, exact in 128-bit arithmetic, saturating at the ends.
std::int64_t round_i64(std::int64_t v, std::int32_t decimals) {
  if (decimals >= 0) return v;
  const std::int64_t digits = -static_cast<std::int64_t>(decimals);
  if (digits >= 20) return 0;  // |v| < 10^19 / 2 ... 10^20 / 2: always rounds to zero
  __int128 m = 1;
  for (std::int64_t i = 0; i < digits; ++i) m *= 10;
  const __int128 wide = v;
  __int128 q = wide / m;
  const __int128 r = wide % m;
  const __int128 twice = 2 * (r < 0 ? -r : r);
  if (twice > m || (twice == m && (q & 1) != 0)) q += v < 0 ? -1 : 1;
  const __int128 out = q * m;
  if (out > INT64_MAX) return INT64_MAX;
  if (out < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(out);
}

std::optional<IndexLabel> sub_i64_label(std::int64_t a, std::int64_t b) {
  std::int64_t d = 0;
  if (__builtin_sub_overflow(a, b, &d)) return std::nullopt;
  return IndexLabel::int64(d);
}

// A difference equal to NaT would read back as missing: treat it as an overflow too.
std::optional<IndexLabel> sub_ns_label(std::int64_t a, std::int64_t b) {
  if (a == types::kNaT || b == types::kNaT) return std::nullopt;
  std::int64_t d = 0;
  if (__builtin_sub_overflow(a, b, &d) || d == types::kNaT) return std::nullopt;
  return IndexLabel::timedelta64(d);
}

std::optional<IndexLabel> label_difference(const IndexLabel& a, const IndexLabel& b) {
  if (a.kind() != b.kind()) return std::nullopt;
  switch (a.kind()) {
    case IndexLabelKind::Int64: return sub_i64_label(a.as_int64(), b.as_int64());
    case IndexLabelKind::Timedelta64: return sub_ns_label(a.as_timedelta_ns(), b.as_timedelta_ns());
    case IndexLabelKind::Datetime64: return sub_ns_label(a.as_datetime_ns(), b.as_datetime_ns());
    default: return std::nullopt;
  }
}

std::optional<IndexLabel> self_difference(const IndexLabel& a) {
  switch (a.kind()) {
    case IndexLabelKind::Int64: return IndexLabel::int64(0);
    case IndexLabelKind::Timedelta64:
      if (a.as_timedelta_ns() == types::kNaT) return std::nullopt;
      return IndexLabel::timedelta64(0);
    case IndexLabelKind::Datetime64:
      if (a.as_datetime_ns() == types::kNaT) return std::nullopt;
      return IndexLabel::timedelta64(0);
    default: return std::nullopt;
  }
}

}  // namespace

Index index_where_cond(const Index& index, std::span<const std::uint8_t> cond, const IndexLabel& other) {
  const std::uint64_t n = index_len(index);
  if (other.is(IndexLabelKind::Int64)) {
    if (const SharedI64 values = index_int64_values(index)) {
      check_index_output_size(n, sizeof(std::int64_t));
      const std::int64_t fill = other.as_int64();
      std::vector<std::int64_t> out(n);
      const std::int64_t* v = values->data();
      for (std::uint64_t i = 0; i < n; ++i) out[i] = is_kept(cond, i) ? v[i] : fill;
      return index_inherit_metadata(index, index_from_int64_vec(std::move(out)));
    }
  }

  check_index_output_size(n, sizeof(IndexLabel));
  LabelVec out;
  out.reserve(n);
  if (const SharedI64 values = backing_values(index)) {
    const bool promote = is_nan_like(other) && replaces_some(cond, n);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::int64_t v = (*values)[i];
      if (!is_kept(cond, i))
        out.push_back(other);
      else
        out.push_back(promote ? IndexLabel::float64(static_cast<double>(v)) : IndexLabel::int64(v));
    }
  } else {
    const std::span<const IndexLabel> labels = index_values_slice(index);
    const bool promote =
        is_nan_like(other) && replaces_some(cond, n) && index_label_kinds(index) == LabelKindSet{kKindInt64};
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!is_kept(cond, i))
        out.push_back(other);
      else if (promote && labels[i].is(IndexLabelKind::Int64))
        out.push_back(IndexLabel::float64(static_cast<double>(labels[i].as_int64())));
      else
        out.push_back(labels[i]);
    }
  }
  return index_inherit_metadata(index, index_new(std::move(out)));
}

Index index_putmask_cond(const Index& index, std::span<const std::uint8_t> mask, const IndexLabel& value) {
  const std::uint64_t n = index_len(index);
  check_index_output_size(n, 1);
  std::vector<std::uint8_t> cond(n, 1);
  const std::uint64_t m = std::min<std::uint64_t>(n, mask.size());
  for (std::uint64_t i = 0; i < m; ++i) cond[i] = mask[i] ? 0 : 1;
  return index_where_cond(index, cond, value);
}

Index index_round(const Index& index, std::int32_t decimals) {
  if (index_has_int64_backing(index)) {
    if (decimals >= 0) {
      // Same labels under a fresh id; the storage stays lazy.
      Index out(index.labels());
      out.set_name(index.name());
      return out;
    }
    const SharedI64 values = index_int64_values(index);
    std::vector<std::int64_t> out(values->size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = round_i64((*values)[i], decimals);
    Index result = index_from_int64_vec(std::move(out));
    result.set_name(index.name());
    return result;
  }
  const std::span<const IndexLabel> labels = index_values_slice(index);
  LabelVec out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (l.is(IndexLabelKind::Float64))
      out.push_back(IndexLabel::float64(round_f64(l.as_f64(), decimals)));
    else if (l.is(IndexLabelKind::Int64))
      out.push_back(IndexLabel::int64(round_i64(l.as_int64(), decimals)));
    else
      out.push_back(l);
  }
  Index result = index_new(std::move(out));
  result.set_name(index.name());
  return result;
}

std::vector<std::optional<IndexLabel>> index_diff(const Index& index, std::uint64_t periods) {
  const std::uint64_t n = index_len(index);
  check_index_output_size(n, sizeof(std::optional<IndexLabel>));
  std::vector<std::optional<IndexLabel>> out(n);
  if (const SharedI64 values = index_int64_values(index)) {
    const std::int64_t* v = values->data();
    if (periods == 0) {
      for (std::uint64_t i = 0; i < n; ++i) out[i] = IndexLabel::int64(0);
    } else {
      for (std::uint64_t i = periods; i < n; ++i) out[i] = sub_i64_label(v[i], v[i - periods]);
    }
    return out;
  }
  const std::span<const IndexLabel> labels = index_values_slice(index);
  if (periods == 0) {
    for (std::uint64_t i = 0; i < n; ++i) out[i] = self_difference(labels[i]);
  } else {
    for (std::uint64_t i = periods; i < n; ++i) out[i] = label_difference(labels[i], labels[i - periods]);
  }
  return out;
}

std::vector<std::uint8_t> index_isna(const Index& index) {
  const std::uint64_t n = index_len(index);
  check_index_output_size(n, 1);
  std::vector<std::uint8_t> out(n, 0);
  const IndexLabels& storage = index.labels();
  if (index_has_int64_backing(index) || storage.source_as<Utf8BufferSource>()) return out;
  if (const auto* range = storage.source_as<DatetimeRangeSource>()) {
    // At most one value of a non-constant run can be NaT.
    if (const auto at = range_position(range->start, range->step, range->len, types::kNaT)) out[*at] = 1;
    return out;
  }
  const std::span<const IndexLabel> labels = storage.values();
  for (std::uint64_t i = 0; i < n; ++i) out[i] = types::label_is_missing(labels[i]) ? 1 : 0;
  return out;
}

std::vector<std::string> index_label_texts(const Index& index) {
  std::vector<std::string> out;
  if (const SharedI64 values = backing_values(index)) {
    out.reserve(values->size());
    for (const std::int64_t v : *values) out.emplace_back(fmt::format_int(v).str());
    return out;
  }
  const std::span<const IndexLabel> labels = index_values_slice(index);
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) out.push_back(types::label_to_string(l));
  return out;
}

}  // namespace qv::index
