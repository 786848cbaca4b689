// Arithmetic shared by the frequency binners: bin edges and counts are worked out in
// 128 bits, since a step times a bin number may pass the 64-bit range.
#pragma once

#include <cstdint>

#include "frame/groupby/frequency_bins.h"

namespace qv::frame::frequency_bin_math {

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

}  // namespace qv::frame::frequency_bin_math
