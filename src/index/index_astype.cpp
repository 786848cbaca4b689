#include "index/index_astype.h"
#include "types/number_basics.h"

#include <fmt/format.h>

#include <cmath>

#include "index/index_internal.h"
#include "index/datetime_fields.h"
#include "index/datetime_kernels.h"
#include "index/freq_infer.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/label_convert.h"
#include "types/dtype.h"
#include "types/scalar_parse.h"

namespace qv::index {

using types::kNaT;

namespace {

enum class Target : std::uint8_t { Int, Float, Bool, Text, Datetime, Timedelta };

std::optional<Target> read_target(std::string_view d) {
  if (d == "int" || d == "int64") return Target::Int;
  if (d == "float" || d == "float64") return Target::Float;
  if (d == "bool") return Target::Bool;
  if (d == "str" || d == "string" || d == "object") return Target::Text;
  if (d == "datetime64[ns]") return Target::Datetime;
  if (d == "timedelta64[ns]") return Target::Timedelta;
  return std::nullopt;
}

DtypeHint target_hint(Target t) {
  switch (t) {
    case Target::Int: return DtypeHint::Int64;
    case Target::Float: return DtypeHint::Float64;
    case Target::Bool: return DtypeHint::Bool;
    case Target::Text: return DtypeHint::Object;
    case Target::Datetime: return DtypeHint::Datetime64;
    case Target::Timedelta: return DtypeHint::Timedelta64;
  }
  return DtypeHint::None;
}

std::int64_t float_to_i64_saturating(double x) {
  if (std::isnan(x)) return 0;
  if (x >= types::kTwoPow63) return INT64_MAX;
  if (x < -types::kTwoPow63) return INT64_MIN;
  return static_cast<std::int64_t>(x);  // truncates toward zero, in range
}

bool astype_int64_backed(const Index& index) { return int64_backed(index.labels()); }

bool datetime_like_kinds_only(const Index& index, LabelKindSet allowed) {
  if (allowed == kKindDatetime64 && index.labels().source_as<DatetimeRangeSource>()) return true;
  return (index_label_kinds(index) & ~allowed) == 0;
}

Index finish(const Index& source, LabelVec labels, Target target) {
  Index out = index_from_labels_like(source, std::move(labels));
  out.set_categories(nullptr);
  out.set_freq(std::nullopt);
  out.set_dtype_hint(index_is_empty(out) ? target_hint(target) : DtypeHint::None);
  return out;
}

}  // namespace

IndexLabel label_astype_int64(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: return label;
    case IndexLabelKind::Utf8: {
      const std::string& s = label.as_utf8();
      if (s.empty()) return IndexLabel::int64(0);
      if (auto v = types::parse_decimal_int64(s)) return IndexLabel::int64(*v);
      return label;
    }
    case IndexLabelKind::Float64: return IndexLabel::int64(float_to_i64_saturating(label.as_f64()));
    case IndexLabelKind::Bool: return IndexLabel::int64(label.as_bool() ? 1 : 0);
    case IndexLabelKind::Timedelta64: return IndexLabel::int64(label.as_timedelta_ns());
    case IndexLabelKind::Datetime64: return IndexLabel::int64(label.as_datetime_ns());
    case IndexLabelKind::Period: return IndexLabel::int64(label.as_period().ordinal);
    case IndexLabelKind::Object:
    case IndexLabelKind::Interval:
    case IndexLabelKind::Null: return label;
  }
  QV_PANIC("index label kind is known");
}

bool label_astype_bool(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: return label.as_int64() != 0;
    case IndexLabelKind::Utf8: return !label.as_utf8().empty();
    case IndexLabelKind::Float64: return label.as_f64() != 0.0;  // NaN is true
    case IndexLabelKind::Bool: return label.as_bool();
    case IndexLabelKind::Object: {
      const types::ObjectValue& o = label.as_object();
      return !(o.kind() == types::ObjectValue::Kind::List && o.list_items().empty());
    }
    case IndexLabelKind::Period: return label.as_period().ordinal != kNaT;
    case IndexLabelKind::Timedelta64:
    case IndexLabelKind::Datetime64:
    case IndexLabelKind::Interval:
    case IndexLabelKind::Null: break;
  }
  throw IndexEngineError::invalid_argument(
      fmt::format("cannot cast index label {} to bool", types::index_label_debug_fmt(label)));
}

