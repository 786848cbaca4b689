#include "index/index_build.h"

#include "index/index_internal.h"
#include "index/index_errors.h"
#include "types/error.h"

namespace qv::index {

namespace {

using i128 = __int128;


std::optional<std::int64_t> checked_i64(i128 v) {
  if (!fits_i64(v)) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// Datetime64 or Timedelta64 labels, one per value; the dtype hint keeps an empty
// result's dtype.
Index index_of_ns_labels(std::vector<std::int64_t> values, bool datetime) {
  check_index_output_size(values.size(), sizeof(IndexLabel));
  LabelVec labels;
  labels.reserve(values.size());
  for (const std::int64_t v : values)
    labels.push_back(datetime ? IndexLabel::datetime64(v) : IndexLabel::timedelta64(v));
  Index out = index_new(std::move(labels));
  if (values.empty()) out.set_dtype_hint(datetime ? DtypeHint::Datetime64 : DtypeHint::Timedelta64);
  return out;
}

}  // namespace

std::uint64_t range_length(std::int64_t start, std::int64_t stop, std::int64_t step) {
  const i128 a = start;
  const i128 b = stop;
  if (step > 0) return a >= b ? 0 : static_cast<std::uint64_t>((b - a - 1) / step + 1);
  if (step < 0) return a <= b ? 0 : static_cast<std::uint64_t>((a - b - 1) / -static_cast<i128>(step) + 1);
  return 0;
}

Index default_range_index(std::int64_t n) {
  Index out = index_from_unit_range(0, n);
  out.set_range_span(RangeSpan{0, n, 1});
  return out;
}

Index index_from_unit_range(std::int64_t start, std::int64_t len) {
  if (len < 0 || (len > 0 && !fits_i64(static_cast<i128>(start) + len - 1)))
    QV_PANIC("validated Int64 unit range bounds");
  std::optional<IndexLabels> storage = affine_int64_storage(start, 1, len);
  QV_CHECK(storage.has_value(), "validated Int64 unit range bounds");
  Index out(*std::move(storage));
  out.has_duplicates_cell().set(false);
  out.sorted_kind_cell().set(SortedKind::Int64);
  return out;
}

namespace {

std::optional<Index> index_over_run(AffineRun run) {
  std::optional<IndexLabels> storage = affine_int64_run_storage(run);
  if (!storage) return std::nullopt;
  Index out(*std::move(storage));
  out.has_duplicates_cell().set(false);
  if (run.len < 2 || run.step > 0) out.sorted_kind_cell().set(SortedKind::Int64);
  return out;
}

}  // namespace

std::optional<Index> range_index_storage_index(std::int64_t start, std::int64_t step, std::int64_t len) {
  if (len < 0) return std::nullopt;
  return index_over_run(AffineRun{start, step, static_cast<std::uint64_t>(len)});
}

Index range_index_from_parts(std::int64_t start, std::int64_t stop, std::int64_t step) {
  // Every value of the range lies between start and stop, so the storage always fits;
  // the length itself may pass the signed 64-bit range.
  std::optional<Index> out = index_over_run(AffineRun{start, step, range_length(start, stop, step)});
  QV_CHECK(out.has_value(), "validated RangeIndex storage");
  if (step != 0) out->set_range_span(RangeSpan{start, stop, step});
  return *std::move(out);
}

std::optional<Index> index_from_datetime_range(std::int64_t start, std::int64_t step, std::int64_t count) {
  std::optional<IndexLabels> storage = datetime_range_storage(start, step, count);
  if (!storage) return std::nullopt;
  Index out(*std::move(storage));
  out.has_duplicates_cell().set(false);
  if (count < 2 || step > 0) out.sorted_kind_cell().set(SortedKind::Datetime64);
  if (count == 0) out.set_dtype_hint(DtypeHint::Datetime64);
  return out;
}

Index index_from_int64_vec(std::vector<std::int64_t> values) {
  return Index(IndexLabels::from_int64_values(std::move(values)));
}

Index index_from_datetime_ns(std::vector<std::int64_t> values) { return index_of_ns_labels(std::move(values), true); }

Index index_from_timedelta_ns(std::vector<std::int64_t> values) {
  return index_of_ns_labels(std::move(values), false);
}

Index timedelta_range_index(std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                            std::optional<std::uint64_t> periods, std::int64_t step,
                            std::optional<std::string> name) {
  using Kind = RangeParameterError::Kind;
  if (step == 0) throw RangeParameterError(Kind::ZeroFreq);
  i128 first = 0;
  i128 count = 0;
  if (start && end) {
    if (periods) throw RangeParameterError(Kind::TooManyParameters);
    first = *start;
    const i128 span = static_cast<i128>(*end) - *start;
    count = (step > 0 && span < 0) || (step < 0 && span > 0) ? 0 : span / step + 1;
  } else if (start && periods) {
    first = *start;
    count = *periods;
  } else if (end && periods) {
    count = *periods;
    first = static_cast<i128>(*end) - (count == 0 ? 0 : (count - 1) * step);
  } else {
    throw RangeParameterError(Kind::TooFewParameters);
  }
  // Never wrap into other durations: the first and last values must be nanoseconds.
  if (count > 0 && (!fits_i64(first) || !fits_i64(first + (count - 1) * step)))
    QV_PANIC("timedelta range values within the 64-bit nanosecond range");
  if (count > static_cast<i128>(UINT64_MAX)) check_index_output_size(UINT64_MAX, sizeof(IndexLabel));
  const auto n = static_cast<std::uint64_t>(count);
  check_index_output_size(n, sizeof(IndexLabel));
  std::vector<std::int64_t> values;
  values.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) values.push_back(static_cast<std::int64_t>(first + static_cast<i128>(i) * step));
  Index out = index_from_timedelta_ns(std::move(values));
  if (name) out.set_name(label_name_from_string(*name));
  return out;
}

RangeIndexSpec range_index_new(std::int64_t start, std::int64_t stop, std::int64_t step) {
  if (step == 0) throw IndexEngineError::invalid_argument("RangeIndex step must be non-zero");
  return RangeIndexSpec{start, stop, step};
}

bool range_spec_contains(const RangeIndexSpec& range, std::int64_t value) {
  if (range.step == 0) return false;
  const i128 d = static_cast<i128>(value) - range.start;
  if (d % range.step != 0) return false;
  const i128 k = d / range.step;
  return k >= 0 && k < static_cast<i128>(range_length(range.start, range.stop, range.step));
}

std::uint64_t range_spec_nbytes(const RangeIndexSpec& range) {
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(range_length(range.start, range.stop, range.step), std::uint64_t{8}, &bytes))
    return UINT64_MAX;
  return bytes;
}

