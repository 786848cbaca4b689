#include "index/tz_index.h"

#include <fmt/format.h>

#include <vector>

#include "index/datetime_fields.h"
#include "index/datetime_kernels.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "types/scalar.h"

namespace qv::index {

namespace {

// The wall values of a naive index; a label that is neither a datetime nor NaT cannot
// be placed in a zone.
std::vector<std::int64_t> index_wall_values(const Index& index, std::string_view tz) {
  std::vector<std::int64_t> wall;
  const IndexLabels& labels = index.labels();
  if (const auto* range = labels.source_as<DatetimeRangeSource>()) {
    wall.resize(range->len);
    // The storage checked that the last value fits; wrapping arithmetic keeps it defined.
    const auto start = static_cast<std::uint64_t>(range->start);
    const auto step = static_cast<std::uint64_t>(range->step);
    for (std::uint64_t i = 0; i < range->len; ++i) wall[i] = static_cast<std::int64_t>(start + i * step);
    return wall;
  }
  return naive_wall_values(labels.values(), tz);
}

}  // namespace

Index index_tz_localize(const Index& index, std::optional<std::string_view> tz, types::AmbiguousPolicy ambiguous,
                        types::NonexistentPolicy nonexistent) {
  if (!index.tz()) {
    if (!tz) return index_clone(index);
    const std::vector<std::int64_t> wall = index_wall_values(index, *tz);
    std::vector<std::int64_t> instants;
    try {
      instants = types::tz_localize_sequence(*tz, wall, ambiguous, nonexistent);
    } catch (types::TzError& err) {
      throw IndexEngineError::time_zone(std::move(err));
    }
    Index out = index_from_datetime_ns(std::move(instants));
    out.set_name(index.name());
    // Offsets of a real zone change, so a fixed step of wall time is not one of instants.
    if (*tz == "UTC") out.set_freq(index.freq());
    return index_with_tz(std::move(out), tz);
  }
  if (tz) throw IndexEngineError::time_zone_mismatch("Already tz-aware, use tz_convert to convert.");
  const LocalDatetimeLabels local = datetime_labels_local(index);
  const std::span<const IndexLabel> labels = local.labels();
  Index out = index_new(LabelVec(labels.begin(), labels.end()));
  out.set_name(index.name());
  return out;
}

Index index_tz_convert(const Index& index, std::optional<std::string_view> tz) {
  if (!index.tz()) {
    throw IndexEngineError::time_zone_mismatch("Cannot convert tz-naive timestamps, use tz_localize to localize");
  }
  return index_with_tz(index_clone(index), tz);
}

Index require_datetime_labels(Index index) {
  if (index.labels().source_as<DatetimeRangeSource>()) return index;
  const LabelKindSet kinds = index_label_kinds(index);
  if ((kinds & ~kKindDatetime64) != 0) {
    throw IndexEngineError::invalid_argument(
        fmt::format("{} requires homogeneous {} labels", "DatetimeIndex", "DatetimeIndex"));
  }
  return index;
}

}  // namespace qv::index
