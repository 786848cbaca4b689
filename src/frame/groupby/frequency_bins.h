// Time bins of datetime-like labels by a frequency rule ("5min", "D", "W", "B", "MS",
// "QE", ...), for Grouper(freq=...) keys and resampling.
//
// Binning never fails: an unusable rule, input without a usable value, too many bins
// or an edge outside the 64-bit instant range give the empty result. The status of
// FrequencyBinning tells those cases apart for callers that must refuse a bad rule.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/index_label.h"

namespace qv::frame {

// The most bins a rule may make (a far too fine rule would otherwise allocate without end).
inline constexpr std::uint64_t kMaxFrequencyBins = 16'777'216;

struct FrequencyBins {
  // One text per bin, ascending in time; empty bins included.
  std::vector<std::string> bin_labels;
  // Per bin (where it has one): the text and nanoseconds of the edge on the closed side.
  std::vector<std::pair<std::string, std::int64_t>> bin_stamps;
  // Label text -> ascending row positions; every bin label is a key.
  absl::flat_hash_map<std::string, std::vector<std::uint64_t>> rows_by_label;
};

enum class FrequencyBinStatus : std::uint8_t {
  Binned = 0,
  NoValue = 1,      // no row has a usable value
  UnknownRule = 2,  // the unit is unknown, the count unreadable, "B" with a count above 1,
                    // or the bin size overflows
  OutOfRange = 3,   // too many bins, or an edge outside the instant range
};

struct FrequencyBinning {
  FrequencyBinStatus status = FrequencyBinStatus::Binned;
  FrequencyBins bins;  // empty unless status is Binned
};

enum class FrequencyUnitKind : std::uint8_t { Fixed, Weekly, BusinessDay, MonthStart, MonthEnd };

// A rule read into its kind of bins and bin size.
struct FrequencyRule {
  FrequencyUnitKind kind = FrequencyUnitKind::Fixed;
  std::int64_t count = 1;        // n
  std::int64_t unit_months = 0;  // MonthStart / MonthEnd: 1, 3 or 12
  std::int64_t bin_size = 0;     // Fixed: ns; Weekly: days; month kinds: months
  bool daily = false;            // the unit is exactly "D"
};
// None for an unusable rule.
std::optional<FrequencyRule> read_frequency_rule(std::string_view rule);

// The bins of the rows' labels under the rule; closed, label and origin as resample
// passes them ("left"/"right"; "epoch", "start", "start_day", "end", "end_day" or an
// instant text).
FrequencyBinning frequency_binning(std::span<const types::IndexLabel> labels, std::string_view rule,
                                   std::optional<std::string_view> closed, std::optional<std::string_view> label,
                                   std::optional<std::string_view> origin);
// The same without the status: the empty result for every failure.
FrequencyBins factorize_group_keys(std::span<const types::IndexLabel> labels, std::string_view rule,
                                   std::optional<std::string_view> closed, std::optional<std::string_view> label,
                                   std::optional<std::string_view> origin);

// Per row, the label of its bin: Datetime64 when the bin text reads as an instant,
// else Utf8; none for rows in no bin. `status` tells an unusable rule (UnknownRule,
// OutOfRange) from input without a usable value (NoValue).
struct RowBinLabels {
  FrequencyBinStatus status = FrequencyBinStatus::Binned;
  std::vector<std::optional<types::IndexLabel>> labels;
};
RowBinLabels bin_label_per_row(std::span<const types::IndexLabel> labels, std::string_view rule);

// Label texts: "YYYY-MM-01" of a month_ordinal (year * 12 + month - 1), and
// "YYYY-MM-DDTHH:MM:SS" of an instant with ".fff", ".ffffff" or ".fffffffff" when it
// has a sub-second part (the fewest digits that hold it).
std::string first_of_month_label_text(std::int64_t month_ordinal);
std::string datetime_label_text(std::int64_t ns);

}  // namespace qv::frame
