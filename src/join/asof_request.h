// The as-of merge request and the checks made before any matching: key lookups, the
// key dtype check, the key sequences and their sortedness.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"

namespace qv::join {

enum class AsofDirection : std::uint8_t {
  Backward = 0,  // partner key at or before the left key
  Forward = 1,   // at or after
  Nearest = 2,   // the closer of the two
};

struct AsofOptions {
  bool tolerance_present = false;
  double tolerance = 0.0;  // in the keys' own unit, never negative; NaN admits nothing
  std::optional<std::vector<std::string>> by{};
  bool allow_exact_matches = true;
};

// One key column made comparable, one entry per row. Integer and duration keys stay
// exact 64-bit integers: as floats, neighbours beyond 2^53 would compare equal.
struct AsofKeys {
  bool exact = false;
  std::vector<double> floats;        // float form: NaN means no key
  std::vector<std::int64_t> ints;    // exact form
  std::vector<std::uint8_t> has_key; // exact form: 1 = key present

  std::uint64_t size() const { return exact ? ints.size() : floats.size(); }
};

// The key column of each frame (the first column of the name).
std::pair<const columnar::Column*, const columnar::Column*> asof_key_columns(const frame::DataFrame& left,
                                                                            const frame::DataFrame& right,
                                                                            std::string_view key);

void check_asof_key_dtypes(const columnar::Column& left, const columnar::Column& right, std::string_view key);

// `side` is "left" or "right".
AsofKeys asof_key_values(const columnar::Column& column, std::string_view side, std::string_view key);

// Both Datetime64 keys as float offsets from their common minimum; none when the
// columns are not both typed Datetime64 of one zone.
std::optional<std::pair<AsofKeys, AsofKeys>> datetime_keys_as_offsets(const columnar::Column& left,
                                                                      const columnar::Column& right,
                                                                      std::string_view key);

AsofKeys datetime_offsets(std::span<const std::int64_t> nanos, const columnar::ValidityMask& validity,
                          std::int64_t minimum);

// Both key sequences, in one form (exact only when both sides are exact).
std::pair<AsofKeys, AsofKeys> asof_key_sequences(const columnar::Column& left, const columnar::Column& right,
                                                 std::string_view key);

void check_asof_sorted(const AsofKeys& keys, std::string_view side, std::string_view key);
// The same for float keys; NaN rows have no key.
void check_asof_floats_sorted(std::span<const double> keys, std::string_view side, std::string_view key);

}  // namespace qv::join
