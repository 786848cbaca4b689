// Helpers shared by the frequency binners. Bin edges and counts are worked out in 128
// bits, since a step times a bin number may pass the 64-bit range.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame/groupby/frequency_bins.h"

namespace qv::frame::frequency_bin_common {

using Wide = __int128;

inline constexpr Wide kWideI64Min = static_cast<Wide>(INT64_MIN);
inline constexpr Wide kWideI64Max = static_cast<Wide>(INT64_MAX);

inline Wide floor_div_wide(Wide a, Wide b) {
  const Wide q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline Wide ceil_div_wide(Wide a, Wide b) { return -floor_div_wide(-a, b); }
inline Wide floor_mod_wide(Wide a, Wide b) {
  const Wide r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}
inline bool fits_i64(Wide v) { return v >= kWideI64Min && v <= kWideI64Max; }

// The empty result with the reason it is empty.
inline FrequencyBinning failed(FrequencyBinStatus status) {
  FrequencyBinning out;
  out.status = status;
  return out;
}

// Each row's value (none for a row left out) and the least and greatest of them.
struct RowValues {
  std::vector<std::int64_t> values;
  std::vector<std::uint8_t> present;
  std::int64_t lo = INT64_MAX;
  std::int64_t hi = INT64_MIN;
  bool any = false;
};
template <class ValueOf>
RowValues row_values(std::span<const types::IndexLabel> labels, ValueOf&& value_of) {
  RowValues out;
  out.values.resize(labels.size());
  out.present.assign(labels.size(), 0);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::optional<std::int64_t> v = value_of(labels[i]);
    if (!v) continue;
    out.values[i] = *v;
    out.present[i] = 1;
    out.any = true;
    out.lo = std::min(out.lo, *v);
    out.hi = std::max(out.hi, *v);
  }
  return out;
}

// The rows of each of `bins` bins, ascending; `bin_of` maps a row's value to its bin.
template <class BinOf>
std::vector<std::vector<std::uint64_t>> rows_by_bin(const RowValues& rows, std::size_t bins, BinOf&& bin_of) {
  std::vector<std::vector<std::uint64_t>> out(bins);
  for (std::size_t i = 0; i < rows.values.size(); ++i) {
    if (rows.present[i]) out[static_cast<std::size_t>(bin_of(rows.values[i]))].push_back(i);
  }
  return out;
}

}  // namespace qv::frame::frequency_bin_common