std::optional<RangeSpan> Index::range_span() const {
  if (!range_span_ || range_span_->step == 0) return std::nullopt;
  const RangeSpan span = *range_span_;
  const std::uint64_t h = range_length(span.start, span.stop, span.step);
  if (h != labels_.len()) return std::nullopt;
  if (h == 0) return span;
  const std::optional<std::int64_t> last = checked_i64(static_cast<i128>(span.start) + static_cast<i128>(span.step) * (h - 1));
  if (!last) return std::nullopt;
  if (const auto* unit = labels_.source_as<UnitRangeSource>())
    return unit->start == span.start && (h == 1 || span.step == 1) ? std::optional(span) : std::nullopt;
  if (const auto* affine = labels_.source_as<AffineRangeSource>())
    return affine->start == span.start && (h == 1 || affine->step == span.step) ? std::optional(span) : std::nullopt;
  // Other sources: only the first and the last label are checked.
  if (types::label_eq(labels_.label_at(0), IndexLabel::int64(span.start)) &&
      types::label_eq(labels_.label_at(h - 1), IndexLabel::int64(*last)))
    return span;
  return std::nullopt;
}

std::optional<RangeSpan> index_affine_span(const Index& index) {
  const IndexLabels& labels = index.labels();
  const std::uint64_t len = labels.len();
  std::int64_t a = 0;
  std::int64_t d = 1;
  if (const auto* unit = labels.source_as<UnitRangeSource>()) {
    a = unit->start;
  } else if (const auto* affine = labels.source_as<AffineRangeSource>()) {
    if (affine->len >= 2 && affine->step == 0) return std::nullopt;
    a = affine->start;
    d = affine->step;
  } else if (len != 0) {
    const SharedI64 values = labels.int64_values();
    if (!values) return std::nullopt;
    const std::vector<std::int64_t>& v = *values;
    a = v[0];
    if (v.size() >= 2) {
      if (__builtin_sub_overflow(v[1], v[0], &d) || d == 0) return std::nullopt;
      std::int64_t expect = v[0];
      for (std::size_t i = 1; i < v.size(); ++i)
        if (__builtin_add_overflow(expect, d, &expect) || v[i] != expect) return std::nullopt;
    }
  }
  const std::optional<std::int64_t> stop = checked_i64(static_cast<i128>(a) + static_cast<i128>(d) * len);
  if (!stop) return std::nullopt;
  return RangeSpan{a, *stop, d};
}

std::optional<RangeSpan> index_range_slice(const Index& index, std::int64_t start, std::int64_t stop,
                                           std::int64_t step) {
  const std::optional<RangeSpan> span = index.range_span();
  if (!span) return std::nullopt;
  std::int64_t s = 0;
  std::int64_t e = 0;
  std::int64_t d = 0;
  if (__builtin_mul_overflow(start, span->step, &s) || __builtin_add_overflow(span->start, s, &s) ||
      __builtin_mul_overflow(stop, span->step, &e) || __builtin_add_overflow(span->start, e, &e) ||
      __builtin_mul_overflow(step, span->step, &d))
    return std::nullopt;
  return RangeSpan{s, e, d};
}

}  // namespace qv::index
