#include "index/period_index_ops.h"

#include <fmt/format.h>

#include <absl/container/flat_hash_set.h>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/period_ordinals.h"
#include "types/dtype.h"
#include "types/scalar_parse.h"

namespace qv::index {

using types::kNaT;

namespace {

// Equal by ordinal and kind, and by anchor where the kind has one (PeriodFreq's ==).
inline bool period_eq(const PeriodValue& a, const PeriodValue& b) {
  return a.ordinal == b.ordinal && a.freq == b.freq;
}

struct PeriodKeyHash {
  std::size_t operator()(const PeriodValue& p) const {
    const std::uint64_t anchor = p.freq.uses_anchor() ? p.freq.anchor : 0;
    std::uint64_t h = static_cast<std::uint64_t>(p.ordinal) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<std::uint64_t>(p.freq.kind) << 8 | anchor) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};
struct PeriodKeyEq {
  bool operator()(const PeriodValue& a, const PeriodValue& b) const { return period_eq(a, b); }
};
using PeriodSet = absl::flat_hash_set<PeriodValue, PeriodKeyHash, PeriodKeyEq>;

// Start, end, or none for an unknown text; `empty_end` is the method's default.
std::optional<PeriodHow> read_how(std::string_view how, bool empty_end, std::string& lowered) {
  const std::string_view t = types::trim_white_space(how);
  lowered.assign(t);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lowered.empty()) return empty_end ? PeriodHow::End : PeriodHow::Start;
  if (lowered == "s" || lowered == "b" || lowered == "start" || lowered == "begin") return PeriodHow::Start;
  if (lowered == "e" || lowered == "end" || lowered == "finish") return PeriodHow::End;
  return std::nullopt;
}

std::vector<std::int64_t> representative_values(const PeriodIndexData& index) {
  std::vector<std::int64_t> out(index.periods.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = period_representative_ns(index.periods[i]);
  return out;
}

OptionalI32Values period_field(const PeriodIndexData& index, CalendarField field) {
  return calendar_field_values(representative_values(index), field);
}

}  // namespace

PeriodIndexData period_index_from_ordinals(std::span<const std::int64_t> ordinals, PeriodFreq freq) {
  PeriodIndexData out;
  out.periods.reserve(ordinals.size());
  for (std::int64_t o : ordinals) out.periods.push_back(PeriodValue{o, freq});
  out.freq = freq;
  return out;
}

PeriodIndexData period_index_copy(const PeriodIndexData& index) { return index; }

PeriodIndexData period_index_asfreq(const PeriodIndexData& index, std::string_view freq, std::string_view how) {
  const std::optional<PeriodFreq> target = parse_period_freq(freq);
  if (!target) throw IndexEngineError::invalid_argument(fmt::format("asfreq: unsupported frequency '{}'", freq));
  std::string lowered;
  const std::optional<PeriodHow> h = read_how(how, true, lowered);
  if (!h) {
    throw IndexEngineError::invalid_argument(
        fmt::format("{} how must be 'start' or 'end', got {}", "asfreq", types::debug_quoted_text(lowered)));
  }
  const bool end = *h == PeriodHow::End;
  PeriodIndexData out;
  out.name = index.name;
  out.freq = *target;
  out.periods.reserve(index.periods.size());
  for (const PeriodValue& p : index.periods) {
    if (p.ordinal == kNaT) {
      out.periods.push_back(PeriodValue{kNaT, *target});
      continue;
    }
    const std::int64_t instant = period_to_timestamp(p, *h);
    out.periods.push_back(PeriodValue{datetime_to_period_ordinal_how(instant, *target, end), *target});
  }
  return out;
}

Index period_index_to_timestamp(const PeriodIndexData& index, std::string_view how) {
  std::string lowered;
  const std::optional<PeriodHow> h = read_how(how, false, lowered);
  if (!h) {
    throw IndexEngineError::invalid_argument(
        fmt::format("to_timestamp how must be 'start' or 'end', got {}", types::debug_quoted_text(lowered)));
  }
  return period_index_timestamps(index, *h == PeriodHow::End);
}

Index period_index_timestamps(const PeriodIndexData& index, bool end) {
  std::vector<std::int64_t> ns(index.periods.size());
  const PeriodHow how = end ? PeriodHow::End : PeriodHow::Start;
  for (std::size_t i = 0; i < ns.size(); ++i) ns[i] = period_to_timestamp(index.periods[i], how);
  Index out = index_from_datetime_ns(std::move(ns));
  if (index.name) out.set_name(index.name);
  return out;
}

OptionalI32Values period_index_year(const PeriodIndexData& i) { return period_field(i, CalendarField::Year); }
OptionalI32Values period_index_month(const PeriodIndexData& i) { return period_field(i, CalendarField::Month); }
OptionalI32Values period_index_day(const PeriodIndexData& i) { return period_field(i, CalendarField::Day); }
OptionalI32Values period_index_hour(const PeriodIndexData& i) { return period_field(i, CalendarField::Hour); }
OptionalI32Values period_index_minute(const PeriodIndexData& i) { return period_field(i, CalendarField::Minute); }
OptionalI32Values period_index_second(const PeriodIndexData& i) { return period_field(i, CalendarField::Second); }

std::vector<std::optional<std::string>> period_index_strftime(const PeriodIndexData& index, std::string_view format) {
  const std::vector<std::int64_t> ns = representative_values(index);
  LabelVec labels;
  labels.reserve(ns.size());
  for (std::int64_t v : ns) labels.push_back(IndexLabel::datetime64(v));
  return formatted_datetime_values(labels, format, std::nullopt);
}

std::vector<std::int64_t> period_index_ordinals(const PeriodIndexData& index) {
  std::vector<std::int64_t> out(index.periods.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = index.periods[i].ordinal;
  return out;
}

std::vector<std::optional<std::int64_t>> period_index_diff(const PeriodIndexData& index, std::int64_t k) {
  const std::vector<PeriodValue>& p = index.periods;
  const std::uint64_t n = p.size();
  std::vector<std::optional<std::int64_t>> out(n);
  const auto diff = [](const PeriodValue& a, const PeriodValue& b) -> std::optional<std::int64_t> {
    if (!(a.freq == b.freq)) return std::nullopt;
    std::int64_t r;
    if (__builtin_sub_overflow(a.ordinal, b.ordinal, &r)) return b.ordinal < 0 ? INT64_MAX : INT64_MIN;
    return r;
  };
  // |k| as unsigned so that INT64_MIN does not overflow.
  const std::uint64_t mag = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
  if (k == 0) {
    for (std::uint64_t i = 0; i < n; ++i) out[i] = diff(p[i], p[i]);
  } else if (mag < n) {
    if (k > 0) {
      for (std::uint64_t i = mag; i < n; ++i) out[i] = diff(p[i], p[i - mag]);
    } else {
      for (std::uint64_t i = 0; i + mag < n; ++i) out[i] = diff(p[i], p[i + mag]);
    }
  }
  return out;
}

std::vector<std::uint8_t> period_index_isna(const PeriodIndexData& index) {
  std::vector<std::uint8_t> out(index.periods.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = index.periods[i].ordinal == kNaT ? 1 : 0;
  return out;
}

std::vector<std::uint8_t> period_index_notna(const PeriodIndexData& index) {
  std::vector<std::uint8_t> out = period_index_isna(index);
  for (std::uint8_t& b : out) b ^= 1;
  return out;
}

PeriodIndexData period_index_take(const PeriodIndexData& index, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = index.periods.size();
  for (std::uint64_t pos : positions)
    if (pos >= n) throw IndexEngineError::out_of_bounds(pos, n);
  PeriodIndexData out;
  out.name = index.name;
  out.freq = n > 0 ? std::optional<PeriodFreq>(index.periods.front().freq) : index.freq;
  out.periods.reserve(positions.size());
  for (std::uint64_t pos : positions) out.periods.push_back(index.periods[pos]);
  return out;
}

PeriodIndexData period_index_unique(const PeriodIndexData& index) {
  PeriodIndexData out;
  out.name = index.name;
  out.freq = index.freq;
  PeriodSet seen;
  seen.reserve(index.periods.size());
  for (const PeriodValue& p : index.periods)
    if (seen.insert(p).second) out.periods.push_back(p);
  return out;
}

bool period_index_equals(const PeriodIndexData& a, const PeriodIndexData& b) {
  if (a.periods.size() != b.periods.size()) return false;
  for (std::size_t i = 0; i < a.periods.size(); ++i)
    if (!period_eq(a.periods[i], b.periods[i])) return false;
  return true;
}

bool period_index_identical(const PeriodIndexData& a, const PeriodIndexData& b) {
  if (!period_index_equals(a, b)) return false;
  if (a.name.has_value() != b.name.has_value()) return false;
  if (a.name && !label_name_eq(*a.name, *b.name)) return false;
  if (a.periods.empty()) {
    if (a.freq.has_value() != b.freq.has_value()) return false;
    if (a.freq && !(*a.freq == *b.freq)) return false;
  }
  return true;
}

std::vector<std::uint8_t> period_index_duplicated(const PeriodIndexData& index, std::uint8_t keep) {
  const std::vector<PeriodValue>& p = index.periods;
  std::vector<std::uint8_t> out(p.size(), 0);
  PeriodSet seen;
  seen.reserve(p.size());
  if (keep == 0) {
    for (std::size_t i = 0; i < p.size(); ++i) out[i] = seen.insert(p[i]).second ? 0 : 1;
  } else if (keep == 1) {
    for (std::size_t i = p.size(); i-- > 0;) out[i] = seen.insert(p[i]).second ? 0 : 1;
  } else {
    absl::flat_hash_map<PeriodValue, std::uint64_t, PeriodKeyHash, PeriodKeyEq> counts;
    for (const PeriodValue& v : p) ++counts[v];
    for (std::size_t i = 0; i < p.size(); ++i) out[i] = counts[p[i]] > 1 ? 1 : 0;
  }
  return out;
}

}  // namespace qv::index
