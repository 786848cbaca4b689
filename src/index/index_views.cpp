#include "index/index_views.h"

#include "index/index_errors.h"

namespace qv::index {

namespace {

using types::kNaT;

template <class Read>
std::vector<OptionalNs> optional_ns_of(const Index& index, Read read) {
  const std::span<const IndexLabel> labels = index_values_slice(index);
  std::vector<OptionalNs> out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    const std::optional<std::int64_t> ns = read(l);
    out.push_back(ns && *ns != kNaT ? OptionalNs{true, *ns} : OptionalNs{false, 0});
  }
  return out;
}

std::int64_t datetime_ns_or_nat(const IndexLabel& l) {
  return l.is(IndexLabelKind::Datetime64) ? l.as_datetime_ns() : kNaT;
}

}  // namespace

std::vector<std::int64_t> index_datetime_ns_values(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (const auto* range = labels.source_as<DatetimeRangeSource>()) {
    check_index_output_size(range->len, sizeof(std::int64_t));
    std::vector<std::int64_t> out;
    out.reserve(range->len);
    std::int64_t v = range->start;
    for (std::uint64_t i = 0; i < range->len; ++i) {
      if (i != 0 && __builtin_add_overflow(v, range->step, &v)) QV_PANIC("validated Int64 affine range end");
      out.push_back(v);
    }
    return out;
  }
  const std::span<const IndexLabel> values = labels.values();
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  for (const IndexLabel& l : values) out.push_back(datetime_ns_or_nat(l));
  return out;
}

std::vector<OptionalNs> index_as_datetime_ns(const Index& index) {
  return optional_ns_of(index, [](const IndexLabel& l) -> std::optional<std::int64_t> {
    if (l.is(IndexLabelKind::Datetime64)) return l.as_datetime_ns();
    return std::nullopt;
  });
}

std::vector<OptionalNs> index_as_timedelta_ns(const Index& index) {
  return optional_ns_of(index, [](const IndexLabel& l) -> std::optional<std::int64_t> {
    if (l.is(IndexLabelKind::Timedelta64)) return l.as_timedelta_ns();
    return std::nullopt;
  });
}

std::optional<std::int64_t> index_datetime_ns_at(const Index& index, std::uint64_t position) {
  if (position >= index_len(index)) return std::nullopt;
  if (const auto* range = index.labels().source_as<DatetimeRangeSource>()) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) QV_PANIC("validated Int64 affine range length");
    const __int128 v = static_cast<__int128>(range->start) +
                       static_cast<__int128>(range->step) * static_cast<__int128>(position);
    if (v < INT64_MIN || v > INT64_MAX) QV_PANIC("validated Int64 affine range end");
    return static_cast<std::int64_t>(v);
  }
  return datetime_ns_or_nat(index.labels().label_at(position));
}

std::optional<PeriodIndex> index_typed_values(const Index& index) {
  const std::span<const IndexLabel> labels = index_values_slice(index);
  PeriodIndex out;
  out.name = index.name();
  if (labels.empty()) return out;
  if (!labels.front().is(IndexLabelKind::Period)) return std::nullopt;
  const PeriodFreq freq = labels.front().as_period().freq;
  out.periods.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (!l.is(IndexLabelKind::Period) || !(l.as_period().freq == freq)) return std::nullopt;
    out.periods.push_back(l.as_period());
  }
  out.freq = freq;
  return out;
}

PeriodIndex period_values_from_start(PeriodValue start, std::uint64_t count) {
  check_index_output_size(count, sizeof(PeriodValue));
  PeriodIndex out;
  out.periods = types::period_sequence(start, count);
  out.freq = start.freq;
  return out;
}

PeriodValue period_of_datetime_ns(std::int64_t ns, PeriodFreq freq) {
  return PeriodValue{datetime_to_period_ordinal(ns, freq), freq};
}

Index categorical_index_from_labels(const CategoricalIndex& record) {
  Index out = index_new(record.values);
  if (record.name) out.set_name(label_name_from_string(record.name->text));
  return out;
}

Index period_index_from_labels(const PeriodIndex& record) {
  LabelVec labels;
  labels.reserve(record.periods.size());
  for (const PeriodValue& p : record.periods) labels.push_back(IndexLabel::period(p));
  Index out = index_new(std::move(labels));
  if (record.name) out.set_name(label_name_clone(*record.name));
  return out;
}

CategoricalIndex categorical_record_clone(const CategoricalIndex& record) {
  CategoricalIndex out;
  out.values = record.values;
  out.categories = record.categories;
  if (record.name) out.name = label_name_clone(*record.name);
  out.codes = record.codes;
  out.ordered = record.ordered;
  return out;
}

}  // namespace qv::index