Index index_astype(const Index& index, std::string_view dtype) {
  const std::optional<Target> target = read_target(dtype);
  if (!target) {
    throw IndexEngineError::invalid_argument(
        fmt::format("unsupported Index.astype dtype {}", types::debug_quoted_text(dtype)));
  }
  switch (*target) {
    case Target::Int: {
      if (astype_int64_backed(index)) {
        const SharedI64 values = index_int64_values(index);
        Index out = index_from_int64_vec(std::vector<std::int64_t>(*values));
        out.set_name(index.name());
        return out;
      }
      const std::span<const IndexLabel> v = index_values_slice(index);
      LabelVec labels;
      labels.reserve(v.size());
      for (const IndexLabel& l : v) labels.push_back(label_astype_int64(l));
      return finish(index, std::move(labels), *target);
    }
    case Target::Text: {
      if (astype_int64_backed(index)) {
        const SharedI64 values = index_int64_values(index);
        return finish(index, decimal_text_labels(std::span<const std::int64_t>(*values)),
                      *target);
      }
      const std::span<const IndexLabel> v = index_values_slice(index);
      LabelVec labels;
      labels.reserve(v.size());
      for (const IndexLabel& l : v) labels.push_back(IndexLabel::utf8(label_astype_text(l)));
      return finish(index, std::move(labels), *target);
    }
    case Target::Bool: {
      const std::span<const IndexLabel> v = index_values_slice(index);
      LabelVec labels;
      labels.reserve(v.size());
      for (const IndexLabel& l : v) labels.push_back(IndexLabel::boolean(label_astype_bool(l)));
      return finish(index, std::move(labels), *target);
    }
    case Target::Float: {
      const std::span<const IndexLabel> v = index_values_slice(index);
      LabelVec labels;
      labels.reserve(v.size());
      for (const IndexLabel& l : v) labels.push_back(IndexLabel::float64(label_astype_float64(l)));
      return finish(index, std::move(labels), *target);
    }
    case Target::Datetime:
      if (!datetime_like_kinds_only(index, kKindDatetime64)) {
        throw IndexEngineError::invalid_argument(
            fmt::format("{} requires homogeneous {} labels", "DatetimeIndex", "DatetimeIndex"));
      }
      return index_clone(index);
    case Target::Timedelta:
      if (!datetime_like_kinds_only(index, kKindTimedelta64)) {
        throw IndexEngineError::invalid_argument(
            fmt::format("{} requires homogeneous {} labels", "TimedeltaIndex", "TimedeltaIndex"));
      }
      return index_clone(index);
  }
  QV_PANIC("astype target is known");
}

std::optional<std::string> index_inferred_freq(const Index& index) {
  const LocalDatetimeLabels wall = datetime_labels_local(index);
  const std::span<const IndexLabel> labels = wall.labels();
  std::vector<std::int64_t> wall_ns(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const IndexLabel& l = labels[i];
    if (!l.is(IndexLabelKind::Datetime64) || l.as_datetime_ns() == kNaT) return std::nullopt;
    wall_ns[i] = l.as_datetime_ns();
  }
  const std::vector<std::int64_t> raw = datetime_label_values(index_values_slice(index));
  if (raw.size() != wall_ns.size()) return std::nullopt;
  return infer_wall_clock_freq(wall_ns, raw);
}

std::vector<std::uint8_t> index_notna(const Index& index) {
  if (astype_int64_backed(index)) return std::vector<std::uint8_t>(index_len(index), 1);
  const std::span<const IndexLabel> v = index_values_slice(index);
  std::vector<std::uint8_t> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = types::label_is_missing(v[i]) ? 0 : 1;
  return out;
}

}  // namespace qv::index
