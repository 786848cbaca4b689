// The wanted values of isin, sorted by kind into one hash set each, and the one
// membership rule every isin path agrees with.
#pragma once

#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "frame/select/key_table.h"
#include "types/scalar.h"

namespace qv::frame {

// Fixed, unseeded hashes: a set's layout depends only on its needles.
struct NeedleWordHash {
  std::size_t operator()(std::uint64_t w) const { return static_cast<std::size_t>(splitmix64_mix(w)); }
  std::size_t operator()(std::int64_t w) const { return (*this)(static_cast<std::uint64_t>(w)); }
};
struct NeedleTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const;
};
struct NeedleTextEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};
struct NeedleByteHash {
  template <class E>
  std::size_t operator()(E e) const {
    return static_cast<std::size_t>(splitmix64_mix(static_cast<std::uint64_t>(e)));
  }
};

// A period keys by ordinal and frequency: the same ordinal of another frequency is
// another period.
struct PeriodNeedle {
  std::int64_t ordinal = 0;
  std::uint8_t kind = 0;
  std::uint8_t anchor = 0;  // 0 for the kinds that ignore it
  friend bool operator==(const PeriodNeedle&, const PeriodNeedle&) = default;
};
PeriodNeedle period_needle(const types::PeriodValue& p);
struct PeriodNeedleHash {
  std::size_t operator()(const PeriodNeedle& p) const;
};

// Bounds bit for bit, and the closed side.
struct IntervalNeedle {
  std::uint64_t left = 0;
  std::uint64_t right = 0;
  std::uint8_t closed = 0;
  friend bool operator==(const IntervalNeedle&, const IntervalNeedle&) = default;
};
struct IntervalNeedleHash {
  std::size_t operator()(const IntervalNeedle& i) const;
};

// Objects by their own hash and equality (each call may take the interpreter lock).
struct ObjectNeedleHash {
  std::size_t operator()(const types::ObjectValue& o) const;
};
struct ObjectNeedleEq {
  bool operator()(const types::ObjectValue& a, const types::ObjectValue& b) const;
};

struct NeedleSet {
  absl::flat_hash_set<std::int64_t, NeedleWordHash> int64;
  // Canonical float keys (-0.0 as 0.0); NaN needles go to missing_kinds.
  absl::flat_hash_set<std::uint64_t, NeedleWordHash> float64;
  absl::flat_hash_set<bool, NeedleByteHash> bools;
  absl::flat_hash_set<std::string, NeedleTextHash, NeedleTextEq> texts;
  absl::flat_hash_set<std::int64_t, NeedleWordHash> timedeltas;
  absl::flat_hash_set<std::int64_t, NeedleWordHash> datetimes;
  absl::flat_hash_set<PeriodNeedle, PeriodNeedleHash> periods;
  absl::flat_hash_set<IntervalNeedle, IntervalNeedleHash> intervals;
  absl::flat_hash_set<types::ObjectValue, ObjectNeedleHash, ObjectNeedleEq> objects;
  absl::flat_hash_set<types::NullKind, NeedleByteHash> missing_kinds;
};

NeedleSet needle_set_from_scalars(std::span<const types::Scalar> needles);

bool needle_set_contains(const NeedleSet& set, const types::Scalar& value);
// The rule for a present, non-NaN float, without building its scalar.
bool needle_set_contains_f64(const NeedleSet& set, double x);

}  // namespace qv::frame
